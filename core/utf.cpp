/*
 * UTF-8 is decoded byte by byte: a lead byte gives the sequence length and its first value bits,
 * continuation bytes add six bits each, and the code point is then checked for minimal length
 * before being appended as one or two UTF-16 units. In the other direction each UTF-16 unit or
 * surrogate pair becomes one code point, which is written as one to four UTF-8 bytes. Bad input is
 * replaced by U+FFFD instead of failing.
 */
#include "core/utf.h"

namespace xstd {
namespace {

constexpr char16_t replacement = 0xFFFD;

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the form a lead byte starts (0 for a byte that starts none)
// and the value bits it carries.
struct lead {
    int length;
    char32_t bits;
};

// Lead byte 0xE2, for example, matches 1110xxxx and gives length 3 with bits 0x02.
lead read_lead(unsigned char byte) {
    if (byte < 0x80) return {1, byte};
    if ((byte & 0xE0) == 0xC0) return {2, static_cast<char32_t>(byte & 0x1F)};
    if ((byte & 0xF0) == 0xE0) return {3, static_cast<char32_t>(byte & 0x0F)};
    if ((byte & 0xF8) == 0xF0) return {4, static_cast<char32_t>(byte & 0x07)};
    if ((byte & 0xFC) == 0xF8) return {5, static_cast<char32_t>(byte & 0x03)};
    if ((byte & 0xFE) == 0xFC) return {6, static_cast<char32_t>(byte & 0x01)};
    // Continuation bytes 0x80 to 0xBF and the bytes 0xFE and 0xFF start no sequence.
    return {0, 0};
}

// A code point that a shorter form could hold is overlong: C0 80 decodes to 0 with length 2 and is
// rejected.
bool is_minimal(char32_t code_point, int length) {
    switch (length) {
    case 1: return true;
    case 2: return code_point >= 0x80;
    case 3: return code_point >= 0x800;
    case 4: return code_point >= 0x10000;
    default: return false;  // 5- and 6-byte forms are never valid
    }
}

void append_utf16(std::u16string& out, char32_t code_point) {
    // U+1F600 gives offset 0xF600, so the pair is 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 +
    // 0x200).
    if (code_point >= 0x10000 && code_point <= 0x10FFFF) {
        const char32_t offset = code_point - 0x10000;
        out += static_cast<char16_t>(0xD800 + (offset >> 10));
        out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    } else if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point == 0xFFFE ||
               code_point == 0xFFFF || code_point > 0x10FFFF) {
        out += replacement;
    } else {
        out += static_cast<char16_t>(code_point);
    }
}

// No range check is made here; from wide_to_utf8 the largest value is 0x10000 + 0xFFFFF =
// 0x10FFFF, which fits four bytes.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code_point >> 18);
        out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string utf8_to_wide(std::string_view text) {
    std::u16string out;
    // No byte yields more than one UTF-16 unit, since a surrogate pair takes four bytes, so this
    // reserve is never exceeded.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const lead first = read_lead(static_cast<unsigned char>(text[pos++]));
        if (first.length == 0) {
            out += replacement;
            continue;
        }
        char32_t code_point = first.bits;
        int missing = first.length - 1;
        // A byte that is not a continuation stops the loop without being consumed, so it is
        // decoded afresh as a lead: E2 41 gives U+FFFD then 'A'.
        while (missing > 0 && pos < text.size() &&
               is_continuation(static_cast<unsigned char>(text[pos]))) {
            code_point = code_point << 6 | (static_cast<unsigned char>(text[pos++]) & 0x3F);
            --missing;
        }
        if (missing > 0 || !is_minimal(code_point, first.length)) {
            out += replacement;  // cut short, overlong or a 5- or 6-byte form
            continue;
        }
        append_utf16(out, code_point);
    }
    return out;
}

std::string wide_to_utf8(std::u16string_view text) {
    std::string out;
    // One unit gives at most three bytes, and a pair gives four bytes for two units, so this
    // reserve is enough.
    out.reserve(text.size() * 3);
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t unit = text[pos];
        if (is_high_surrogate(unit) && pos + 1 < text.size() && is_low_surrogate(text[pos + 1])) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = text[++pos] - 0xDC00u;
            append_utf8(out, 0x10000 + (high << 10 | low));
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace xstd
