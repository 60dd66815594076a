/*
 * Decimal parsing shared by both HTTP head parsers.
 */
#include "rpt/http_text.h"

#include <charconv>

namespace mirn::http_text {

bool parse_decimal(std::string_view text, int& value) {
    // The digit check rejects the sign that from_chars would accept; on any failure, value keeps
    // its old content.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

}  // namespace mirn::http_text
