#pragma once
// Laying out rich text in lines, run by run: a run that fits is added whole;
// one that does not is broken after its last space that still fits; without
// such a space it goes to the next line when the line is at least three
// quarters full, and is otherwise cut character by character (whole code
// points: a character outside the basic plane, a surrogate pair in UTF-16,
// is never split). "<br>" ends a line. A line is as high as the largest
// ascent plus the largest descent of the fonts and images on it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "ui/rich_text/rich_document.h"
#include "ui/rich_text/rich_measurer.h"

namespace qor::ui {

// A part of one item placed on a line.
struct rich_piece {
    std::size_t item = 0;
    std::size_t begin = 0;  // byte range of the item's text (whole for an image)
    std::size_t end = 0;
    int x = 0;  // from the line's left edge
    int width = 0;
};

struct rich_line {
    std::vector<rich_piece> pieces;
    int width = 0;
    int ascent = 0;
    int descent = 0;
    int height() const { return ascent + descent; }
};

struct rich_layout {
    std::vector<rich_line> lines;
    int width = 0;   // of the widest line
    int height = 0;  // of all lines
    bool more = false;  // text remained after the last line taken (a line limit)
};

// What laying out a document again can reuse, for one base font and one
// width: the measured width of each whole run, and the lines of each
// paragraph (the items up to and with a line break). After text was appended
// only new runs are measured and only the paragraphs that changed laid out;
// another width lays paragraphs out again from the kept widths.
class rich_layout_cache {
public:
    struct paragraph {
        std::size_t last = 0;        // one past its last item
        std::uint64_t last_stamp = 0;  // that item's stamp when laid out
        std::vector<rich_line> lines;
    };

    // Forgets what does not belong to this document, base font and width.
    void prepare(const rich_document& document, const wsl::font_spec& base, int width);
    int width_of(std::size_t item, rich_measurer& measurer);
    const paragraph* find(std::size_t first, std::size_t last) const;
    void keep(std::size_t first, std::size_t last, std::vector<rich_line> lines);

private:
    struct run_entry {
        std::uint64_t stamp = 0;  // of the run when measured
        int width = -1;         // -1: not measured
    };
    const rich_document* document_ = nullptr;
    std::uint64_t generation_ = 0;
    wsl::font_spec base_;
    int width_ = 0;
    std::vector<run_entry> runs_;
    std::map<std::size_t, paragraph> paragraphs_;  // by first item
};

// Lays `document` out in lines at most `width` wide (at least one character
// per line however narrow), taking at most `max_lines` lines.
rich_layout lay_out_rich_text(const rich_document& document, const wsl::font_spec& base, int width,
                              rich_measurer& measurer, rich_layout_cache& cache,
                              std::size_t max_lines = SIZE_MAX);
rich_layout lay_out_rich_text(const rich_document& document, const wsl::font_spec& base, int width,
                              rich_measurer& measurer, std::size_t max_lines = SIZE_MAX);

}  // namespace qor::ui
