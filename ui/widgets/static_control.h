#pragma once
// The "Static" window class: a text (with the control markup of
// markup_text.h, broken into lines to fit) or, with SS_BITMAP, a picture.
// Statics draw nothing behind themselves on a skinned parent, whose picture
// shows through; elsewhere the parent's WM_CTLCOLORSTATIC brush fills them.
// The rich-text statics of skinned windows take over "Static" controls
// through the frames' child skinners when they are installed.

#include "platform/wsl/bitmap.h"
#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* static_class_name = "Static";

// Registers the class once per process; false (with last_error) when it
// cannot be registered.
bool register_static_class();

// The picture of an SS_BITMAP static, drawn at its top-left corner; the
// previous one is freed. False for a window that is no static.
bool set_static_image(wsl::hwnd window, wsl::bitmap picture);
// The size of its picture, {0, 0} without one.
wsl::size static_image_size(wsl::hwnd window);

}  // namespace qor::ui
