#pragma once
// Helpers of the packet tests: bytes written as spaced hexadecimal, and the
// seed of the randomised tests.

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace packet_test {

// "61 62 00" -> the three bytes a, b, NUL.
inline std::string bytes(std::string_view hex) {
    std::string out;
    std::string digits;
    for (char c : hex) {
        if (c == ' ') continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            out.push_back(static_cast<char>(std::stoi(digits, nullptr, 16)));
            digits.clear();
        }
    }
    if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
    return out;
}

// The bytes as spaced upper-case hexadecimal, for readable failures.
inline std::string hex(std::string_view data) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// A fresh seed per run; tests print it with SCOPED_TRACE so that a failure
// can be replayed.
inline std::uint64_t fresh_seed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

}  // namespace packet_test
