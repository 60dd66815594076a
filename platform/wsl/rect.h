#pragma once
// Points, sizes and rectangles in whole pixels. A rectangle holds its left
// and top edges and excludes its right and bottom ones, so its width is
// right - left; it is empty when either extent is not positive.

#include <algorithm>

namespace wsl {

struct point {
    int x = 0;
    int y = 0;
    bool operator==(const point&) const = default;
};

struct size {
    int cx = 0;
    int cy = 0;
    bool operator==(const size&) const = default;
};

struct rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const rect&) const = default;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    point top_left() const { return {left, top}; }
    bool contains(point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    rect inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    // The common part; an empty result is normalised to {0,0,0,0}.
    rect intersect(const rect& other) const {
        const rect common{std::max(left, other.left), std::max(top, other.top),
                          std::min(right, other.right), std::min(bottom, other.bottom)};
        return common.empty() ? rect{} : common;
    }
    // The smallest rectangle holding both; empty rectangles add nothing.
    rect bounds_with(const rect& other) const {
        if (empty()) return other;
        if (other.empty()) return *this;
        return {std::min(left, other.left), std::min(top, other.top),
                std::max(right, other.right), std::max(bottom, other.bottom)};
    }
};

inline rect rect_of_size(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
}

}  // namespace wsl
