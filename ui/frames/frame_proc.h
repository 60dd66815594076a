#pragma once
// The window procedure of skinned windows and the caption handling of
// captioned ones.

#include <cstdint>
#include <optional>

#include "platform/wsl/types.h"
#include "ui/frames/skin_frame.h"

namespace qor::ui {

wsl::lresult skin_frame_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l);

// The caption handling of a captioned window; none for messages it leaves
// to the rest of the procedure.
std::optional<wsl::lresult> caption_message(skin_frame& frame, std::uint32_t message,
                                            wsl::wparam w, wsl::lparam l);

// The hit test of a captioned window, showing the tooltip of a title
// button that the point newly lies on and hiding it elsewhere.
int caption_hit_test(skin_frame& frame, wsl::point screen);

}  // namespace qor::ui
