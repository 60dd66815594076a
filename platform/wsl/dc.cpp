/*
 * Implements the device context on top of cairo. Each context owns one cairo_t made by start.
 * Attributes, clip and transform live in a plain state struct, and apply rebuilds the cairo clip
 * and matrix from it before each drawing call, so changing state costs nothing until something is
 * drawn. save_dc and restore_dc copy that struct onto a stack. A window context holds the surface
 * lock from construction to destruction, when it flushes and tells the backend that the top-level
 * window's surface changed.
 */
#include "platform/wsl/dc.h"

#include <utility>

#include "platform/wsl/backend.h"
#include "platform/wsl/window_surface.h"

namespace wsl {

// A bitmap context has no window surface and an origin of (0, 0), so the destructor neither
// unlocks nor notifies the backend; it may draw anywhere within the bitmap's bounds.
dc::dc(bitmap& target) : allowed_(target.bounds()) { start(target.surface()); }

dc::dc(std::shared_ptr<detail::window_surface> surface, hwnd top_level, point origin,
       region allowed)
    : surface_(std::move(surface)),
      top_level_(top_level),
      surface_lock_(surface_->lock()),
      origin_(origin),
      allowed_(std::move(allowed)) {
    // surface_lock_ is initialised from surface_, which works because surface_ is declared before
    // it, so the pixels here are read with the lock already held.
    start(surface_->pixels().surface());
}

void dc::start(cairo_surface_t* target) {
    if (target == nullptr) {
        // Nothing to draw on (an empty window): draw into a 1x1 scratch
        // surface that no one sees, so every call stays safe.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr_ = cairo_create(scratch);
        // cairo_create keeps its own reference to the surface, so dropping ours leaves the scratch
        // surface alive as long as cr_.
        cairo_surface_destroy(scratch);
        // An empty allowed region makes apply clip everything away.
        allowed_ = region();
    } else {
        cr_ = cairo_create(target);
    }
    apply();
}

dc::~dc() {
    // Flushing first makes pending cairo writes reach the surface's memory before the lock is
    // released and the backend is told.
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_destroy(cr_);
    if (surface_) {
        // The lock is released before the backend hears of the change, so the notification runs
        // without it.
        surface_lock_.unlock();
        current_backend()->surface_changed(top_level_);
    }
}

cairo_t* dc::cairo() {
    // Each drawing call resets the clip and matrix, so this re-applies the state and drops
    // whatever an earlier call left on cr_.
    apply();
    return cr_;
}

void dc::apply() {
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    region visible = allowed_;
    if (state_.clip) visible.intersect(*state_.clip);
    for (const rect& r : visible.rects()) {
        // The clip is built under the identity matrix in surface pixels, so the world transform
        // never moves it; with origin (10, 20), an allowed rect (0, 0)-(5, 5) clips to surface
        // (10, 20)-(15, 25).
        cairo_rectangle(cr_, origin_.x + r.left, origin_.y + r.top, r.width(), r.height());
    }
    // With nothing visible, the zero-size rectangle makes the clip cover no pixels.
    if (visible.empty()) cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
    const xform& t = state_.transform;
    cairo_matrix_t matrix;
    // The origin is added after the linear part: a point (x, y) lands at (x*m11 + y*m21 + dx +
    // origin.x, x*m12 + y*m22 + dy + origin.y).
    cairo_matrix_init(&matrix, t.m11, t.m12, t.m21, t.m22, t.dx + origin_.x, t.dy + origin_.y);
    cairo_set_matrix(cr_, &matrix);
    // paint_pattern and masked_blit change the operator, so it is reset here for the next call.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void dc::set_source(colour c) {
    // Channels of 0 to 255 are scaled into cairo's 0 to 1; the source is always opaque.
    cairo_set_source_rgb(cr_, red_of(c) / 255.0, green_of(c) / 255.0, blue_of(c) / 255.0);
}

colour dc::set_text_colour(colour c) { return std::exchange(state_.text, c); }

colour dc::set_bk_colour(colour c) { return std::exchange(state_.background, c); }

int dc::set_bk_mode(int mode) { return std::exchange(state_.bk_mode, mode); }

void dc::set_pen(colour c, int width) {
    state_.pen = c;
    // Zero and negative widths draw one-pixel lines.
    state_.pen_width = width < 1 ? 1 : width;
}

region dc::clip_region() const {
    region visible = allowed_;
    if (state_.clip) visible.intersect(*state_.clip);
    return visible;
}

// Starting from the effective clip means state_.clip includes allowed_ afterwards;
// select_clip_region with none goes back to allowed_ alone.
void dc::intersect_clip_rect(const rect& r) {
    region clip = clip_region();
    clip.intersect(r);
    state_.clip = std::move(clip);
}

void dc::exclude_clip_rect(const rect& r) {
    region clip = clip_region();
    clip.subtract(r);
    state_.clip = std::move(clip);
}

// Stored as given; apply and clip_region intersect it with allowed_ when it is used.
void dc::select_clip_region(const std::optional<region>& r) { state_.clip = r; }

void dc::set_world_transform(const xform& transform) { state_.transform = transform; }

int dc::save_dc() {
    saved_.push_back(state_);
    // The returned level is the stack depth, so the first save is level 1.
    return static_cast<int>(saved_.size());
}

bool dc::restore_dc(int level) {
    // A negative level counts back from the top: with 3 saves, -1 becomes 3 + 1 - 1 = 3, the last
    // save.
    if (level < 0) level = static_cast<int>(saved_.size()) + 1 + level;
    if (level < 1 || level > static_cast<int>(saved_.size())) return false;
    state_ = saved_[static_cast<std::size_t>(level - 1)];
    // The restored save and every later one are dropped: restoring level 2 of 3 leaves one save.
    saved_.resize(static_cast<std::size_t>(level - 1));
    return true;
}

void dc::fill_rect(const rect& r, colour c) {
    if (r.empty()) return;
    apply();
    set_source(c);
    // The rectangle is in context coordinates and goes through the world transform set by apply.
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

void dc::fill_region(const region& area, colour c) {
    apply();
    set_source(c);
    for (const rect& r : area.rects()) cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

void dc::frame_rect(const rect& r, colour c) {
    if (r.empty()) return;
    region border(r);
    // Removing the rectangle shrunk by one pixel on each side leaves the border ring; a 10x10
    // rectangle gives 100 - 64 = 36 pixels.
    border.subtract(r.inflate(-1, -1));
    fill_region(border, c);
}

void dc::move_to(point p) { pen_at_ = p; }

void dc::line_to(point p) {
    apply();
    set_source(state_.pen);
    cairo_set_line_width(cr_, state_.pen_width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    // Through the pixel centres, so a one-pixel line covers whole pixels.
    const double half = state_.pen_width % 2 == 1 ? 0.5 : 0.0;
    cairo_move_to(cr_, pen_at_.x + half, pen_at_.y + half);
    cairo_line_to(cr_, p.x + half, p.y + half);
    cairo_stroke(cr_);
    // Moving the pen to the end lets consecutive line_to calls draw a connected polyline.
    pen_at_ = p;
}

void dc::paint_pattern(cairo_pattern_t* pattern, const rect& target, cairo_operator_t op,
                       double alpha) {
    apply();
    cairo_rectangle(cr_, target.left, target.top, target.width(), target.height());
    // This clip is added to the one apply set, so painting stays inside both the target and the
    // context's clip.
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    cairo_set_operator(cr_, op);
    // A plain paint for full opacity; smaller values fade the whole pattern.
    if (alpha >= 1.0) {
        cairo_paint(cr_);
    } else {
        cairo_paint_with_alpha(cr_, alpha);
    }
}

namespace {

// A pattern that maps `from` of `source` onto `target` (scaled).
cairo_pattern_t* mapped_pattern(const bitmap& source, const rect& from, const rect& target) {
    // The pattern matrix maps user space to source pixels as from.topleft + scale * (user -
    // target.topleft); with target x 100, width 20 and from x 0, width 10, user x 110 reads source
    // x 5.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source.surface());
    cairo_matrix_t matrix;
    // An empty target keeps a scale of 1 instead of dividing by zero.
    const double sx = target.width() > 0 ? static_cast<double>(from.width()) / target.width() : 1;
    const double sy = target.height() > 0 ? static_cast<double>(from.height()) / target.height() : 1;
    cairo_matrix_init_translate(&matrix, from.left, from.top);
    cairo_matrix_scale(&matrix, sx, sy);
    cairo_matrix_translate(&matrix, -target.left, -target.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    return pattern;
}

bool usable(const bitmap& source, const rect& target, const rect& from) {
    return !source.empty() && !target.empty() && !from.empty();
}

}  // namespace

void dc::blit(const rect& target, const bitmap& source, point from) {
    // The source rectangle has the target's size, so mapped_pattern scales by 1 and only shifts.
    const rect from_rect = rect_of_size(from.x, from.y, target.width(), target.height());
    if (!usable(source, target, from_rect)) return;
    cairo_pattern_t* pattern = mapped_pattern(source, from_rect, target);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // The SOURCE operator replaces target pixels, alpha included, instead of blending.
    paint_pattern(pattern, target, CAIRO_OPERATOR_SOURCE);
    cairo_pattern_destroy(pattern);
}

void dc::stretch_blit(const rect& target, const bitmap& source, const rect& from, int mode) {
    if (!usable(source, target, from)) return;
    // The source part alone, so filtering does not pull in its neighbours.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(
        source.surface(), from.left, from.top, from.width(), from.height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_matrix_t matrix;
    // usable already rejected an empty target, so these divisions have a non-zero divisor.
    cairo_matrix_init_scale(&matrix, static_cast<double>(from.width()) / target.width(),
                            static_cast<double>(from.height()) / target.height());
    cairo_matrix_translate(&matrix, -target.left, -target.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    // PAD repeats the part's edge pixels outward, so filtered samples at the border do not fade
    // toward transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Any mode other than HALFTONE picks nearest pixels.
    cairo_pattern_set_filter(pattern, mode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    paint_pattern(pattern, target, CAIRO_OPERATOR_SOURCE);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
}

void dc::tile_blit(const rect& target, const bitmap& source, const rect& from) {
    if (!usable(source, target, from)) return;
    cairo_surface_t* part = cairo_surface_create_for_rectangle(
        source.surface(), from.left, from.top, from.width(), from.height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_matrix_t matrix;
    // Only a shift, so the first tile starts at the target's top-left and REPEAT fills the rest.
    cairo_matrix_init_translate(&matrix, -target.left, -target.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    paint_pattern(pattern, target, CAIRO_OPERATOR_SOURCE);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
}

void dc::masked_blit(const rect& target, const bitmap& source, point from, const bitmap& mask,
                     point mask_from) {
    const rect from_rect = rect_of_size(from.x, from.y, target.width(), target.height());
    if (!usable(source, target, from_rect) || mask.empty()) return;
    cairo_pattern_t* pattern = mapped_pattern(source, from_rect, target);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // The mask is mapped onto the same target rectangle, so the mask and source are read at the
    // same offsets.
    cairo_pattern_t* mask_pattern = mapped_pattern(
        mask, rect_of_size(mask_from.x, mask_from.y, target.width(), target.height()), target);
    cairo_pattern_set_filter(mask_pattern, CAIRO_FILTER_NEAREST);
    // cairo_mask needs a separate path from paint_pattern, so the clip steps are repeated here.
    apply();
    cairo_rectangle(cr_, target.left, target.top, target.width(), target.height());
    cairo_clip(cr_);
    // A set mask pixel copies the source pixel; a clear one keeps the target.
    cairo_set_source(cr_, pattern);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_mask(cr_, mask_pattern);
    cairo_pattern_destroy(mask_pattern);
    cairo_pattern_destroy(pattern);
}

void dc::alpha_blit(const rect& target, const bitmap& source, const rect& from,
                    std::uint8_t constant_alpha) {
    if (!usable(source, target, from)) return;
    cairo_pattern_t* pattern = mapped_pattern(source, from, target);
    // Equal sizes copy pixels exactly; any scaling is filtered.
    cairo_pattern_set_filter(pattern, from.width() == target.width() && from.height() == target.height()
                                          ? CAIRO_FILTER_NEAREST
                                          : CAIRO_FILTER_GOOD);
    // A constant_alpha of 255 gives 1.0 and a plain paint; 128 paints at about 0.5.
    paint_pattern(pattern, target, CAIRO_OPERATOR_OVER, constant_alpha / 255.0);
    cairo_pattern_destroy(pattern);
}

}  // namespace wsl
