#pragma once
// The display's usable area, the metrics of the default window frame and the
// system colours the default painting uses.

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"

namespace wsl {

// The display's usable area in screen coordinates, from the backend (the
// headless one has a fixed 1280 x 1024 screen).
rect get_work_area();
// SM_ metrics; 0 for an index we do not keep.
int get_system_metrics(int index);
// COLOR_ indexes; black for an unknown one.
colour get_sys_color(int index);

}  // namespace wsl
