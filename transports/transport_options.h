#pragma once
// The option map of transport selection and how its values are read: flags
// by the presence of their key, numbers as 16-bit unsigned values.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

using transport_options = std::map<std::string, std::string>;

namespace mirn {

// Whether the flag `key` is set: present, whatever its value.
bool option_flag(const transport_options& options, const std::string& key);
// The value of `key`, or "" when it is absent.
std::string option_text(const transport_options& options, const std::string& key);
// The value of `key` read as a number; absent, empty or not a number in
// 0..65535 gives 0.
std::uint16_t option_number(const transport_options& options, const std::string& key);

// The leading decimal number of `text` (after blanks) as a 16-bit value; 0
// when there is none or it does not fit. What follows the digits is ignored.
std::uint16_t leading_port_number(std::string_view text);

}  // namespace mirn
