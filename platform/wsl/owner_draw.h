#pragma once
// Owner-drawn controls: what a control sends its parent with WM_DRAWITEM
// (lParam: the address of a draw_item_struct, valid for the send).

#include <cstdint>

#include "platform/wsl/dc.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace wsl {

inline constexpr std::uint32_t ODT_BUTTON = 4;
inline constexpr std::uint32_t ODA_DRAWENTIRE = 0x1;
inline constexpr std::uint32_t ODA_SELECT = 0x2;
inline constexpr std::uint32_t ODA_FOCUS = 0x4;
inline constexpr std::uint32_t ODS_SELECTED = 0x1;
inline constexpr std::uint32_t ODS_DISABLED = 0x4;
inline constexpr std::uint32_t ODS_CHECKED = 0x8;
inline constexpr std::uint32_t ODS_FOCUS = 0x10;

struct draw_item_struct {
    std::uint32_t control_type = ODT_BUTTON;
    std::uint32_t control_id = 0;
    std::uint32_t item_action = ODA_DRAWENTIRE;
    std::uint32_t item_state = 0;
    hwnd item = 0;
    dc* context = nullptr;
    rect item_rect;
};

}  // namespace wsl
