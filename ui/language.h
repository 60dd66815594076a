#pragma once
// The texts of every language, looked up by key. Language files are
// "Lang" + language name + ".ini" and "LangAll.ini" in a folder; every text
// the program shows is a key translated into the current language, with the
// English text as the fallback. All members may be called from any thread.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qor::ui {

inline constexpr const char* fallback_language = "English";
inline constexpr const char* all_languages_file = "LangAll.ini";
inline constexpr std::u16string_view server_placeholder = u"@server@";

// "Lang" + name + ".ini".
std::string language_file_name(std::string_view language);

// The short code of a language name that the server knows ("en" for
// "English"); any other name is its own code.
std::string language_code(std::string_view name);

class language_texts {
public:
    // A larger language file is not read (and logged).
    static constexpr std::size_t max_file_bytes = 16u << 20;

    // Reads one language file. With `overwrite` a text replaces an existing
    // text of the same language and key, else the existing one stays. A
    // missing, unreadable or too large file adds nothing and gives false;
    // broken lines are skipped and logged with their numbers.
    bool read_ini_file(const std::string& path, bool overwrite);

    // Reads "Lang" + name + ".ini" for each name and then "LangAll.ini" from
    // `folder`, so that "LangAll.ini" wins with `overwrite`. Each file is
    // looked up by its exact name, then ignoring letter case.
    void load_language_files(const std::string& folder, const std::vector<std::string>& names,
                             bool overwrite);

    // The text of `key` ("generic_" + key with `generic`) in the current
    // language; when that is missing or empty and `fallback` is set, the
    // English text; else "". A backslash followed by "n" becomes "\r\n", and
    // "@server@" the server's display name once that is known.
    std::u16string translate(std::string_view key, bool generic = true,
                             bool fallback = true) const;

    // The text of `key` in `language` as stored, without prefix or fallback
    // ("NATIVE", "LANGID", "FONT_FACTOR").
    std::u16string language_value(std::string_view key, std::string_view language) const;

    bool has_language(std::string_view language) const;
    void set_current_language(std::string language);
    std::string current_language() const;
    void set_server_display_name(std::string_view name);

private:
    const std::u16string* find_locked(std::string_view language, std::string_view key) const;

    using texts = std::map<std::string, std::u16string, std::less<>>;  // key -> text
    mutable std::mutex lock_;  // guards the fields below; file reads hold it while adding
    std::map<std::string, texts, std::less<>> languages_;
    std::string current_;
    std::u16string server_name_;
    bool server_name_known_ = false;
};

// The texts of the program, shared by the GUI and the plugins' lookups.
language_texts& program_language_texts();

}  // namespace qor::ui
