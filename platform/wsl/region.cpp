/*
 * Carries out the region's set operations on a list of disjoint, non-empty rectangles. Subtraction
 * splits each rectangle around each cut into at most four pieces. Union adds only the part of the
 * other region outside this one, so the list stays disjoint without an overlap test. Intersection
 * keeps every pairwise overlap. unite, intersect and subtract end in coalesce, which glues
 * neighbours back into larger rectangles. Regions from bitmaps are built row by row from runs of
 * selected pixels.
 */
#include "platform/wsl/region.h"

#include <algorithm>
#include <tuple>

#include "platform/wsl/bitmap.h"

namespace wsl {
namespace {

// The parts of `from` outside `cut`: at most four rectangles (a band above,
// a band below, and the pieces left and right between them).
void add_difference(const rect& from, const rect& cut, std::vector<rect>& out) {
    // Example: from {0,0,10,10} and cut {3,3,6,6} give top {0,0,10,3}, bottom {0,6,10,10}, left
    // {0,3,3,6} and right {6,3,10,6}. With cut {0,0,5,10} only the right piece {5,0,10,10} is not
    // empty.
    const rect common = from.intersect(cut);
    if (common.empty()) {
        out.push_back(from);
        return;
    }
    const rect pieces[] = {
        {from.left, from.top, from.right, common.top},
        {from.left, common.bottom, from.right, from.bottom},
        {from.left, common.top, common.left, common.bottom},
        {common.right, common.top, from.right, common.bottom},
    };
    for (const rect& piece : pieces) {
        if (!piece.empty()) out.push_back(piece);
    }
}

// Rectangles of one-pixel rows for each run of pixels that `keep` selects.
template <class Keep>
region from_runs(const bitmap& picture, Keep keep) {
    std::vector<rect> rows;
    for (int y = 0; y < picture.height(); ++y) {
        int x = 0;
        // Each pass skips unselected pixels, then takes one run. For example, pixels 2 to 4
        // selected in a row of width 8 give {2,y,5,y+1}. Runs never overlap, which is what
        // from_disjoint requires.
        while (x < picture.width()) {
            while (x < picture.width() && !keep(x, y)) ++x;
            const int start = x;
            while (x < picture.width() && keep(x, y)) ++x;
            if (x > start) rows.push_back({start, y, x, y + 1});
        }
    }
    return region::from_disjoint(std::move(rows));
}

}  // namespace

region::region(const rect& area) {
    if (!area.empty()) rects_.push_back(area);
}

region region::from_key_colour(const bitmap& picture, std::uint32_t key) {
    // The top byte of key is masked off before the comparison.
    return from_runs(picture, [&](int x, int y) { return picture.colour_at(x, y) != (key & 0xFFFFFF); });
}

region region::from_mask(const bitmap& mask) {
    return from_runs(mask, [&](int x, int y) { return mask.alpha_at(x, y) != 0; });
}

region region::from_disjoint(std::vector<rect> pieces) {
    region result;
    for (const rect& piece : pieces) {
        // Empty pieces are dropped to keep the rule that none is empty; whether the pieces overlap
        // is not tested.
        if (!piece.empty()) result.rects_.push_back(piece);
    }
    result.coalesce();
    return result;
}

rect region::bounds() const {
    rect all;
    // bounds_with skips empty rectangles, so an empty region gives {0,0,0,0}.
    for (const rect& r : rects_) all = all.bounds_with(r);
    return all;
}

bool region::contains(point p) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const rect& r) { return r.contains(p); });
}

long long region::area() const {
    long long total = 0;
    // Widened before the multiplication, so a large width times height does not overflow int.
    for (const rect& r : rects_) total += static_cast<long long>(r.width()) * r.height();
    return total;
}

bool region::same_pixels(const region& other) const {
    region left = *this;
    region right = other;
    // Pixels are compared through both differences because coalesce can split the same pixels into
    // different rectangle lists.
    return left.subtract(other).empty() && right.subtract(*this).empty();
}

region& region::unite(const region& other) {
    // What `other` adds is the part of it outside this region.
    region added = other;
    added.subtract(*this);
    // added is disjoint from this region, so appending it keeps the whole list disjoint.
    rects_.insert(rects_.end(), added.rects_.begin(), added.rects_.end());
    coalesce();
    return *this;
}

region& region::intersect(const region& other) {
    std::vector<rect> common;
    for (const rect& mine : rects_) {
        for (const rect& theirs : other.rects_) {
            // Both lists are disjoint, so the pairwise overlaps are disjoint too.
            const rect both = mine.intersect(theirs);
            if (!both.empty()) common.push_back(both);
        }
    }
    rects_ = std::move(common);
    coalesce();
    return *this;
}

region& region::subtract(const region& other) {
    for (const rect& cut : other.rects_) {
        std::vector<rect> left;
        // Each cut is applied to every current piece in turn, and the pieces from one cut replace
        // the list before the next cut.
        for (const rect& mine : rects_) add_difference(mine, cut, left);
        rects_ = std::move(left);
    }
    coalesce();
    return *this;
}

region& region::offset(int dx, int dy) {
    // Moving every rectangle by the same amount keeps them disjoint and merged, so coalesce is not
    // needed.
    for (rect& r : rects_) r = r.offset(dx, dy);
    return *this;
}

void region::coalesce() {
    bool merged = true;
    // Repeats until a whole pass merges nothing, because a row merge can make a column merge
    // possible. Example: {0,0,5,1}, {5,0,10,1} and {0,1,10,2} merge in the row step into
    // {0,0,10,1}, and the next pass stacks that onto {0,1,10,2}, giving {0,0,10,2}.
    while (merged) {
        merged = false;
        // Sorting by left, right, top puts rectangles of one column span next to each other in
        // top-to-bottom order.
        std::sort(rects_.begin(), rects_.end(), [](const rect& a, const rect& b) {
            return std::tie(a.left, a.right, a.top) < std::tie(b.left, b.right, b.top);
        });
        std::vector<rect> out;
        for (const rect& r : rects_) {
            if (!out.empty() && out.back().left == r.left && out.back().right == r.right &&
                out.back().bottom == r.top) {
                out.back().bottom = r.bottom;
                merged = true;
            } else {
                out.push_back(r);
            }
        }
        // Sorting by top, bottom, left puts rectangles of one row band next to each other in
        // left-to-right order.
        std::sort(out.begin(), out.end(), [](const rect& a, const rect& b) {
            return std::tie(a.top, a.bottom, a.left) < std::tie(b.top, b.bottom, b.left);
        });
        rects_.clear();
        for (const rect& r : out) {
            if (!rects_.empty() && rects_.back().top == r.top && rects_.back().bottom == r.bottom &&
                rects_.back().right == r.left) {
                rects_.back().right = r.right;
                merged = true;
            } else {
                rects_.push_back(r);
            }
        }
    }
}

}  // namespace wsl
