/*
 * Recognises one rich-text tag at the start of a string. Fixed tags are matched exactly. Colour
 * and size tags are read up to the next '>'. Link and image tags are read up to the next
 * quote-and-'>', with the quoted text kept as the argument. read_rich_tag reports the kind and the
 * number of bytes the tag takes, or none. rich_tag_may_complete tells whether text that is not yet
 * a tag could still become one as more characters arrive.
 */
#include "ui/rich_text/rich_tag.h"

#include <array>

namespace qor::ui {
namespace {

struct fixed_tag {
    std::string_view text;
    rich_tag_kind kind;
};

// Matching is case-sensitive, so "<b>" is a tag but "<B>" is not.
constexpr std::array<fixed_tag, 7> fixed_tags{{
    {"<br>", rich_tag_kind::line_break},
    {"<cl>", rich_tag_kind::reset},
    {"<b>", rich_tag_kind::bold_on},
    {"</b>", rich_tag_kind::bold_off},
    {"<i>", rich_tag_kind::italic_on},
    {"</i>", rich_tag_kind::italic_off},
    {"</a>", rich_tag_kind::link_end},
}};

constexpr std::string_view colour_start = "<font color";
constexpr std::string_view size_start = "<font size=";
constexpr std::string_view link_start = "<a href=\"";
constexpr std::string_view image_start = "<img src=\"";
// Sizes beyond this many digits are no number a font can take.
constexpr std::size_t max_size_digits = 6;

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "= RRGGBB" (spaces around "=" allowed) as 0xRRGGBB.
std::optional<std::uint32_t> colour_value(std::string_view inside) {
    inside = trim_spaces(inside);
    // The value must have the form "= RRGGBB". For example, " = 00ff80" gives 0x00FF80. A missing
    // '=', or anything other than six hex digits, gives no colour.
    if (inside.empty() || inside.front() != '=') return std::nullopt;
    const std::string_view digits = trim_spaces(inside.substr(1));
    if (digits.size() != 6) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int v = hex_value(c);
        if (v < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(v);
    }
    return value;
}

std::optional<int> percent_value(std::string_view inside) {
    inside = trim_spaces(inside);
    // At most six digits keeps the value below 1,000,000, so the int cannot overflow. An empty or
    // non-digit size gives no value.
    if (inside.empty() || inside.size() > max_size_digits) return std::nullopt;
    int value = 0;
    for (char c : inside) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The tag from `start` up to the next '>', none without one.
std::optional<rich_tag> to_angle(std::string_view text, std::string_view start, rich_tag_kind kind) {
    // The search starts after the prefix. tag.length counts through the '>': "<font size=120>" is
    // 15 bytes.
    const std::size_t end = text.find('>', start.size());
    if (end == std::string_view::npos) return std::nullopt;
    rich_tag tag;
    tag.kind = kind;
    tag.length = end + 1;
    const std::string_view inside = text.substr(start.size(), end - start.size());
    // A malformed colour or size still yields a tag of full length, with its value left empty.
    if (kind == rich_tag_kind::colour) tag.rrggbb = colour_value(inside);
    if (kind == rich_tag_kind::size) tag.percent = percent_value(inside);
    return tag;
}

// The tag from `start` up to the next "\">", its quoted text the argument.
std::optional<rich_tag> to_quote(std::string_view text, std::string_view start, rich_tag_kind kind) {
    const std::size_t end = text.find("\">", start.size());
    if (end == std::string_view::npos) return std::nullopt;
    rich_tag tag;
    tag.kind = kind;
    tag.length = end + 2;
    // The argument is copied as written, with no unescaping. '<img src="x">' gives the argument
    // "x" and a length of 13.
    tag.argument = std::string(text.substr(start.size(), end - start.size()));
    return tag;
}

}  // namespace

std::optional<rich_tag> read_rich_tag(std::string_view text) {
    if (text.empty() || text.front() != '<') return std::nullopt;
    for (const fixed_tag& fixed : fixed_tags) {
        if (text.starts_with(fixed.text)) {
            rich_tag tag;
            tag.kind = fixed.kind;
            tag.length = fixed.text.size();
            return tag;
        }
    }
    if (text.starts_with(colour_start)) return to_angle(text, colour_start, rich_tag_kind::colour);
    if (text.starts_with(size_start)) return to_angle(text, size_start, rich_tag_kind::size);
    if (text.starts_with(link_start)) return to_quote(text, link_start, rich_tag_kind::link_start);
    if (text.starts_with(image_start)) return to_quote(text, image_start, rich_tag_kind::image);
    return std::nullopt;
}

bool rich_tag_may_complete(std::string_view text) {
    // Returns true for a prefix of a known tag, such as "<fo" or "</". It also returns true for
    // text that began a colour, size, link or image tag but lacks the closing, such as '<a
    // href="x'.
    if (text.empty() || text.front() != '<' || read_rich_tag(text)) return false;
    for (const fixed_tag& fixed : fixed_tags) {
        if (fixed.text.starts_with(text)) return true;
    }
    for (std::string_view start : {colour_start, size_start, link_start, image_start}) {
        if (start.starts_with(text) || text.starts_with(start)) return true;
    }
    return false;
}

}  // namespace qor::ui
