#pragma once
// The text form of the per-user settings file: sections named by a logical key
// path, each holding typed values.
//
//   # comment
//   [Software\ZELT\ZELT QOR Glint]
//   additional_srv_relay.example=binary:72656c6179
//   LastHTTPProxySaved10.0.0.1:8080=dword:1
//   LastHTTPProxyUser10.0.0.1:8080=string:ABCDEF
//
// Key paths, value names and string values may hold any bytes: control bytes,
// DEL and the bytes % = [ ] # are written as "%" and two hexadecimal digits.
// Every line, the last included, ends in a line feed. The parser is strict:
// each line it cannot take is reported with its number and skipped, and all
// valid entries are still returned.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mirn::sys {

enum class setting_type { binary, string, dword };

// One typed value. `bytes` holds binary and string data, `number` a dword;
// the unused member stays empty / 0 so that equal values compare equal.
struct setting_value {
    setting_type type = setting_type::binary;
    std::string bytes;
    std::uint32_t number = 0;

    static setting_value binary(std::string data);
    static setting_value string(std::string text);
    static setting_value dword(std::uint32_t value);

    bool operator==(const setting_value&) const = default;
};

using settings_section = std::map<std::string, setting_value>;  // value name -> value
using settings_tree = std::map<std::string, settings_section>;  // key path -> values

struct settings_problem {
    std::size_t line = 0;  // 1-based line number in the file
    std::string what;
    bool operator==(const settings_problem&) const = default;
};

struct parsed_settings {
    settings_tree tree;                      // every valid entry
    std::vector<settings_problem> problems;  // empty for an intact file
};

parsed_settings parse_settings(std::string_view text);
std::string serialise_settings(const settings_tree& tree);

// The escaped form of any byte string as it appears in the file (also used to
// show names in log lines), and its inverse; unescape_setting_text returns
// false on a "%" that is not followed by two hexadecimal digits.
std::string escape_setting_text(std::string_view bytes);
bool unescape_setting_text(std::string_view text, std::string& bytes);

}  // namespace mirn::sys
