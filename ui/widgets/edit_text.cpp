/*
 * Keeps the field's UTF-16 text with an anchor and a caret, and makes every edit and every move
 * land on a character boundary. Each caret move goes through place, which snaps the new caret with
 * on_boundary and keeps the anchor only when extending; select snaps both ends the same way.
 * insert is the single replacement path: erase_back and erase_forward hand a selection to it with
 * an empty string. The last two functions forward to the conversions in core/utf.
 */
#include "ui/widgets/edit_text.h"

#include <algorithm>

#include "core/utf.h"

namespace qor::ui {
namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Only space and tab separate words, so punctuation counts as part of a word for Ctrl+Left and
// Ctrl+Right.
bool is_word_unit(char16_t unit) { return unit != u' ' && unit != u'\t'; }

}  // namespace

std::u16string edit_text::selected() const {
    return text_.substr(selection_start(), selection_end() - selection_start());
}

std::size_t edit_text::on_boundary(std::size_t position) const {
    position = std::min(position, text_.size());
    // A position between the two halves of a pair falls back to the pair's start: with "a"
    // followed by a pair at units 1 and 2, position 2 becomes 1. The end of the text is never
    // moved.
    if (position > 0 && position < text_.size() && is_low(text_[position]) &&
        is_high(text_[position - 1]))
        --position;
    return position;
}

void edit_text::place(std::size_t caret, bool extend) {
    caret_ = on_boundary(caret);
    // Without extend the anchor follows the caret, so any selection collapses.
    if (!extend) anchor_ = caret_;
}

void edit_text::set_text(std::u16string_view text) {
    text_.assign(text.substr(0, std::min(text.size(), limit_)));
    // A cut at the limit can leave a high surrogate without its low half; any trailing high
    // surrogate is dropped.
    if (!text_.empty() && is_high(text_.back())) text_.pop_back();
    caret_ = anchor_ = text_.size();
}

void edit_text::set_limit(std::size_t units) { limit_ = units == 0 ? default_limit : units; }

void edit_text::select(std::size_t start, std::size_t end) {
    anchor_ = on_boundary(start);
    caret_ = on_boundary(end);
}

bool edit_text::insert(std::u16string_view typed) {
    const std::size_t start = selection_start(), end = selection_end();
    // kept is what stays once the selection is removed: limit 10, text 8, selection 3 gives kept 5
    // and room 5, so typing 7 units inserts the first 5. If the limit was lowered below the text,
    // room is 0.
    const std::size_t kept = text_.size() - (end - start);
    const std::size_t room = kept >= limit_ ? 0 : limit_ - kept;
    std::u16string_view fitting = typed.substr(0, std::min(typed.size(), room));
    // Only when the text was cut: a high surrogate whose low half did not fit is dropped, so room
    // 1 with a pair typed leaves nothing.
    if (fitting.size() < typed.size() && !fitting.empty() && is_high(fitting.back()))
        fitting.remove_suffix(1);
    // With a selection an empty insert still deletes it, which is how the erase methods remove
    // selections.
    if (fitting.empty() && start == end) return false;
    text_.replace(start, end - start, fitting);
    caret_ = anchor_ = start + fitting.size();
    return true;
}

std::size_t edit_text::previous_boundary(std::size_t position) const {
    if (position == 0) return 0;
    --position;
    // Steps over both halves of a pair, so Backspace removes a whole character.
    if (position > 0 && is_low(text_[position]) && is_high(text_[position - 1])) --position;
    return position;
}

std::size_t edit_text::next_boundary(std::size_t position) const {
    if (position >= text_.size()) return text_.size();
    ++position;
    if (position < text_.size() && is_low(text_[position]) && is_high(text_[position - 1]))
        ++position;
    return position;
}

bool edit_text::erase_back() {
    if (has_selection()) return insert(u"");
    if (caret_ == 0) return false;
    const std::size_t from = previous_boundary(caret_);
    text_.erase(from, caret_ - from);
    caret_ = anchor_ = from;
    return true;
}

bool edit_text::erase_forward() {
    if (has_selection()) return insert(u"");
    if (caret_ >= text_.size()) return false;
    text_.erase(caret_, next_boundary(caret_) - caret_);
    // The caret stays where it was; the anchor is reset to it so no selection is left.
    anchor_ = caret_;
    return true;
}

void edit_text::move_left(bool extend) {
    // Left without Shift on a selection collapses it to its start instead of moving.
    if (has_selection() && !extend) return place(selection_start(), false);
    place(previous_boundary(caret_), extend);
}

void edit_text::move_right(bool extend) {
    if (has_selection() && !extend) return place(selection_end(), false);
    place(next_boundary(caret_), extend);
}

void edit_text::move_home(bool extend) { place(0, extend); }
void edit_text::move_end(bool extend) { place(text_.size(), extend); }

void edit_text::move_word_left(bool extend) {
    // Skips the blanks before the caret, then the word before them: in "ab cd", caret 5 goes to 3,
    // and from 3 to 0.
    std::size_t p = caret_;
    while (p > 0 && !is_word_unit(text_[p - 1])) --p;
    while (p > 0 && is_word_unit(text_[p - 1])) --p;
    place(p, extend);
}

void edit_text::move_word_right(bool extend) {
    // Skips the rest of the current word, then the blanks after it: in "ab cd", caret 0 goes to 3.
    std::size_t p = caret_;
    while (p < text_.size() && is_word_unit(text_[p])) ++p;
    while (p < text_.size() && !is_word_unit(text_[p])) ++p;
    place(p, extend);
}

std::u16string utf16_of_text(std::string_view utf8) { return xstd::utf8_to_wide(utf8); }
std::string utf8_of_text(std::u16string_view utf16) { return xstd::wide_to_utf8(utf16); }

}  // namespace qor::ui
