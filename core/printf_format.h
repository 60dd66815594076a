#pragma once
// printf-style formatting of the exception message templates with typed
// arguments: a conversion that does not match its argument's type prints the
// argument as it is instead of reading garbage, and a missing argument prints
// nothing. Output is cut to a byte limit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace mirn {

class printf_arg {
public:
    using value_type = std::variant<std::int64_t, std::uint64_t, double, std::string>;

    template <class T>
        requires std::is_integral_v<T> && std::is_signed_v<T>
    printf_arg(T v) : value_(static_cast<std::int64_t>(v)) {}
    template <class T>
        requires std::is_integral_v<T> && std::is_unsigned_v<T>
    printf_arg(T v) : value_(static_cast<std::uint64_t>(v)) {}
    printf_arg(double v) : value_(v) {}
    printf_arg(const char* s) : value_(std::string(s ? s : "(null)")) {}
    printf_arg(std::string_view s) : value_(std::string(s)) {}
    printf_arg(const std::string& s) : value_(s) {}
    printf_arg(const void* p) : value_(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))) {}

    const value_type& value() const { return value_; }

private:
    value_type value_;
};

// Formats `tmpl` with `args`; the result holds at most `limit` bytes.
std::string printf_format(std::string_view tmpl, std::span<const printf_arg> args,
                          std::size_t limit = 1023);

}  // namespace mirn
