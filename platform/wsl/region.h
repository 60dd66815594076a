#pragma once
// A region: a set of pixels kept as a list of disjoint rectangles. Used for
// update regions, clipping and window shapes. Values, not shared objects.

#include <cstdint>
#include <vector>

#include "platform/wsl/rect.h"

namespace wsl {

class bitmap;

class region {
public:
    region() = default;
    explicit region(const rect& area);

    // Pixels of `picture` (in its own coordinates) whose colour, alpha
    // ignored, is not `key` (0x00BBGGRR); each row's runs become rectangles.
    static region from_key_colour(const bitmap& picture, std::uint32_t key);
    // Pixels of `picture` whose alpha is not 0 (a 1-bit mask or an alpha mask).
    static region from_mask(const bitmap& mask);
    // A region of rectangles the caller knows to be disjoint.
    static region from_disjoint(std::vector<rect> pieces);

    bool empty() const { return rects_.empty(); }
    const std::vector<rect>& rects() const { return rects_; }
    rect bounds() const;
    bool contains(point p) const;
    // Same pixels, whatever rectangles hold them.
    bool same_pixels(const region& other) const;
    long long area() const;

    region& unite(const region& other);
    region& unite(const rect& area) { return unite(region(area)); }
    region& intersect(const region& other);
    region& intersect(const rect& area) { return intersect(region(area)); }
    region& subtract(const region& other);
    region& subtract(const rect& area) { return subtract(region(area)); }
    region& offset(int dx, int dy);

private:
    // Merges rectangles of equal horizontal extent that touch vertically, and
    // neighbours in a row of equal height, to keep the list short.
    void coalesce();

    std::vector<rect> rects_;  // disjoint, none empty
};

}  // namespace wsl
