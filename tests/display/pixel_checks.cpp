/*
 * Sorts pixel colours into classes by channel thresholds, measures how much of a patch lies near
 * one colour, picks a patch's most common class, and finds boxes of ink split by clear columns.
 * Each function first clips its rectangle to the bitmap's bounds, so parts off the shot count for
 * nothing.
 */
#include "pixel_checks.h"

#include <cstdlib>
#include <map>

namespace display_test {

using wsl::blue_of;
using wsl::green_of;
using wsl::red_of;

// A channel is high at 160 or more and low below 96, and values from 96 to 159 are neither; "grey"
// needs all three in that band. For example, 0x808080 is grey, while 0xC0C040 (red and green high,
// blue low) matches no rule and is "other".
std::string colour_class(wsl::colour c) {
    const bool r = red_of(c) >= 160, g = green_of(c) >= 160, b = blue_of(c) >= 160;
    const bool r_low = red_of(c) < 96, g_low = green_of(c) < 96, b_low = blue_of(c) < 96;
    if (r && g && b) return "white";
    if (r_low && g_low && b_low) return "black";
    if (r && g_low && b_low) return "red";
    if (g && r_low && b_low) return "green";
    if (b && r_low && g_low) return "blue";
    if (!r && !g && !b && !r_low && !g_low && !b_low) return "grey";
    return "other";
}

double near_share(const wsl::bitmap& shot, const wsl::rect& patch, std::uint32_t rrggbb,
                  int tolerance) {
    const int r = static_cast<int>(rrggbb >> 16), g = static_cast<int>((rrggbb >> 8) & 0xFF),
              b = static_cast<int>(rrggbb & 0xFF);
    const wsl::rect inside = patch.intersect(shot.bounds());
    int near = 0, total = 0;
    for (int y = inside.top; y < inside.bottom; ++y) {
        for (int x = inside.left; x < inside.right; ++x) {
            const wsl::colour c = shot.colour_at(x, y);
            ++total;
            if (std::abs(red_of(c) - r) <= tolerance && std::abs(green_of(c) - g) <= tolerance &&
                std::abs(blue_of(c) - b) <= tolerance)
                ++near;
        }
    }
    // An empty or fully off-shot patch gives 0, never a division by zero.
    return total == 0 ? 0.0 : static_cast<double>(near) / total;
}

std::string patch_class(const wsl::bitmap& shot, const wsl::rect& patch, double* share) {
    std::map<std::string, int> counts;
    int total = 0;
    const wsl::rect inside = patch.intersect(shot.bounds());
    for (int y = inside.top; y < inside.bottom; ++y) {
        for (int x = inside.left; x < inside.right; ++x) {
            ++counts[colour_class(shot.colour_at(x, y))];
            ++total;
        }
    }
    std::string best = "none";
    int best_count = 0;
    // The map runs in name order and only a strictly larger count wins, so a tie goes to the name
    // that sorts first.
    for (const auto& [name, count] : counts) {
        if (count > best_count) {
            best = name;
            best_count = count;
        }
    }
    if (share) *share = total == 0 ? 0.0 : static_cast<double>(best_count) / total;
    return best;
}

std::vector<wsl::rect> ink_boxes(const wsl::bitmap& shot, const wsl::rect& area, wsl::colour background,
                                 int gap) {
    // Ink when the three channel differences add up to more than 192: grey 0x808080 on white
    // differs by 127 each, 381 in all, so it is ink.
    const auto is_ink = [&](int x, int y) {
        const wsl::colour c = shot.colour_at(x, y);
        return std::abs(red_of(c) - red_of(background)) + std::abs(green_of(c) - green_of(background)) +
                   std::abs(blue_of(c) - blue_of(background)) > 192;
    };
    const wsl::rect inside = area.intersect(shot.bounds());
    std::vector<wsl::rect> boxes;
    wsl::rect current;
    int clear_columns = 0;
    for (int x = inside.left; x < inside.right; ++x) {
        wsl::rect column;
        for (int y = inside.top; y < inside.bottom; ++y) {
            if (is_ink(x, y)) column = column.bounds_with({x, y, x + 1, y + 1});
        }
        if (column.empty()) {
            // A run of `gap` inkless columns closes the box; further clear columns push nothing,
            // since `current` is then empty.
            if (++clear_columns >= gap && !current.empty()) {
                boxes.push_back(current);
                current = {};
            }
            continue;
        }
        clear_columns = 0;
        current = current.bounds_with(column);
    }
    // The last box closes at the area's edge even without a trailing gap.
    if (!current.empty()) boxes.push_back(current);
    return boxes;
}

}  // namespace display_test
