// The markup dialogs' texts: the shipped dialogs.ini beside the program, the
// one in the current folder winning over it, the current language with the
// English fallback, and "<br>" as a line break.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/util_test_support.h"
#include "ui/dialog_texts.h"
#include "ui/language.h"

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Runs the test in `folder` and in the given language, and restores both.
class in_folder_and_language {
public:
    in_folder_and_language(const std::filesystem::path& folder, const std::string& language)
        : folder_(std::filesystem::current_path()),
          language_(qor::ui::program_language_texts().current_language()) {
        std::filesystem::current_path(folder);
        qor::ui::program_language_texts().set_current_language(language);
    }
    ~in_folder_and_language() {
        std::filesystem::current_path(folder_);
        qor::ui::program_language_texts().set_current_language(language_);
    }

private:
    const std::filesystem::path folder_;
    const std::string language_;
};

TEST(DialogTexts, TheCurrentFoldersFileWinsAndEnglishIsTheFallback) {
    qor_test::scratch_directory program("dialogs_program");
    qor_test::scratch_directory working("dialogs_working");
    write(program / "dialogs.ini",
          "[English]\nsod_dialog=<dialog>shipped</dialog>\n"
          "sos_dialog=<dialog>line one<br>line two</dialog>\n"
          "[German]\nsos_dialog=<dialog>deutsch</dialog>\n");
    write(working / "dialogs.ini", "[English]\nsod_dialog=<dialog>the administrator's</dialog>\n"
                                   "eos_dialog=<dialog>how was it?</dialog>\n");
    const std::string program_folder = program.path().string() + "/";
    struct text_case {
        const char* language;
        const char* key;
        const char* text;
    };
    for (const text_case& test : std::vector<text_case>{
             {"English", "sod_dialog", "<dialog>the administrator's</dialog>"},
             {"English", "sos_dialog", "<dialog>line one\r\nline two</dialog>"},
             {"English", "eos_dialog", "<dialog>how was it?</dialog>"},
             {"English", "no_such_dialog", ""},
             {"German", "sos_dialog", "<dialog>deutsch</dialog>"},
             {"German", "eos_dialog", "<dialog>how was it?</dialog>"},
         }) {
        SCOPED_TRACE(std::string(test.language) + " " + test.key);
        in_folder_and_language scope(working.path(), test.language);
        EXPECT_EQ(qor::ui::markup_dialog_text(test.key, program_folder), test.text);
    }
    // Without a file in the current folder the shipped texts count.
    qor_test::scratch_directory empty("dialogs_empty");
    in_folder_and_language scope(empty.path(), "English");
    EXPECT_EQ(qor::ui::markup_dialog_text("sod_dialog", program_folder), "<dialog>shipped</dialog>");
    EXPECT_EQ(qor::ui::markup_dialog_text("sod_dialog", "/nonexistent/"), "");
}

}  // namespace
