#pragma once
// The tags of rich text, read exactly as written (case-sensitive). What
// starts with '<' and is not one of them, or lacks its end, is ordinary text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::ui {

enum class rich_tag_kind {
    line_break,  // <br>
    reset,       // <cl>: back to the context's font and colour
    bold_on,     // <b>
    bold_off,    // </b>
    italic_on,   // <i>
    italic_off,  // </i>
    colour,      // <font color=RRGGBB>
    size,        // <font size=N>
    link_start,  // <a href="URL">
    link_end,    // </a>
    image,       // <img src="TEXTURE">
};

struct rich_tag {
    rich_tag_kind kind = rich_tag_kind::line_break;
    std::size_t length = 0;              // bytes the tag takes, '<' to '>'
    std::optional<std::uint32_t> rrggbb;  // colour tag: none when the digits cannot be read
    std::optional<int> percent;           // size tag: none without a number
    std::string argument;                 // the link's URL or the image's texture name
};

// The tag at the start of `text`, none when `text` does not start with a
// complete tag. A colour tag runs to the next '>' and must hold "=" and six
// hexadecimal digits (spaces may stand around the "="); a size tag runs to
// the next '>' and holds a decimal number; a link or image tag runs to the
// next double quote followed by '>'.
std::optional<rich_tag> read_rich_tag(std::string_view text);

// Whether `text`, starting with '<' but no tag, may become one when more
// text is appended: it is the beginning of a tag, or a tag without its end.
bool rich_tag_may_complete(std::string_view text);

}  // namespace qor::ui
