#pragma once
// Cutting a window's shape out of its picture: pixels of the key colour
// (the picture's top-left pixel) are removed from the region, row by row.

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"

namespace qor::ui {

// The inset a shaped frame scans with: 10 pixels inside the window's edges,
// or the whole picture when it is less than 20 pixels wide or high.
wsl::rect shape_inset(int width, int height);

// Removes every run of key-coloured pixels of the scanned rows from
// `shape`. Without an inset every row is scanned. With one, only the rows
// down to and including inset.top and those from inset.bottom on; a run
// that reaches inset.left continues from inset.right, the pixels between
// removed with it.
void region_from_picture(wsl::region& shape, const wsl::bitmap& picture,
                         const wsl::rect* inset);
// The same with a key colour of the caller's.
void region_from_picture(wsl::region& shape, const wsl::bitmap& picture, const wsl::rect* inset,
                         wsl::colour key);

}  // namespace qor::ui
