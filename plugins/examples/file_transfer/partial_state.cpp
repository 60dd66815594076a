/*
 * Writes and reads the text of a partial download's state file. format_partial_state emits the
 * fixed first line and one name=, size= and content= line each. parse_partial_state takes back
 * only text of that shape, in any order of the three keys.
 */
#include "plugins/examples/file_transfer/partial_state.h"

#include <charconv>
#include <sstream>

namespace file_transfer {
namespace {

constexpr const char* first_line = "qorglint-file-transfer 1";

bool has_line_break(const std::string& text) {
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos;
}

}  // namespace

std::string format_partial_state(const partial_state& state) {
    return std::string(first_line) + "\nname=" + state.name + "\nsize=" +
           std::to_string(state.size) + "\ncontent=" + state.content_id + "\n";
}

std::optional<partial_state> parse_partial_state(const std::string& text) {
    if (text.size() > max_state_bytes) return std::nullopt;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != first_line) return std::nullopt;
    partial_state state;
    bool has_name = false, has_size = false, has_content = false;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        // An empty line or one without '=' spoils the whole text; the value is everything after
        // the first '=', so it may itself hold '='.
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // A repeated or unknown key falls through to the final else and refuses the text.
        if (key == "name" && !has_name) {
            state.name = value;
            has_name = true;
        } else if (key == "size" && !has_size) {
            const char* end = value.data() + value.size();
            auto [stop, failure] = std::from_chars(value.data(), end, state.size);
            // from_chars refuses a sign, trailing text and values beyond 64 bits; e.g. "size=12x"
            // stops at 'x'.
            if (failure != std::errc() || stop != end || value.empty()) return std::nullopt;
            has_size = true;
        } else if (key == "content" && !has_content) {
            state.content_id = value;
            has_content = true;
        } else {
            return std::nullopt;
        }
    }
    // getline already splits at '\n', so this catches a '\r' left at the end of the name by a
    // "\r\n" line ending.
    if (!has_name || !has_size || !has_content || has_line_break(state.name)) return std::nullopt;
    return state;
}

}  // namespace file_transfer
