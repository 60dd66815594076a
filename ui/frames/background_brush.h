#pragma once
// The pattern brush behind static texts, buttons and read-only fields of
// skinned windows, made once at GUI start from the file "cli-bk.bmp" beside
// the program and kept until the end. Without the file there is no brush and
// controls get nothing behind them.

#include <string>

#include "platform/wsl/brush.h"

namespace qor::ui {

inline constexpr const char* background_brush_file = "cli-bk.bmp";

// Reads "cli-bk.bmp" from `folder` (ending in "/") and makes the brush,
// replacing any earlier one. A missing file leaves no brush and no error;
// a file that cannot be read or decoded gives the reason in `error`.
bool load_background_brush(const std::string& folder, std::string& error);
// The brush, 0 when there is none.
wsl::hbrush background_brush();
void free_background_brush();

}  // namespace qor::ui
