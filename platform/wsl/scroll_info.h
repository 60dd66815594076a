#pragma once
// The scroll information that SBM_SETSCROLLINFO and SBM_GETSCROLLINFO carry
// (a pointer to it in lParam). Positions are 32-bit: the 16-bit position in
// WM_VSCROLL's wParam overflows in a long text, so a control that scrolls
// reads the track position from here.

#include <cstdint>

namespace wsl {

inline constexpr std::uint32_t SIF_RANGE = 0x1;
inline constexpr std::uint32_t SIF_PAGE = 0x2;
inline constexpr std::uint32_t SIF_POS = 0x4;
inline constexpr std::uint32_t SIF_DISABLENOSCROLL = 0x8;
inline constexpr std::uint32_t SIF_TRACKPOS = 0x10;
inline constexpr std::uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct scroll_info {
    std::uint32_t mask = 0;  // SIF_ flags: which fields are set or asked for
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::uint32_t page = 0;
    std::int32_t pos = 0;
    std::int32_t track_pos = 0;
};

}  // namespace wsl
