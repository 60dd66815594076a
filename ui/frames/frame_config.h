#pragma once
// The configure rules of a skinned frame: from the flags asked for and what
// the window is, whether the skin draws a caption, computes the frame,
// paints the client area and shapes the window, and how wide the frame is.

#include <cstdint>
#include <string>

namespace qor::ui {

// skin_window flags.
inline constexpr unsigned frame_custom = 0x01;
inline constexpr unsigned frame_paint_client = 0x02;
inline constexpr unsigned frame_shape = 0x04;
inline constexpr unsigned frame_automatic = 0x08;
inline constexpr unsigned frame_keep_region = 0x10;
inline constexpr unsigned frame_white = 0x20;

// -1: no colour; else an RGB colour (0xBBGGRR) in the low 24 bits, bit 24
// meaning opaque.
inline constexpr std::int32_t no_frame_colour = -1;
inline constexpr std::int32_t white_frame_colour = 0xFFFFFF;

struct frame_config {
    std::string frame_name;
    bool captioned = false;
    bool custom_frame = false;
    bool paint_client = false;
    bool shape = false;
    bool keep_region = false;
    std::int32_t colour = no_frame_colour;
    int border = 0;
    int caption = 0;
};

// What the window is, as the automatic rules look at it.
struct frame_window_facts {
    bool dialog_frame = false;  // WS_DLGFRAME or class "#32770"
    bool client_edge = false;   // WS_EX_CLIENTEDGE
    int measured_border = 0;    // client origin x minus window left
    int measured_caption = 0;   // client origin y minus window top minus border
};

struct frame_request {
    std::string frame_name;
    unsigned flags = frame_automatic;
    int border = -1;  // -1: the layer chooses
    int caption = -1;
};

struct configured_frame {
    frame_config config;
    // The window must be resized so that its client area keeps its size
    // with config.border and config.caption.
    bool resize = false;
};

// Applies a request to the current configuration (a new record starts with
// its colour set and everything else default).
configured_frame configure_frame(frame_config current, const frame_request& request,
                                 const frame_window_facts& facts);

}  // namespace qor::ui
