/*
 * Cuts a shaped window's outline from its picture by scanning rows for runs of the key colour and
 * subtracting them, as one region of disjoint rectangles, from the window's region.
 */
#include "ui/frames/frame_shape.h"

#include <vector>

namespace qor::ui {

wsl::rect shape_inset(int width, int height) {
    if (width < 20 || height < 20) return {0, 0, width, height};
    return {10, 10, width - 10, height - 10};
}

void region_from_picture(wsl::region& shape, const wsl::bitmap& picture, const wsl::rect* inset) {
    if (picture.empty()) return;
    region_from_picture(shape, picture, inset, picture.colour_at(0, 0));
}

void region_from_picture(wsl::region& shape, const wsl::bitmap& picture, const wsl::rect* inset,
                         wsl::colour key) {
    if (picture.empty()) return;
    std::vector<wsl::rect> runs;
    for (int y = 0; y < picture.height(); ++y) {
        // Rows strictly between inset.top and inset.bottom are skipped: a 100 by 80 picture has
        // inset 10,10,90,70 and scans rows 0 to 10 and 70 to 79.
        if (inset && y > inset->top && y < inset->bottom) continue;
        int start = -1;
        for (int x = 0; x < picture.width(); ++x) {
            // Only an open run jumps the middle, so a run starting left of inset.left also removes
            // columns inset.left to inset.right - 1.
            if (inset && start >= 0 && x == inset->left && inset->right > x) {
                x = inset->right;  // the run goes on over the middle of the row
                if (x >= picture.width()) break;
            }
            const bool is_key = picture.colour_at(x, y) == key;
            if (is_key && start < 0) start = x;
            if (!is_key && start >= 0) {
                runs.push_back({start, y, x, y + 1});
                start = -1;
            }
        }
        if (start >= 0) runs.push_back({start, y, picture.width(), y + 1});
    }
    if (!runs.empty()) shape.subtract(wsl::region::from_disjoint(std::move(runs)));
}

}  // namespace qor::ui
