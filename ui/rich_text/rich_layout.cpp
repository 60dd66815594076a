#include "ui/rich_text/rich_layout.h"

#include <algorithm>

namespace qor::ui {
namespace {

// The byte length of the code point that starts at `at` (1 for a stray
// continuation byte, so cutting always moves on).
std::size_t code_point_length(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

// Takes the lines of the items [first, last) of a document.
// No character is narrower than a quarter pixel, but for characters that
// take no room at all (joiners, combining marks), of which this many more
// may stand on a line.
constexpr std::size_t max_characters_per_pixel = 4;
constexpr std::size_t extra_characters = 64;

class line_taker {
public:
    line_taker(const rich_document& document, const wsl::font_spec& base, int width,
               rich_measurer& measurer, rich_layout_cache& cache, std::size_t max_lines)
        : document_(document), base_(base), width_(width), measurer_(measurer), cache_(cache),
          max_lines_(max_lines) {}

    // The last line is ended when the range ends with a line break or holds
    // something; with `at_least_one` also when it is empty and no line was taken.
    rich_layout run(std::size_t first, std::size_t last, bool at_least_one) {
        const std::vector<rich_item>& items = document_.items();
        std::size_t i = first;
        for (; i < last && !full(); ++i) {
            const rich_item& item = items[i];
            style_ = &item.style;
            if (item.kind == rich_item_kind::line_break) {
                end_line();
            } else if (item.kind == rich_item_kind::image) {
                add_image(i);
            } else {
                add_text(i);
            }
        }
        if (!full() && (!line_.pieces.empty() || (at_least_one && layout_.lines.empty()))) end_line();
        layout_.more = more_after_ || i < last;
        return std::move(layout_);
    }

private:
    bool full() const { return layout_.lines.size() >= max_lines_; }

    void note_font() {
        const font_height h = measurer_.height_of(style_ ? style_->font(base_) : base_);
        line_.ascent = std::max(line_.ascent, h.ascent);
        line_.descent = std::max(line_.descent, h.descent);
    }

    void place(std::size_t item, std::size_t begin, std::size_t end, int width) {
        if (full()) {
            more_after_ = true;
            return;
        }
        line_.pieces.push_back({item, begin, end, line_.width, width});
        line_.width += width;
        note_font();
    }

    void end_line() {
        if (full()) {
            more_after_ = true;
            return;
        }
        if (line_.pieces.empty()) note_font();  // an empty line is as high as its font
        layout_.width = std::max(layout_.width, line_.width);
        layout_.height += line_.height();
        layout_.lines.push_back(std::move(line_));
        line_ = {};
    }

    void add_image(std::size_t index) {
        const std::optional<wsl::size> size = measurer_.image_size(document_.items()[index].text);
        if (!size) return;  // an unknown texture draws nothing
        if (!line_.pieces.empty() && line_.width + size->cx > width_) end_line();
        if (full()) {
            more_after_ = true;
            return;
        }
        line_.pieces.push_back({index, 0, 0, line_.width, size->cx});
        line_.width += size->cx;
        note_font();
        line_.ascent = std::max(line_.ascent, size->cy);  // the image stands on the baseline
    }

    int measure(std::size_t index, std::size_t begin, std::size_t end) {
        const rich_item& item = document_.items()[index];
        if (begin == 0 && end == item.text.size()) return cache_.width_of(index, measurer_);
        return measurer_.text_width(item.style.font(base_),
                                    std::string_view(item.text).substr(begin, end - begin));
    }

    void add_text(std::size_t index) {
        const std::string& text = document_.items()[index].text;
        std::size_t at = 0;
        while (at < text.size()) {
            if (full()) {
                more_after_ = true;
                return;
            }
            const int room = width_ - line_.width;
            // Only so many characters can fit: a long run is measured and
            // searched within that window, so a huge line costs per line
            // taken only what the line can hold.
            const std::vector<std::size_t> ends = character_ends(text, at, room);
            if (ends.back() == text.size()) {
                if (const int whole = measure(index, at, text.size()); whole <= room) {
                    place(index, at, text.size(), whole);
                    return;
                }
            }
            if (std::size_t end = fitting_space_end(index, at, ends.back(), room); end > at) {
                place(index, at, end, measure(index, at, end));
                end_line();
                at = end;
                continue;
            }
            // No space to break at: a line at least three quarters full
            // takes the run no further.
            if (!line_.pieces.empty() && line_.width * 4 >= width_ * 3) {
                end_line();
                continue;
            }
            const std::size_t end = fitting_characters_end(index, at, ends, room);
            if (end == at) {  // not even one character fits after what the line holds
                end_line();
                continue;
            }
            place(index, at, end, measure(index, at, end));
            end_line();
            at = end;
        }
    }

    // The ends of the characters from `at` on, at most as many as could fit
    // in `room` pixels (at least one).
    static std::vector<std::size_t> character_ends(const std::string& text, std::size_t at, int room) {
        const std::size_t most = static_cast<std::size_t>(std::max(0, room)) * max_characters_per_pixel +
                                 extra_characters;
        std::vector<std::size_t> ends;
        for (std::size_t p = at; p < text.size() && ends.size() < most; p += code_point_length(text, p)) {
            ends.push_back(p + code_point_length(text, p));
        }
        return ends;
    }

    // The end of the longest part of [at, limit) that ends after a space and
    // fits in `room`; `at` when there is none. Widths grow with the text
    // taken, so the spaces are searched by halving.
    std::size_t fitting_space_end(std::size_t index, std::size_t at, std::size_t limit, int room) {
        const std::string& text = document_.items()[index].text;
        std::vector<std::size_t> after_spaces;
        for (std::size_t p = text.find(' ', at); p != std::string::npos && p < limit; p = text.find(' ', p + 1)) {
            after_spaces.push_back(p + 1);
        }
        const std::size_t fit = last_fitting(index, at, after_spaces, room);
        return fit > 0 ? after_spaces[fit - 1] : at;
    }

    // The end of the most whole characters from `at` that fit in `room`; at
    // least one on an empty line.
    std::size_t fitting_characters_end(std::size_t index, std::size_t at, const std::vector<std::size_t>& ends,
                                       int room) {
        const std::size_t fit = last_fitting(index, at, ends, room);
        if (fit > 0) return ends[fit - 1];
        return line_.pieces.empty() ? ends.front() : at;
    }

    // How many of the ascending `ends` give a part from `at` that fits.
    std::size_t last_fitting(std::size_t index, std::size_t at, const std::vector<std::size_t>& ends, int room) {
        std::size_t low = 0, high = ends.size();  // ends[0, low) fit, ends[high, ...) do not
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (measure(index, at, ends[mid]) <= room) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }

    const rich_document& document_;
    const wsl::font_spec& base_;
    const int width_;
    rich_measurer& measurer_;
    rich_layout_cache& cache_;
    const std::size_t max_lines_;
    const rich_style* style_ = nullptr;
    rich_line line_;
    rich_layout layout_;
    bool more_after_ = false;
};

}  // namespace

void rich_layout_cache::prepare(const rich_document& document, const wsl::font_spec& base, int width) {
    if (document_ == &document && generation_ == document.generation() && base_ == base) {
        if (width != width_) paragraphs_.clear();
        width_ = width;
        return;
    }
    document_ = &document;
    generation_ = document.generation();
    base_ = base;
    width_ = width;
    runs_.clear();
    paragraphs_.clear();
}

int rich_layout_cache::width_of(std::size_t item, rich_measurer& measurer) {
    if (runs_.size() < document_->items().size()) runs_.resize(document_->items().size());
    const rich_item& run = document_->items()[item];
    run_entry& e = runs_[item];
    if (e.width < 0 || e.stamp != run.stamp) {
        e.width = measurer.text_width(run.style.font(base_), run.text);
        e.stamp = run.stamp;
    }
    return e.width;
}

const rich_layout_cache::paragraph* rich_layout_cache::find(std::size_t first, std::size_t last) const {
    const auto it = paragraphs_.find(first);
    if (it == paragraphs_.end() || it->second.last != last) return nullptr;
    // Appending may have changed the paragraph's last item (and only an
    // item that comes after every unchanged one).
    if (last > first && it->second.last_stamp != document_->items()[last - 1].stamp) return nullptr;
    return &it->second;
}

void rich_layout_cache::keep(std::size_t first, std::size_t last, std::vector<rich_line> lines) {
    paragraph& kept = paragraphs_[first];
    kept.last = last;
    kept.last_stamp = last > first ? document_->items()[last - 1].stamp : 0;
    kept.lines = std::move(lines);
}

namespace {

void add_lines(rich_layout& layout, const std::vector<rich_line>& lines) {
    for (const rich_line& line : lines) {
        layout.width = std::max(layout.width, line.width);
        layout.height += line.height();
        layout.lines.push_back(line);
    }
}

}  // namespace

rich_layout lay_out_rich_text(const rich_document& document, const wsl::font_spec& base, int width,
                              rich_measurer& measurer, rich_layout_cache& cache, std::size_t max_lines) {
    cache.prepare(document, base, width);
    const std::vector<rich_item>& items = document.items();
    if (max_lines != SIZE_MAX) {
        return line_taker(document, base, width, measurer, cache, max_lines).run(0, items.size(), true);
    }
    // A line break starts the next line at the left edge whatever came
    // before, so each paragraph (up to and with its break) is laid out on
    // its own and kept: appending lays out only the paragraphs it touched.
    rich_layout layout;
    std::size_t first = 0;
    while (first < items.size()) {
        std::size_t last = first;
        while (last < items.size() && items[last].kind != rich_item_kind::line_break) ++last;
        const std::size_t end = last < items.size() ? last + 1 : last;  // the break belongs to it
        const rich_layout_cache::paragraph* kept = cache.find(first, end);
        if (kept == nullptr) {
            rich_layout part = line_taker(document, base, width, measurer, cache, SIZE_MAX).run(first, end, false);
            cache.keep(first, end, std::move(part.lines));
            kept = cache.find(first, end);
        }
        add_lines(layout, kept->lines);
        first = end;
    }
    if (layout.lines.empty()) {
        add_lines(layout, line_taker(document, base, width, measurer, cache, SIZE_MAX).run(0, 0, true).lines);
    }
    return layout;
}

rich_layout lay_out_rich_text(const rich_document& document, const wsl::font_spec& base, int width,
                              rich_measurer& measurer, std::size_t max_lines) {
    rich_layout_cache cache;
    return lay_out_rich_text(document, base, width, measurer, cache, max_lines);
}

}  // namespace qor::ui
