/*
 * Splits the text at line feeds into begin/end pairs, and answers position questions against that
 * list with a linear scan.
 */
#include "ui/widgets/text_lines.h"

#include <algorithm>

namespace qor::ui {

text_lines::text_lines(std::u16string_view text) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n') continue;
        lines_.push_back({begin, i});
        begin = i + 1;
    }
    // The last line is always added. An empty text has one line {0, 0}, and "a\n" gives {0, 1} and
    // {2, 2}.
    lines_.push_back({begin, text.size()});
}

std::size_t text_lines::line_of(std::size_t position) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (position <= lines_[i].end) return i;
    return lines_.size() - 1;
}

std::size_t text_lines::moved_by_lines(std::size_t position, int lines) const {
    const std::size_t from = line_of(position);
    const std::size_t column = position - std::min(position, lines_[from].begin);
    const auto last = static_cast<long>(lines_.size()) - 1;
    const auto to = static_cast<std::size_t>(std::clamp(static_cast<long>(from) + lines, 0L, last));
    const text_line& line = lines_[to];
    // For "abcd\nxy", position 3 moved one line down gives 5 + 3 = 8, which is kept to that line's
    // end, 7.
    return std::min(line.begin + column, line.end);
}

}  // namespace qor::ui
