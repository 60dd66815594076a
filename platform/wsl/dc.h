#pragma once
// A device context: drawing into a window's surface or an off-screen bitmap
// through cairo. Coordinates are the context's own (the window's client or
// window area, or the bitmap), passed through the world transform; clipping
// regions are in the context's untransformed coordinates. The cairo_t is
// there for code that draws with cairo itself (the skin): it carries the
// transform and the clip.
//
// A context on a window holds its surface's lock while it lives; dropping it
// (release_dc, end_paint) tells the backend that pixels changed.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/font.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"
#include "platform/wsl/types.h"

namespace wsl {

namespace detail {
class window_surface;
}

// A world transform as the Parts give it: x' = x*m11 + y*m21 + dx,
// y' = x*m12 + y*m22 + dy.
struct xform {
    float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    bool operator==(const xform&) const = default;
};

class dc {
public:
    // Draws into `target`, which must outlive the context.
    explicit dc(bitmap& target);
    ~dc();
    dc(const dc&) = delete;
    dc& operator=(const dc&) = delete;

    // The cairo context with this context's transform and clip.
    cairo_t* cairo();

    // Text and line attributes.
    colour set_text_colour(colour c);
    colour text_colour() const { return state_.text; }
    colour set_bk_colour(colour c);
    int set_bk_mode(int mode);  // TRANSPARENT or OPAQUE; returns the old one
    void select_font(const font_spec& font) { state_.font = font; }
    const font_spec& font() const { return state_.font; }
    void set_pen(colour c, int width = 1);

    // Clipping, in context coordinates (not transformed).
    void intersect_clip_rect(const rect& r);
    void exclude_clip_rect(const rect& r);
    // Replaces the clip with `r` (intersected with what the context may draw
    // on); none removes it.
    void select_clip_region(const std::optional<region>& r);
    region clip_region() const;

    void set_world_transform(const xform& transform);
    xform world_transform() const { return state_.transform; }

    // Saves the attributes, clip and transform; restore_dc(-1) goes back to
    // the last save, a positive level to that save. False for a level that
    // is not saved.
    int save_dc();
    bool restore_dc(int level);

    // Filling and lines.
    void fill_rect(const rect& r, colour c);
    void fill_region(const region& r, colour c);
    void frame_rect(const rect& r, colour c);  // a one-pixel border inside r
    void move_to(point p);
    void line_to(point p);  // with the pen; the end point is not drawn, as a pixel grid line

    // Text: draw_text with DT_ formats; returns the height of the text, and
    // with DT_CALCRECT only measures it into `r`.
    int draw_text(std::string_view utf8, rect& r, std::uint32_t format);
    size text_extent(std::string_view utf8) const;

    // Blits of `source` pixels into `target` (context coordinates).
    // Plain: copies pixels, alpha included.
    void blit(const rect& target, const bitmap& source, point from);
    // Stretched to the target: HALFTONE filters, COLORONCOLOR picks pixels.
    void stretch_blit(const rect& target, const bitmap& source, const rect& from, int mode = HALFTONE);
    // The `from` part repeated over the target, starting at its top-left.
    void tile_blit(const rect& target, const bitmap& source, const rect& from);
    // Copies only the pixels whose mask pixel is set (alpha not 0); the mask
    // is read at `mask_from` with the same offsets as the source.
    void masked_blit(const rect& target, const bitmap& source, point from, const bitmap& mask,
                     point mask_from);
    // Blends per-pixel premultiplied alpha over what is there, scaled by
    // `constant_alpha`, stretching `from` to the target.
    void alpha_blit(const rect& target, const bitmap& source, const rect& from,
                    std::uint8_t constant_alpha = 255);

    // Context-internal: a context on a window surface (see paint.h).
    dc(std::shared_ptr<detail::window_surface> surface, hwnd top_level, point origin,
       region allowed);

private:
    struct state {
        colour text = 0;
        colour background = 0xFFFFFF;
        int bk_mode = OPAQUE;
        colour pen = 0;
        int pen_width = 1;
        font_spec font;
        xform transform;
        std::optional<region> clip;  // context coordinates; none: only `allowed_`
    };

    void start(cairo_surface_t* target);
    // Sets the cairo clip and matrix from the state.
    void apply();
    void set_source(colour c);
    // Paints `pattern` into the target rectangle (transformed), clipped to it.
    void paint_pattern(cairo_pattern_t* pattern, const rect& target, cairo_operator_t op,
                       double alpha = 1.0);

    std::shared_ptr<detail::window_surface> surface_;
    hwnd top_level_ = 0;
    std::unique_lock<std::recursive_mutex> surface_lock_;
    cairo_t* cr_ = nullptr;
    point origin_;    // the context's (0, 0) in surface pixels
    region allowed_;  // what the context may touch, in context coordinates
    point pen_at_;
    state state_;
    std::vector<state> saved_;
};

}  // namespace wsl
