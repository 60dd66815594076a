/*
 * Holds the pixels of every top-level window in a surface shared with all its children. surface_of
 * finds the top-level ancestor under the table's mutex and creates its surface on first use.
 * pixels() reallocates the bitmap when the requested size differs, carrying over the overlapping
 * old content.
 */
#include "platform/wsl/window_surface.h"

#include "platform/wsl/window_tree.h"

namespace wsl::detail {

bitmap& window_surface::pixels(int width, int height) {
    if (pixels_.width() == width && pixels_.height() == height) return pixels_;
    bitmap resized(width, height);
    // The copy is skipped when either bitmap is empty; otherwise the old pixels are laid at the
    // top-left, and whatever falls outside the new size is dropped.
    if (!resized.empty() && !pixels_.empty()) {
        cairo_t* cr = cairo_create(resized.surface());
        cairo_set_source_surface(cr, pixels_.surface(), 0, 0);
        // SOURCE replaces the destination instead of blending, so alpha is copied unchanged.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    pixels_ = std::move(resized);
    return pixels_;
}

std::shared_ptr<window_surface> surface_of(hwnd window) {
    return window_table::instance().with_all(
        [&](window_table::access table) -> std::shared_ptr<window_surface> {
            // A child resolves to its top-level window, so every window in one tree paints into
            // the same surface.
            window_record* top = table.find(top_level_of(table, window));
            if (top == nullptr) return nullptr;
            if (!top->surface) top->surface = std::make_shared<window_surface>();
            return top->surface;
        });
}

}  // namespace wsl::detail
