/*
 * Recursive-descent parser for the dialog markup, built around one parser object that holds the
 * input view and the first error. run checks the size, and then parse_element reads a start tag
 * and its attributes. take_text reads the text, and parse_content loops over children until
 * parse_end_tag matches the name. Each step returns element_end or bool, and any failure goes
 * through fail, so every caller unwinds at once and leaves the nodes read so far in the tree.
 */
#include "ui/markup/markup_parser.h"

#include <array>
#include <utility>

namespace qor::ui {
namespace {

constexpr std::string_view white_space = " \t\r\n\v\f";
constexpr char escape = '\\';
// Dialogs use two levels; a hostile text must not exhaust the stack.
constexpr int max_depth = 64;

constexpr std::array<std::pair<std::string_view, char>, 6> entities{{
    {"&amp;", '&'},
    {"&quot;", '"'},
    {"&#39;", '\''},
    {"&apos;", '\''},
    {"&lt;", '<'},
    {"&gt;", '>'},
}};

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

// Trimmed, escapes resolved, entities decoded: how every text and value is
// taken out of the markup.
std::string cleaned(std::string_view raw) {
    const std::string_view text = trimmed(raw);
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The backslash is dropped and the next character copied as is; a trailing lone backslash
        // is dropped too. Entities are decoded only afterwards, so "\&amp;" still becomes "&".
        if (text[i] == escape) {
            if (++i == text.size()) break;
        }
        plain += text[i];
    }
    return decode_entities(plain);
}

// What parsing one element gave: its end, or for a nameless element (none
// left, or the parent's end tag) where the search stopped.
struct element_end {
    // ok false means fail has recorded an error; named says a real element was consumed (not an
    // end tag or the end of input), and next is the byte after it.
    bool ok = true;
    bool named = false;
    std::size_t next = std::string_view::npos;
};

class parser {
public:
    explicit parser(std::string_view text) : text_(text) {}

    markup_document run() {
        markup_document document;
        if (text_.size() > max_markup_bytes) {
            fail(markup_error_code::too_large, 0,
                 "the markup has " + std::to_string(text_.size()) + " bytes, more than " +
                     std::to_string(max_markup_bytes));
        } else {
            parse_element(0, document.root, 0);
        }
        document.error = std::move(error_);
        return document;
    }

private:
    element_end parse_element(std::size_t from, markup_node& node, int depth) {
        const std::size_t open = text_.find('<', from);
        if (open == std::string_view::npos) return {};
        // Text before the '<' is skipped. An end tag found here belongs to the parent and is
        // returned unnamed at its '<', so parse_content reads it on its next turn.
        if (at(open + 1) == '/') return {true, false, open};
        // The root has depth 0, so max_depth + 1 levels are read before this fails.
        if (depth > max_depth) {
            return fail(markup_error_code::nesting_too_deep, open,
                        "elements are nested deeper than " + std::to_string(max_depth));
        }
        const std::size_t name_end = text_.find_first_of(" />", open + 1);
        node.name = std::string(text_.substr(open + 1, name_end - (open + 1)));
        // The name is stored before failing, so the partial tree still shows the element that was
        // cut short.
        if (name_end == std::string_view::npos) return unclosed(open, node.name);

        std::size_t position = name_end;
        if (!parse_attributes(position, node)) return {false};
        // "<x/>" ends the element with no text or children; a '/' not followed by '>' is an error.
        if (at(position) == '/') {
            if (at(position + 1) == '>') return {true, true, position + 2};
            return fail(markup_error_code::element_not_closed, position, "Element must be closed.");
        }
        ++position;  // past '>'
        if (!take_text(position, node)) return {false};
        return parse_content(position, node, depth);
    }

    // Children up to the end tag; the element's text may also come after a
    // child when there was none before it.
    element_end parse_content(std::size_t position, markup_node& node, int depth) {
        while (true) {
            if (text_.substr(position, 2) == "</") return parse_end_tag(position, node);
            // The child is added before parsing so it can be filled in place. It is removed only
            // when no name was read, e.g. at the parent's end tag or when no '<' is left.
            markup_node& child = node.children.emplace_back();
            const element_end end = parse_element(position, child, depth + 1);
            if (child.name.empty()) node.children.pop_back();  // kept when read in part
            if (!end.ok) return end;
            // No '<' left at all means the input ended inside this element.
            if (end.next == std::string_view::npos) {
                return fail(markup_error_code::missing_end_tag, text_.size(),
                            "it must be closed with </" + node.name + ">");
            }
            position = end.next;
            // Text is taken after a child only while the element has none: in "<a><b/>hi<c/>x</a>"
            // a gets "hi", and "x" is passed over by the next parse_element search for '<'.
            if (end.named && node.text.empty() && !take_text(position, node, true)) return {false};
        }
    }

