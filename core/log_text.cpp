/*
 * Walks the text one printable UTF-8 sequence at a time: accepted sequences are copied, any other
 * byte becomes a short escape, and input past the byte limit is cut with a note of how much was
 * dropped. loggable also doubles backslashes, one_line leaves them, and log_line_text drops
 * trailing line ends first.
 */
#include "core/log_text.h"

#include <cstdint>

namespace mirn {
namespace {

// The length of the valid UTF-8 sequence of a printable character at the
// front of `text`, or 0 when its first byte must be escaped.
std::size_t printable_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Lead bytes C0, C1 and those above F4 can only begin overlong or out-of-range sequences, so
    // they fall through to the escape branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the kept text returns 0, so its bytes are escaped one at a
    // time.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // smallest[length] is the least code point that needs that many bytes: E0 80 80 decodes to 0,
    // below 0x800, and is rejected as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = code < smallest[length];
    const bool c1_control = code >= 0x80 && code < 0xA0;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || c1_control || surrogate || code > 0x10FFFF) return 0;
    return length;
}

void append_escape(std::string& out, unsigned char c) {
    static constexpr char digits[] = "0123456789abcdef";
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default:
            out += "\\x";
            // ESC (0x1b) becomes \x1b.
            out += digits[c >> 4];
            out += digits[c & 0x0F];
    }
}

std::string escaped(std::string_view text, std::size_t max_bytes, bool double_backslash) {
    const std::size_t kept = text.size() > max_bytes ? max_bytes : text.size();
    std::string out;
    out.reserve(kept + 16);
    std::size_t i = 0;
    while (i < kept) {
        const std::size_t length = printable_sequence(text.substr(i, kept - i));
        if (length == 0) {
            append_escape(out, static_cast<unsigned char>(text[i]));
            ++i;
        } else if (text[i] == '\\' && double_backslash) {
            out += "\\\\";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    // The count is of input bytes dropped: 300 bytes with the default limit of 256 end in "... (44
    // bytes more)".
    if (kept < text.size()) {
        out += "... (" + std::to_string(text.size() - kept) + " bytes more)";
    }
    return out;
}

}  // namespace

std::string loggable(std::string_view text, std::size_t max_bytes) {
    return escaped(text, max_bytes, true);
}

std::string one_line(std::string_view text, std::size_t max_bytes) {
    return escaped(text, max_bytes, false);
}

std::string log_line_text(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return one_line(text, max_line_bytes);
}

}  // namespace mirn
