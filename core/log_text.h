#pragma once
// Text from outside (the network, files, other processes) made safe for one
// log line: it can neither start a forged line nor send escape sequences to
// a terminal that shows the log, and one value cannot flood the log.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirn {

// The longest value from outside that a log line quotes whole.
inline constexpr std::size_t max_logged_value = 256;

// `text` with every control character (C0, DEL and C1) and every byte that
// is not part of valid UTF-8 written as an escape ("\n", "\r", "\t", "\\x1b"),
// and a backslash doubled, so the escapes cannot be forged either. At most
// `max_bytes` of `text` are kept; a longer text ends with "... (N bytes
// more)".
std::string loggable(std::string_view text, std::size_t max_bytes = max_logged_value);

// The same escapes for a whole log line, except that a backslash stays as it
// is (values in it were made loggable already): whatever a line quotes, it
// stays one line.
std::string one_line(std::string_view text, std::size_t max_bytes);

// The longest text one log line holds; the rest is cut, so one line cannot
// fill the disk.
inline constexpr std::size_t max_line_bytes = 16 * 1024;

// What a log writes for one call with `text`: line ends at its end dropped,
// then one_line with max_line_bytes.
std::string log_line_text(std::string_view text);

}  // namespace mirn
