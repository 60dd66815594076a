#pragma once
// The text of a single-line edit field: UTF-16 units with a caret and a
// selection (between the anchor and the caret). Every position lies on a
// character boundary: a surrogate pair is moved over, deleted, selected and
// cut as one character, and a length limit never keeps half of one.

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::ui {

class edit_text {
public:
    // The limit of a field nobody limited (EM_LIMITTEXT 0 means this too).
    static constexpr std::size_t default_limit = 0x7FFFFFFE;

    const std::u16string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t selection_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selection_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool has_selection() const { return caret_ != anchor_; }
    std::u16string selected() const;

    // Replaces the whole text (cut to the limit); the caret goes to its end.
    void set_text(std::u16string_view text);
    // A length limit in units; 0 is the default limit. The text is not cut.
    void set_limit(std::size_t units);
    std::size_t limit() const { return limit_; }

    // Selects from `start` to `end` (clamped, moved off the middle of a
    // pair); the caret at `end`.
    void select(std::size_t start, std::size_t end);
    void select_all() { select(0, text_.size()); }

    // Replaces the selection with `typed` (as much of it as the limit lets
    // in, whole characters only). True when the text changed.
    bool insert(std::u16string_view typed);
    // Backspace and Delete: the selection, else the character before or
    // after the caret. True when the text changed.
    bool erase_back();
    bool erase_forward();

    // Caret moves; with `extend` the anchor stays (the selection grows).
    void move_left(bool extend);
    void move_right(bool extend);
    void move_home(bool extend);
    void move_end(bool extend);
    // Ctrl+Left/Right: to the start of the previous or next word.
    void move_word_left(bool extend);
    void move_word_right(bool extend);

    // The position before (after) the character at `position`.
    std::size_t previous_boundary(std::size_t position) const;
    std::size_t next_boundary(std::size_t position) const;

private:
    std::size_t on_boundary(std::size_t position) const;
    void place(std::size_t caret, bool extend);

    std::u16string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t limit_ = default_limit;
};

// UTF-8 and UTF-16 conversions of control texts (bad input becomes U+FFFD).
std::u16string utf16_of_text(std::string_view utf8);
std::string utf8_of_text(std::u16string_view utf16);

}  // namespace qor::ui
