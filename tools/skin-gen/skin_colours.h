#pragma once
// The colours of our default skin, as 0xRRGGBB. The generator draws with
// them and the tests classify drawn pixels by them.
//
//   key            FF00FF  magenta: the window shape's key colour (outside
//                          the rounded corners of every frame)
//   frame states   nca- state 0 (dialogs) slate 2F4F7F, 1 (desk) teal
//                  1F6F6F, 2 (client) indigo 4B3F8F; the border is the same
//                  hue darker, the client area E8EEF4
//   buttons        state 0 normal 3A6EA5 blue, 1 focus 2F8F5F green,
//                  2 hover 4FA3E0 light blue, 3 pressed 1F3F6F navy,
//                  4 disabled 9A9A9A grey
//   title buttons  texture "20": cell 0 normal white at 25% alpha, 1 hot
//                  E08030 orange, 2 hot and pressed A03020 dark red;
//                  glyphs (cells 3-7) white
//   lamp           grey 808080 (not connected), amber E0A020 (connecting),
//                  green 30C050 (connected), blue 3080E0 (plugin view)
//   tooltip        FFFFE1 pale yellow, border 7F7F5F
//   edit border    7A8A9A outline, D0D8E0 band, white inside
//   scroll bar     track DDE3EA, arrows 5A7090 (pressed 2F4F7F), thumb
//                  8FA5C0 (pressed 5A7090)

#include <cstdint>

namespace skin_colours {

inline constexpr std::uint32_t key = 0xFF00FF;
inline constexpr std::uint32_t frame_states[3] = {0x2F4F7F, 0x1F6F6F, 0x4B3F8F};
inline constexpr std::uint32_t client_area = 0xE8EEF4;
inline constexpr std::uint32_t button_states[5] = {0x3A6EA5, 0x2F8F5F, 0x4FA3E0, 0x1F3F6F, 0x9A9A9A};
inline constexpr std::uint32_t title_hot = 0xE08030;
inline constexpr std::uint32_t title_pressed = 0xA03020;
inline constexpr std::uint32_t glyph = 0xFFFFFF;
inline constexpr std::uint32_t lamps[4] = {0x808080, 0xE0A020, 0x30C050, 0x3080E0};
inline constexpr std::uint32_t tooltip = 0xFFFFE1;
inline constexpr std::uint32_t tooltip_border = 0x7F7F5F;
inline constexpr std::uint32_t edit_outline = 0x7A8A9A;
inline constexpr std::uint32_t edit_band = 0xD0D8E0;
inline constexpr std::uint32_t scroll_track = 0xDDE3EA;
inline constexpr std::uint32_t scroll_arrow = 0x5A7090;
inline constexpr std::uint32_t scroll_arrow_pressed = 0x2F4F7F;
inline constexpr std::uint32_t scroll_thumb = 0x8FA5C0;
inline constexpr std::uint32_t scroll_thumb_pressed = 0x5A7090;
inline constexpr std::uint32_t logo = 0x2F6FBF;
inline constexpr std::uint32_t logo_spark = 0xF0B030;

}  // namespace skin_colours