    element_end parse_end_tag(std::size_t position, const markup_node& node) {
        const std::size_t name_start = text_.find_first_not_of(white_space, position + 2);
        const std::size_t name_end =
            name_start == std::string_view::npos ? name_start : text_.find_first_of(" >", name_start);
        const std::string_view closing =
            name_start == std::string_view::npos ? std::string_view()
                                                 : text_.substr(name_start, name_end - name_start);
        // closing is empty when nothing but white space follows "</", which is reported as a
        // mismatch before the missing-end check.
        if (closing != node.name) {
            return fail(markup_error_code::mismatched_end_tag, position,
                        "'<" + node.name + "> ... </" + std::string(closing) + ">' is not wel-formed.");
        }
        if (name_end == std::string_view::npos) {
            return fail(markup_error_code::missing_end_tag, position,
                        "it must be closed with </" + node.name + ">");
        }
        return {true, true, name_end + 1};
    }

    // Name="value" pairs up to the '>' or '/' that ends the start tag.
    bool parse_attributes(std::size_t& position, markup_node& node) {
        while (true) {
            position = text_.find_first_not_of(white_space, position);
            if (position == std::string_view::npos) return unclosed(text_.size(), node.name).ok;
            if (text_[position] == '>' || text_[position] == '/') return true;
            // The name ends at '=', white space, '>' or '/': "<a flag>" has
            // an attribute without a value.
            const std::size_t name_end = text_.find_first_of(" \t\r\n\v\f=>/", position);
            if (name_end == std::string_view::npos) {
                return fail(markup_error_code::bad_attribute, position,
                            "<" + node.name + "> attribute has error ").ok;
            }
            std::string name(text_.substr(position, name_end - position));
            position = skip_white_space(name_end);
            std::string value;
            // An attribute without '=' gets an empty value.
            if (at(position) == '=') {
                position = skip_white_space(position + 1);
                value = cleaned(take_value(position));
            }
            node.attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    // A quoted value runs to the same quote (escapes skip a character); an
    // unquoted one to the first unescaped blank or '>'.
    std::string_view take_value(std::size_t& position) {
        // In a quoted value an escape jumps over the next character, so 'v="x\"y"' gives the raw
        // "x\"y" and, once cleaned, x"y. i may pass the end by one, hence the min; position lands
        // after the closing quote, or at the end when there is none.
        const char quote = at(position);
        if (quote == '"' || quote == '\'') {
            const std::size_t start = position + 1;
            std::size_t i = start;
            while (i < text_.size() && text_[i] != quote) i += text_[i] == escape ? 2 : 1;
            i = std::min(i, text_.size());
            position = std::min(i + 1, text_.size());
            return text_.substr(start, i - start);
        }
        const std::size_t start = position;
        std::size_t i = start;
        // Unquoted values stop at a space or '>' unless the byte before it is a backslash.
        while (i < text_.size() && !((text_[i] == ' ' || text_[i] == '>') && text_[i - 1] != escape) ) {
            ++i;
        }
        position = i;
        return text_.substr(start, i - start);
    }

    // The text from `position` to the next unescaped '<'.
    bool take_text(std::size_t& position, markup_node& node, bool after_child = false) {
        std::size_t i = position;
        while (i < text_.size() && text_[i] != '<') i += text_[i] == escape ? 2 : 1;
        if (i >= text_.size()) {
            if (after_child) {
                return fail(markup_error_code::missing_end_tag, text_.size(),
                            "it must be closed with </" + node.name + ">").ok;
            }
            return unclosed(text_.size(), node.name).ok;
        }
        node.text = cleaned(text_.substr(position, i - position));
        position = i;
        return true;
    }

    element_end unclosed(std::size_t position, const std::string& name) {
        return fail(markup_error_code::missing_end_tag, position,
                    name + " must be closed with </" + name + ">");
    }

    // Returns {false}, so element_end callers can return fail(...) directly and bool callers take
    // its .ok.
    element_end fail(markup_error_code code, std::size_t position, std::string text) {
        if (error_.code == markup_error_code::none) error_ = {code, position, std::move(text)};
        return {false};
    }

    // Giving '\0' past the end lets lookaheads like at(open + 1) skip their own bounds checks.
    char at(std::size_t position) const { return position < text_.size() ? text_[position] : '\0'; }

    std::size_t skip_white_space(std::size_t position) const {
        const std::size_t next = text_.find_first_not_of(white_space, position);
        return next == std::string_view::npos ? text_.size() : next;
    }

    const std::string_view text_;
    markup_error error_;
};

}  // namespace

markup_document parse_markup(std::string_view text) { return parser(text).run(); }

std::string decode_entities(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    // At each position the table is tried in order and the first match is consumed. Decoding runs
    // once, so "&amp;lt;" gives "&lt;", not "<".
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                decoded += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) decoded += text[i++];
    }
    return decoded;
}

}  // namespace qor::ui
