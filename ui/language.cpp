/*
 * Holds translated texts per language section, read from INI files. read_ini_file loads a file
 * under a size limit and merges its parsed entries into languages_. load_language_files reads each
 * named language file and then the shared file. translate looks a key up in the current language,
 * with an optional fallback, and expands line breaks and the server name. One process-wide
 * instance serves all callers, and its tables are touched only under lock_.
 */
#include "ui/language.h"

#include <fstream>
#include <functional>
#include <map>
#include <iterator>

#include "core/format.h"
#include "core/log.h"
#include "core/utf.h"
#include "platform/sys/data_file.h"
#include "ui/language_file.h"

namespace qor::ui {
namespace {

constexpr mirn::log_category read_log{"read_ini_file"};

void log_line(const mirn::format& text) { mirn::log(read_log, text.str()); }

// The whole file, or false with the reason logged.
bool read_whole_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log_line(mirn::format("cannot open %1%") % path);
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the size < 0 test rejects along with files above
    // max_file_bytes.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > language_texts::max_file_bytes) {
        log_line(mirn::format("%1% is not read: it is larger than %2% bytes or not a file") %
                 path % language_texts::max_file_bytes);
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string language_code(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> codes = {
        {"Albanian", "sq"}, {"Bulgarski", "bg"}, {"Chinese", "zh-tw"},
        {"\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "zh-cn"},
        {"Dansk", "da"},    {"Deutsch", "de"},   {"English", "en"},
        {"Espanol", "es"},  {"French", "fr"},    {"Italiano", "it"},
        {"Japanese", "ja"}, {"Nederlands", "nl"}, {"Portuguese", "pt"},
        {"Slovensko", "sl"}, {"Svenska", "sv"}};
    const auto found = codes.find(name);
    // A name not in the table is returned as it is.
    return found == codes.end() ? std::string(name) : found->second;
}

std::string language_file_name(std::string_view language) {
    // "Deutsch" gives "LangDeutsch.ini".
    return "Lang" + std::string(language) + ".ini";
}

bool language_texts::read_ini_file(const std::string& path, bool overwrite) {
    log_line(mirn::format("ini file %1%") % path);
    std::string bytes;
    if (!read_whole_file(path, bytes)) return false;
    log_line(mirn::format("got size %1%") % bytes.size());
    const parsed_language_file file = parse_language_file(bytes);
    log_line(mirn::format("parsing size %1%") % file.line_count);
    for (const language_file_problem& problem : file.problems) {
        log_line(mirn::format("%1% line %2%: %3%") % path % problem.line % problem.what);
    }
    // Reading, parsing and most logging happen before the lock; only the merge into the shared
    // tables holds it.
    std::lock_guard guard(lock_);
    for (const language_entry& entry : file.entries) {
        log_line(mirn::format("adding [%1%][%2%]=%3%") % entry.section % entry.key %
                 xstd::wide_to_utf8(entry.value));
        texts& language = languages_[entry.section];
        if (overwrite) {
            language[entry.key] = entry.value;
        } else {
            // try_emplace keeps a value already present, so without overwrite the first file to
            // define a key wins.
            language.try_emplace(entry.key, entry.value);
        }
    }
    return true;
}

void language_texts::load_language_files(const std::string& folder,
                                         const std::vector<std::string>& names, bool overwrite) {
    std::vector<std::string> files;
    for (const std::string& name : names) files.push_back(language_file_name(name));
    // The shared file is read last, so with overwrite false it only fills keys that no language
    // file set; with overwrite true it replaces them.
    files.push_back(all_languages_file);
    for (const std::string& name : files) {
        if (const auto path = sys::find_data_file(folder, name)) {
            // The return value is ignored: a file that cannot be read is logged by read_ini_file,
            // and loading goes on with the next file.
            read_ini_file(*path, overwrite);
        } else {
            log_line(mirn::format("ini file %1%: not found in %2%") % name %
                     (folder.empty() ? "." : folder));
        }
    }
}

std::u16string language_texts::translate(std::string_view key, bool generic,
                                         bool fallback) const {
    // With generic set, "TIP_TITLE_CLOSE" is looked up as "generic_TIP_TITLE_CLOSE".
    const std::string full_key = generic ? "generic_" + std::string(key) : std::string(key);
    std::lock_guard guard(lock_);
    const std::u16string* text = find_locked(current_, full_key);
    // An empty value counts as missing, so the fallback language is tried for it too; the result
    // is empty when neither language has text.
    if ((text == nullptr || text->empty()) && fallback) {
        text = find_locked(fallback_language, full_key);
    }
    if (text == nullptr || text->empty()) return {};
    std::u16string result = *text;
    replace_all(result, u"\\n", u"\r\n");
    // The placeholder stays as written until set_server_display_name has been called.
    if (server_name_known_) replace_all(result, server_placeholder, server_name_);
    return result;
}

std::u16string language_texts::language_value(std::string_view key,
                                              std::string_view language) const {
    std::lock_guard guard(lock_);
    // Unlike translate, this returns the stored value raw: no fallback, no "\\n" expansion and no
    // server name.
    const std::u16string* text = find_locked(language, key);
    return text == nullptr ? std::u16string() : *text;
}

bool language_texts::has_language(std::string_view language) const {
    std::lock_guard guard(lock_);
    return languages_.find(language) != languages_.end();
}

void language_texts::set_current_language(std::string language) {
    std::lock_guard guard(lock_);
    current_ = std::move(language);
}

std::string language_texts::current_language() const {
    std::lock_guard guard(lock_);
    return current_;
}

void language_texts::set_server_display_name(std::string_view name) {
    std::lock_guard guard(lock_);
    server_name_ = xstd::utf8_to_wide(name);
    server_name_known_ = true;
}

const std::u16string* language_texts::find_locked(std::string_view language,
                                                  std::string_view key) const {
    // The caller must hold lock_; the returned pointer points into languages_ and is read only
    // while that lock is still held.
    const auto in = languages_.find(language);
    if (in == languages_.end()) return nullptr;
    const auto found = in->second.find(key);
    return found == in->second.end() ? nullptr : &found->second;
}

language_texts& program_language_texts() {
    // Built on the first call; the language guarantees it is constructed once, even when first
    // calls run concurrently.
    static language_texts texts;
    return texts;
}

}  // namespace qor::ui
