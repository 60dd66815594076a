/*
 * Thin X11 helpers for windows made by SDL: each fetches the native display and window through
 * SDL_GetWindowWMInfo and gives up, or reports an error, when SDL is not running on X11. They set
 * window shapes with the SHAPE extension, raise windows, save and restore the input focus, select
 * XInput2 touch events and read pointer data from raw X events. log_x11_errors installs a
 * process-wide handler that logs Xlib errors instead of ending the program.
 */
#include "platform/wsl/x11_native.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <vector>

#include "core/format.h"
#include "core/log.h"

namespace wsl::detail {
namespace {

int log_x11_error(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    char resource[32] = {};
    // The resource ID is formatted in hex by hand before it goes into the log text.
    std::snprintf(resource, sizeof resource, "0x%lx", event->resourceid);
    mirn::log({"wsl"}, (mirn::format("X error ignored: %1% (request %2%.%3%, resource %4%)") % text %
                        int(event->request_code) % int(event->minor_code) % resource).str());
    // Xlib ignores the handler's return value; returning means the error is only logged.
    return 0;
}

}  // namespace

void log_x11_errors() { XSetErrorHandler(&log_x11_error); }

bool apply_x11_shape(SDL_Window* window, const std::optional<region>& shape, std::string& error) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // SDL_VERSION must fill info.version before the query, or SDL rejects the call.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        error = std::string("window shapes need an X11 window: ") + SDL_GetError();
        return false;
    }
    Display* display = info.info.x11.display;
    const Window target = info.info.x11.window;
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base)) {
        error = "the X server has no SHAPE extension";
        return false;
    }
    if (!shape) {
        // A None mask with ShapeSet removes any bounding shape, giving the window back its plain
        // rectangle.
        XShapeCombineMask(display, target, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> rects;
        rects.reserve(shape->rects().size());
        for (const rect& r : shape->rects()) {
            // XRectangle holds 16-bit fields, so each region rectangle is narrowed to short and
            // unsigned short.
            rects.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                             static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
        }
        // ShapeSet replaces the whole bounding shape; Unsorted tells the server to make no
        // assumption about rectangle order.
        XShapeCombineRectangles(display, target, ShapeBounding, 0, 0, rects.data(),
                                static_cast<int>(rects.size()), ShapeSet, Unsorted);
    }
    // Flushed so the request reaches the server now instead of waiting in Xlib's output buffer.
    XFlush(display);
    return true;
}

bool x11_raise_without_focus(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // XRaiseWindow only restacks; it does not request input focus.
    XRaiseWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
    return true;
}

std::optional<x11_focus> x11_input_focus(SDL_Window* any) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(any, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Window window = 0;
    int revert_to = 0;
    // The current focus window and its revert-to mode are returned together so
    // x11_restore_input_focus can set both back.
    XGetInputFocus(info.info.x11.display, &window, &revert_to);
    return x11_focus{window, revert_to};
}

void x11_restore_input_focus(SDL_Window* any, const x11_focus& focus) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(any, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Window now = 0;
    int revert_to = 0;
    XGetInputFocus(info.info.x11.display, &now, &revert_to);
    // Nothing is sent when the focus is already on the saved window.
    if (now == focus.window) return;
    XSetInputFocus(info.info.x11.display, focus.window, focus.revert_to, CurrentTime);
    XFlush(info.info.x11.display);
}

void x11_deliver_core_motion(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    int opcode = 0, event_base = 0, error_base = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base)) return;
    // The mask buffer is sized for every XInput2 event type and zeroed, so only the three touch
    // bits end up set.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_TouchBegin);
    XISetMask(bits, XI_TouchUpdate);
    XISetMask(bits, XI_TouchEnd);
    // XIAllMasterDevices selects touch events from every master device on this window.
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, info.info.x11.window, &mask, 1);
    XFlush(display);
}

std::optional<point> x11_pointer_position(const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& event = message->msg.x11.event;
    switch (event.type) {
        // Root coordinates are used for every event type, so the point is in screen space
        // regardless of which window received the event.
        case MotionNotify: return point{event.xmotion.x_root, event.xmotion.y_root};
        case ButtonPress:
        case ButtonRelease: return point{event.xbutton.x_root, event.xbutton.y_root};
        case EnterNotify:
        case LeaveNotify: return point{event.xcrossing.x_root, event.xcrossing.y_root};
        default: return std::nullopt;
    }
}

std::optional<bool> x11_motion_primary_down(const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& event = message->msg.x11.event;
    if (event.type != MotionNotify) return std::nullopt;
    // Button1Mask in the motion event's state tells whether the first button was held during the
    // motion; other event types give nullopt.
    return (event.xmotion.state & Button1Mask) != 0;
}

}  // namespace wsl::detail
