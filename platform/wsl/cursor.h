#pragma once
// The mouse cursor's shape. The default processing of WM_SETCURSOR picks it
// from the hit-test code (resize arrows on the frame's edges and corners,
// the class's cursor in the client area, an arrow elsewhere); the display
// backend shows it with the system's cursors.

#include <cstdint>

namespace wsl {

enum class cursor_shape : std::uint8_t {
    arrow,
    ibeam,
    wait,
    cross,
    hand,
    size_we,    // left and right edges
    size_ns,    // top and bottom edges
    size_nwse,  // top-left and bottom-right corners
    size_nesw,  // top-right and bottom-left corners
    size_all,
    no,
};

// The shape for a hit-test code; `client` is what the client area shows.
cursor_shape cursor_for_hit(int hit, cursor_shape client);

// Sets the shape (any thread); returns the previous one. The backend is told
// when it changes.
cursor_shape set_cursor(cursor_shape shape);
cursor_shape current_cursor();

}  // namespace wsl
