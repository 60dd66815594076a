#pragma once
// The lines of an edit field's text (UTF-16, split at line feeds): where
// each begins and ends, which line and column a position is at, and the
// position one line up or down at the same column (or the line's end when
// it is shorter). Pure: no window.

#include <cstddef>
#include <string_view>
#include <vector>

namespace qor::ui {

struct text_line {
    std::size_t begin;  // first unit of the line
    std::size_t end;    // its line feed, or the end of the text
};

class text_lines {
public:
    explicit text_lines(std::u16string_view text);

    const std::vector<text_line>& lines() const { return lines_; }
    // The line that holds `position` (a position at a line feed belongs to
    // the line it ends).
    std::size_t line_of(std::size_t position) const;
    // The position in the line `lines` away (negative: up) at the same
    // column, kept within that line; the first or last line at most.
    std::size_t moved_by_lines(std::size_t position, int lines) const;

private:
    std::vector<text_line> lines_;
};

}  // namespace qor::ui
