/*
 * Splits language file text into lines and turns each one into an entry, a section change or a
 * reported problem. parse_language_file drives the loop and owns the current section name.
 * parse_line reads that name and updates it, so each entry records the section in force when it
 * was read. Three leading marker bytes are removed first, so they never become part of the first
 * key or section.
 */
#include "ui/language_file.h"

#include "core/text.h"
#include "core/utf.h"

namespace qor::ui {
namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

// Reads one line into `file`, in the section `section`.
void parse_line(std::size_t number, std::string_view text, std::string& section,
                parsed_language_file& file) {
    // Comments and empty lines still count in line_count, because the caller numbers the line
    // before this check.
    if (text.empty() || text.front() == ';' || text.front() == '#') return;
    if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
        if (equals == 0) {
            file.problems.push_back({number, "entry without a key"});
            return;
        }
        const std::string_view value = text.substr(equals + 1);
        std::u16string wide = xstd::utf8_to_wide(value);
        // A round trip that changes the text means some byte sequence was replaced, which is how
        // invalid UTF-8 is found; the entry is still kept.
        if (xstd::wide_to_utf8(wide) != value) {
            file.problems.push_back({number, "the value is not valid UTF-8"});
        }
        file.entries.push_back({section, std::string(text.substr(0, equals)), std::move(wide)});
        return;
    }
    const std::size_t open = text.find('[');
    const std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close == std::string_view::npos) {
        file.problems.push_back({number, "neither an entry nor a section"});
        return;
    }
    section = std::string(text.substr(open + 1, close - open - 1));
}

}  // namespace

parsed_language_file parse_language_file(std::string_view text) {
    parsed_language_file file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parse_line(++file.line_count, xstd::trim(blanks, text.substr(0, end)), section, file);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return file;
}

}  // namespace qor::ui
