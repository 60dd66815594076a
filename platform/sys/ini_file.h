#pragma once
// Our INI reader, standing in for GetPrivateProfileString and
// GetPrivateProfileInt. A file is parsed once into memory and then read any
// number of times:
//
//   ; comment (also "#")
//   [Section]
//   Key = value
//
// Section and key names compare case-insensitively (ASCII); names and values
// are trimmed of blanks, and a value wrapped in a pair of matching quotes
// loses them. Of two entries with the same key in a section the first counts;
// sections of the same name are merged. Inline comments are not recognised:
// "Key=a ; b" has the value "a ; b".
//
// A damaged line is skipped and reported with its line number: a section
// header without "]", a line with text but no "=", an entry without a key,
// an entry before the first section or under a damaged header, a line with a
// NUL byte, and a repeated key. Every intact line is still read.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

struct ini_problem {
    std::size_t line = 0;  // 1-based; 0 for the file as a whole
    std::string what;
    bool operator==(const ini_problem&) const = default;
};

class ini_file {
public:
    // A larger file is not read at all (and reported).
    static constexpr std::size_t max_file_bytes = 16u << 20;
    // At most this many problems are kept; problem_count counts them all.
    static constexpr std::size_t max_kept_problems = 50;

    // An empty file: every read gives its default.
    ini_file() = default;

    static ini_file parse(std::string_view text);
    // Reads and parses `path`. A file that does not exist reads as empty
    // without a problem (found() is false); one that cannot be read or is too
    // large reads as empty with one problem at line 0 saying why.
    static ini_file load(const std::string& path);

    // Whether load found the file (parse: always true).
    bool found() const { return found_; }

    // GetPrivateProfileString: the value, or `default_value` without its
    // trailing blanks when the section or the key is missing.
    std::string read_string(std::string_view section, std::string_view key,
                            std::string_view default_value) const;
    // GetPrivateProfileInt: `default_value` when the key is missing or empty,
    // else the leading decimal number of the value (0 without digits),
    // clamped to the range of int.
    int read_int(std::string_view section, std::string_view key, int default_value) const;

    bool has_section(std::string_view section) const;
    bool has_key(std::string_view section, std::string_view key) const;
    // Names as written in the file, in the order of first appearance.
    std::vector<std::string> section_names() const;
    std::vector<std::string> key_names(std::string_view section) const;

    const std::vector<ini_problem>& problems() const { return problems_; }
    std::size_t problem_count() const { return problem_count_; }

private:
    struct entry {
        std::string name;
        std::string value;
    };
    struct section_data {
        std::string name;
        std::vector<entry> entries;                 // in file order
        std::map<std::string, std::size_t> index;   // lower-case key -> entries index
    };
    class parser;

    const section_data* find_section(std::string_view name) const;
    const entry* find_entry(std::string_view section, std::string_view key) const;
    void report(std::size_t line, std::string what);

    std::vector<section_data> sections_;
    std::map<std::string, std::size_t> section_index_;  // lower-case name -> sections_ index
    std::vector<ini_problem> problems_;
    std::size_t problem_count_ = 0;
    bool found_ = true;
};

}  // namespace sys
