#pragma once
// Judging screenshots by colour classes of small patches and by boxes of
// text ink, never by golden images.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"

namespace display_test {

// The class of a colour: "red", "green", "blue", "white", "black", "grey" or
// "other" (a mix), by which channels are high.
std::string colour_class(wsl::colour c);
// The class most pixels of `patch` have (of the bitmap's pixels), with the
// share it has; "none" for an empty patch.
std::string patch_class(const wsl::bitmap& shot, const wsl::rect& patch, double* share = nullptr);

// The share of the patch's pixels within `tolerance` of `rrggbb` (0xRRGGBB)
// in every channel: the class "near that colour"; 0 for an empty patch.
double near_share(const wsl::bitmap& shot, const wsl::rect& patch, std::uint32_t rrggbb,
                  int tolerance = 24);

// Boxes of ink (pixels far from `background`) in `area`, split where a run
// of at least `gap` clear columns separates them.
std::vector<wsl::rect> ink_boxes(const wsl::bitmap& shot, const wsl::rect& area, wsl::colour background,
                                 int gap = 4);

}  // namespace display_test
