#pragma once
// Brushes: what a control's background is filled with. A brush is a handle
// into a process-wide table (0: no brush), so a window procedure can answer
// it from a control-colour message as an lresult. Solid brushes fill with
// one colour; pattern brushes repeat a bitmap from the context's origin, so
// neighbouring fills line up. Any thread may use a brush; one that is
// deleted while another thread fills with it finishes that fill.

#include <cstdint>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace wsl {

using hbrush = std::uintptr_t;

// Stock brushes (never deleted).
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;

hbrush create_solid_brush(colour c);
// Takes the bitmap; 0 for an empty one.
hbrush create_pattern_brush(bitmap pattern);
hbrush get_stock_brush(int which);
// False for an unknown or stock brush.
bool delete_brush(hbrush brush);

// Fills `r` (context coordinates) with the brush; false (and nothing drawn)
// for an unknown brush.
bool fill_rect(dc& context, const rect& r, hbrush brush);

}  // namespace wsl
