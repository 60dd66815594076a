#pragma once
// The text form of language files: sections named after languages, holding
// key=value lines, in UTF-8.
//
//   [English]
//   NATIVE=English
//   generic_TIP_CLOSE=Close the program
//
// Each line is trimmed of blanks at both ends. A line with "=" is an entry:
// the key is the text before the first "=", the value the text after it
// (neither is trimmed again, so "a = b" has the key "a " and the value " b").
// A line without "=" holding "[" and a later "]" names the section of the
// lines that follow; entries before the first section line belong to the
// section "". Empty lines and lines starting with ";" or "#" are comments.
// Any other line, and an entry with an empty key, is skipped and reported.
// A value that is not valid UTF-8 is kept, each bad sequence read as U+FFFD,
// and reported.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor::ui {

struct language_entry {
    std::string section;
    std::string key;
    std::u16string value;
};

struct language_file_problem {
    std::size_t line = 0;  // 1-based
    std::string what;
};

struct parsed_language_file {
    std::size_t line_count = 0;
    std::vector<language_entry> entries;  // in file order
    std::vector<language_file_problem> problems;
};

parsed_language_file parse_language_file(std::string_view text);

}  // namespace qor::ui
