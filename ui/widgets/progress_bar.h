#pragma once
// The "msctls_progress32" window class: a bar that fills from the left as
// its position goes from the bottom of its range to the top. PBS_SMOOTH
// fills it evenly, otherwise it fills in blocks. A sunken border in the
// shadow colour, the window colour behind and the highlight colour for what
// is done, so that it reads alike on skinned and plain dialogs.
//
// PBM_SETRANGE (low and high word of lParam) and PBM_SETRANGE32 (wParam,
// lParam) answer the previous range as PBM_SETRANGE does; PBM_SETPOS and
// PBM_DELTAPOS answer the previous position; PBM_GETPOS; PBM_GETRANGE
// (wParam true: the bottom, false: the top). Positions are kept inside the
// range.

#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* progress_class_name = "msctls_progress32";

inline constexpr std::uint32_t PBS_SMOOTH = 0x01;

inline constexpr std::uint32_t PBM_SETRANGE = 0x0401;
inline constexpr std::uint32_t PBM_SETPOS = 0x0402;
inline constexpr std::uint32_t PBM_DELTAPOS = 0x0403;
inline constexpr std::uint32_t PBM_SETRANGE32 = 0x0406;
inline constexpr std::uint32_t PBM_GETRANGE = 0x0407;
inline constexpr std::uint32_t PBM_GETPOS = 0x0408;

// Registers the class once per process; false (with last_error) when it
// cannot be registered.
bool register_progress_class();

// The width in pixels of the done part of a bar `inner_width` wide: the
// share of the range that the position covers, blocks of `block` pixels
// whole when `block` is above 0.
int progress_fill_width(int inner_width, int bottom, int top, int position, int block);

}  // namespace qor::ui
