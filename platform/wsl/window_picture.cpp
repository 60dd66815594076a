/*
 * Builds a bitmap of a window's last painted pixels and can save it as a PNG file. The window's
 * rectangle within its top-level window and its shape are read in one with_all step. Those pixels
 * are then copied out of the top-level surface while the surface's own lock is held. Finally,
 * every pixel outside the window's shape is cleared.
 */
#include "platform/wsl/window_picture.h"

#include <mutex>
#include <optional>

#include "platform/wsl/dc.h"
#include "platform/wsl/window_surface.h"
#include "platform/wsl/window_tree.h"

namespace wsl {

bitmap window_picture(hwnd window) {
    struct where {
        rect in_top;
        std::optional<region> shape;
    };
    const auto found = detail::window_table::instance().with_all(
        [&](detail::window_table::access table) -> std::optional<where> {
            const detail::window_record* record = table.find(window);
            if (record == nullptr) return std::nullopt;
            return where{detail::rect_in_top_level(table, window), record->shape};
        });
    const auto surface = detail::surface_of(window);
    // A missing window or a missing surface gives an empty bitmap.
    if (!found || !surface) return {};
    bitmap picture(found->in_top.width(), found->in_top.height());
    // A zero width or height makes the bitmap empty, and it is returned as it is.
    if (picture.empty()) return picture;
    {
        std::lock_guard guard(surface->lock());
        const bitmap& pixels = surface->pixels();
        // A surface with no pixels yet leaves the picture at its size but unpainted.
        if (pixels.empty()) return picture;
        dc context(picture);
        // The blit copies from the surface starting at the window's offset within its top-level
        // window, into the picture from its origin.
        context.blit(picture.bounds(), pixels, found->in_top.top_left());
    }
    if (found->shape) {
        // The region outside the shape is the picture's bounds minus the shape; each of its pixels
        // is set with set_pixel(x, y, 0, 0).
        region outside(picture.bounds());
        outside.subtract(*found->shape);
        for (const rect& r : outside.rects()) {
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) picture.set_pixel(x, y, 0, 0);
            }
        }
    }
    return picture;
}

bool save_window_png(hwnd window, const std::string& path, std::string& error) {
    const bitmap picture = window_picture(window);
    // An empty picture means that no window or surface was found or that the window has no size.
    if (picture.empty()) {
        error = "cannot save window " + std::to_string(window) + " as " + path +
                ": there is no such window or it has no size";
        return false;
    }
    return picture.save_png(path, error);
}

}  // namespace wsl
