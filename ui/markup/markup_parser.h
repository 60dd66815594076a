#pragma once
// The parser of the dialog markup: a small XML-like language in which the
// server and the language files write dialogs. Texts and attribute values are
// trimmed; a backslash makes the next character plain text (and is dropped);
// the entities &amp; &quot; &#39; &apos; &lt; &gt; are replaced once a text
// or value has been cut out. There is no comment, declaration or CDATA.
//
// Parsing stops at the first error, but what was read before it is kept:
// a dialog is still built from a partly parsed markup, and the error (the
// first one only) is reported beside the tree.

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/markup/markup_node.h"

namespace qor::ui {

enum class markup_error_code {
    none = 0,
    element_not_closed = 1,  // "<x" followed by '/' without '>'
    missing_end_tag = 2,     // the input ended before the element's end tag
    mismatched_end_tag = 3,  // "<x> ... </y>"
    bad_attribute = 4,       // an attribute name that runs to the end
    nesting_too_deep = 5,    // more levels than any dialog has (a hostile text)
    too_large = 6,           // more than max_markup_bytes: nothing is read
};

struct markup_error {
    markup_error_code code = markup_error_code::none;
    std::size_t position = 0;  // byte offset in the markup text
    std::string text;
};

// Dialog markup from the server or a file; a larger text is refused.
inline constexpr std::size_t max_markup_bytes = 256 * 1024;

struct markup_document {
    markup_node root;    // nameless when the text has no element at all
    markup_error error;  // the first error; code none when the parse succeeded

    bool complete() const { return error.code == markup_error_code::none; }
};

markup_document parse_markup(std::string_view text);

// Replaces the entities of the table above; anything else is copied.
std::string decode_entities(std::string_view text);

}  // namespace qor::ui
