/*
 * Expands a template one byte at a time. Plain bytes and "%%" are copied as they are. Every other
 * "%" is read by parse_spec into a conversion_spec and then takes the next argument through
 * format_one, which picks a path from the argument's variant type and the conversion letter.
 * Integers and doubles go to snprintf with a rebuilt format that always names a 64-bit or double
 * type, so the C library never reads a type it was not given. Text and mismatched values are
 * padded here, and the output is cut to `limit` at the end.
 */
#include "core/printf_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mirn {
namespace {

// Width and precision are clamped to this, which also bounds the snprintf buffers below; "%99999d"
// reads as width 256.
constexpr int max_width = 256;

struct conversion_spec {
    std::string flags;
    // -1 in width or precision means none was given; a "." with no digits after it sets precision
    // 0, as in "%.f".
    int width = -1;
    int precision = -1;
    bool wide = false;  // an "l", "ll", "j", "z" or "I64" length: the full 64 bits
    char conv = 0;
};

// Reads a conversion after its "%"; returns the position after it, or npos
// when the template ends inside the conversion.
std::size_t parse_spec(std::string_view t, std::size_t i, conversion_spec& spec) {
    while (i < t.size() && std::string_view("-+ #0").find(t[i]) != std::string_view::npos) {
        spec.flags += t[i++];
    }
    auto read_number = [&](int& out) {
        if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return;
        out = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            out = std::min(max_width, out * 10 + (t[i++] - '0'));
        }
    };
    read_number(spec.width);
    if (i < t.size() && t[i] == '.') {
        ++i;
        spec.precision = 0;
        read_number(spec.precision);
    }
    // Any run of length modifiers is accepted; "h" and "I32" are consumed without effect, and any
    // of the others makes the conversion 64-bit.
    while (i < t.size()) {
        if (t.substr(i, 3) == "I64") { spec.wide = true; i += 3; continue; }
        if (t.substr(i, 3) == "I32") { i += 3; continue; }
        char c = t[i];
        if (c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'q' || c == 'L') { spec.wide = true; ++i; continue; }
        if (c == 'h') { ++i; continue; }
        break;
    }
    if (i >= t.size()) return std::string_view::npos;
    spec.conv = t[i];
    return i + 1;
}

// Pads with spaces only: on the right with the "-" flag, otherwise on the left, so "ab" at width 5
// becomes "   ab"; a "0" flag does not pad with zeros here.
std::string pad(std::string text, const conversion_spec& spec) {
    if (spec.width > 0 && static_cast<int>(text.size()) < spec.width) {
        std::string fill(static_cast<std::size_t>(spec.width) - text.size(), ' ');
        text = spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

// "%", the flags, the width and the precision of `spec`.
std::string conversion_prefix(const conversion_spec& spec) {
    std::string f(1, '%');
    f += spec.flags;
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) {
        f += '.';
        f += std::to_string(spec.precision);
    }
    return f;
}

std::string format_integer(const conversion_spec& spec, std::uint64_t bits, bool is_signed) {
    std::string f = conversion_prefix(spec);
    // Width and precision are at most 256 each, so digits and padding fit; snprintf cuts anything
    // longer to the buffer.
    char buf[max_width * 2 + 32];
    const char c = spec.conv;
    if (c == 'd' || c == 'i') {
        long long v = static_cast<long long>(bits);
        // A signed argument keeps its 64-bit value; an unsigned one under "%d" without a 64-bit
        // length uses its low 32 bits, so 0xFFFFFFFF prints 4294967295, not -1.
        if (!is_signed && !spec.wide) v = static_cast<long long>(bits & 0xFFFFFFFFu);
        std::snprintf(buf, sizeof buf, (f + "lld").c_str(), v);
    } else {
        unsigned long long v = bits;
        // Without a 64-bit length only the low 32 bits print: -1 with "%x" gives "ffffffff", and
        // with "%lx" sixteen f's.
        if (!spec.wide) v &= 0xFFFFFFFFu;
        const char* suffix = c == 'x' ? "llx" : c == 'X' ? "llX" : c == 'o' ? "llo" : "llu";
        std::snprintf(buf, sizeof buf, (f + suffix).c_str(), v);
    }
    return buf;
}

std::string format_double(const conversion_spec& spec, double v) {
    std::string f = conversion_prefix(spec);
    f += std::string_view("feEgGaA").find(spec.conv) != std::string_view::npos ? spec.conv : 'g';
    char buf[max_width * 2 + 400];
    std::snprintf(buf, sizeof buf, f.c_str(), v);
    return buf;
}

std::string format_one(const conversion_spec& spec, const printf_arg* arg) {
    // A missing argument prints nothing, yet its conversion is still consumed.
    if (!arg) return "";
    const bool numeric = std::string_view("diuxXoc").find(spec.conv) != std::string_view::npos;
    const bool floating = std::string_view("feEgGaA").find(spec.conv) != std::string_view::npos;
    return std::visit(
        [&](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                std::string text = v;
                if (spec.conv == 's' && spec.precision >= 0 &&
                    text.size() > static_cast<std::size_t>(spec.precision)) {
                    text.resize(static_cast<std::size_t>(spec.precision));
                }
                return pad(std::move(text), spec);
            } else if constexpr (std::is_same_v<V, double>) {
                // A double under a non-floating conversion prints as "%g" and is then padded to
                // the width: 2.5 with "%5d" gives "  2.5".
                return floating ? format_double(spec, v) : pad(format_double({}, v), spec);
            } else {
                constexpr bool is_signed = std::is_same_v<V, std::int64_t>;
                if (spec.conv == 'c') return pad(std::string(1, static_cast<char>(v)), spec);
                if (numeric) return format_integer(spec, static_cast<std::uint64_t>(v), is_signed);
                // A pointer prints as "0x" and its full 64-bit hex value; width and flags apply
                // only to the digits after "0x".
                if (spec.conv == 'p') {
                    conversion_spec hex = spec;
                    hex.conv = 'x';
                    hex.wide = true;
                    std::string text("0x");
                    text += format_integer(hex, static_cast<std::uint64_t>(v), false);
                    return text;
                }
                return pad(is_signed ? std::to_string(static_cast<std::int64_t>(v))
                                     : std::to_string(static_cast<std::uint64_t>(v)),
                           spec);
            }
        },
        arg->value());
}

}  // namespace

std::string printf_format(std::string_view tmpl, std::span<const printf_arg> args,
                          std::size_t limit) {
    std::string out;
    std::size_t next_arg = 0;
    // The limit is checked only between steps, so one conversion may run past it; the resize after
    // the loop cuts the output back.
    for (std::size_t i = 0; i < tmpl.size() && out.size() < limit;) {
        if (tmpl[i] != '%') {
            out += tmpl[i++];
            continue;
        }
        if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        conversion_spec spec;
        std::size_t end = parse_spec(tmpl, i + 1, spec);
        // An unfinished conversion, including a lone "%" at the very end, is copied as written.
        if (end == std::string_view::npos) {
            out.append(tmpl.substr(i));
            break;
        }
        const printf_arg* arg = next_arg < args.size() ? &args[next_arg] : nullptr;
        ++next_arg;
        out += format_one(spec, arg);
        i = end;
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace mirn
