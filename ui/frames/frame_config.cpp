/*
 * Works out a frame_config from the caller's request and the window's measured sizes. It starts
 * from the current config, always takes the requested name and the measured border and caption,
 * and then applies the request's flags. resize is set only when a custom frame ends up with a
 * border or caption that differs from the measured ones.
 */
#include "ui/frames/frame_config.h"

namespace qor::ui {

configured_frame configure_frame(frame_config current, const frame_request& request,
                                 const frame_window_facts& facts) {
    configured_frame out{std::move(current), false};
    frame_config& c = out.config;
    c.frame_name = request.frame_name;
    c.border = facts.measured_border;
    c.caption = facts.measured_caption;
    // With no flags, the other settings are kept from `current` unchanged.
    if (request.flags == 0) return out;

    unsigned flags = request.flags;
    int border = request.border;
    int caption = request.caption;
    // Automatic mode captions only dialog frames. The frame is custom with a client edge, an
    // explicit border or caption, or a caption. Captioned defaults are border 7 and caption 21 (28
    // in all), while uncaptioned ones are border 6 and caption 0. A border of 5 with no caption
    // given yields a caption of 23.
    if (flags & frame_automatic) {
        c.captioned = facts.dialog_frame;
        c.custom_frame = facts.client_edge || border >= 0 || caption >= 0 || c.captioned;
        c.paint_client = false;
        if (c.custom_frame) {
            if (c.frame_name.empty() && !c.captioned) c.frame_name = "wnd-border";
            if (border == -1) border = c.captioned ? 7 : 6;
            if (caption == -1) caption = c.captioned ? 28 - border : 0;
            if (c.captioned) {
                c.paint_client = true;
                flags |= frame_shape;
            }
        }
    } else {
        // Explicit mode never captions, and an unnamed frame is called "default".
        c.paint_client = (flags & frame_paint_client) != 0;
        c.captioned = false;
        c.custom_frame = (flags & frame_custom) != 0;
        if (c.frame_name.empty()) c.frame_name = "default";
    }
    c.shape = (flags & frame_shape) != 0;
    // keep_region applies only to shaped frames.
    c.keep_region = c.shape && (flags & frame_keep_region) != 0;
    if (c.captioned || (flags & frame_white)) c.colour = white_frame_colour;

    // Without an explicit or defaulted border, nothing is resized. Example: measured 3 and 0 with
    // a requested border of 6 and caption -1 clamps the caption to 0, and the border difference
    // sets resize.
    if (c.custom_frame && border >= 0) {
        if (caption < 0) caption = 0;
        if (border != facts.measured_border || caption != facts.measured_caption) {
            c.border = border;
            c.caption = caption;
            out.resize = true;
        }
    }
    return out;
}

}  // namespace qor::ui
