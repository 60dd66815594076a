/*
 * Builds a dialog's markup text by reading the shipped and the current-folder dialogs.ini afresh
 * into a language table set to the program's current language.
 */
#include "ui/dialog_texts.h"

#include <filesystem>
#include <system_error>

#include "core/utf.h"
#include "ui/language.h"

namespace qor::ui {
namespace {

std::string current_folder_file() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(dialogs_file) : (folder / dialogs_file).string();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so text in `to` is never matched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string markup_dialog_text(std::string_view key, const std::string& program_folder) {
    language_texts dialogs;
    dialogs.set_current_language(program_language_texts().current_language());
    // The name is appended directly, so program_folder must end with its separator.
    const std::string shipped = program_folder + dialogs_file;
    const std::string local = current_folder_file();
    dialogs.read_ini_file(shipped, true);
    // A plain string comparison that keeps the same file from being read twice when the program
    // runs from its own folder.
    if (local != shipped) dialogs.read_ini_file(local, true);
    std::string text = xstd::wide_to_utf8(dialogs.translate(key, false, true));
    replace_all(text, "<br>", "\r\n");
    return text;
}

}  // namespace qor::ui
