/*
 * Lists the viewable top-level windows of an X display with their titles and screen bounds,
 * opening and closing its own Xlib connection on each call, and picks the topmost one whose title
 * has a given prefix.
 */
#include "x_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace display_test {

std::vector<x_window> shown_windows(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) throw std::runtime_error("cannot open display " + display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<x_window> shown;
    // XQueryTree returns the root's children in stacking order, bottom first; if it fails, the
    // list comes back empty.
    if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Windows whose attributes cannot be read, or that are not viewable, are skipped.
            if (XGetWindowAttributes(connection, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            char* name = nullptr;
            std::string title;
            // A window without a name gets an empty title.
            if (XFetchName(connection, children[i], &name) != 0 && name != nullptr) {
                title = name;
                XFree(name);
            }
            // Right and bottom are x + width and y + height, border excluded: a 200 x 100 window
            // at 10,20 spans 10,20 to 210,120.
            shown.push_back({title, {attributes.x, attributes.y, attributes.x + attributes.width,
                                     attributes.y + attributes.height}});
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(connection);
    return shown;
}

std::optional<x_window> shown_window(const std::string& display, const std::string& prefix) {
    const std::vector<x_window> shown = shown_windows(display);
    // Walking backwards visits the topmost window first; an empty prefix matches the topmost shown
    // window.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (it->title.starts_with(prefix)) return *it;
    }
    return std::nullopt;
}

}  // namespace display_test
