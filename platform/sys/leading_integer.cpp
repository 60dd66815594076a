/*
 * Works like atoi: it skips white space, takes one sign, then accumulates digits as a negative
 * number so INT_MIN fits. It returns the clamped bound as soon as the running value passes
 * INT_MIN.
 */
#include "platform/sys/leading_integer.h"

#include <climits>
#include <cstddef>

namespace sys {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int leading_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range holds INT_MIN.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        if (value < INT_MIN) return negative ? INT_MIN : INT_MAX;
    }
    if (negative) return static_cast<int>(value);
    // Example: "2147483648" accumulates to -2147483648, below -INT_MAX, so INT_MAX is returned.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

}  // namespace sys
