/*
 * Paints "Static" controls and keeps the pictures of SS_BITMAP statics in a process-wide map keyed
 * by window. register_static_class hands the control-class layer the WM_SETTEXT hook, the painter
 * and a callback that drops a window's picture. set_static_image fills the map and paint reads it
 * back. Text statics draw their window text as markup in the dialog font, with the alignment taken
 * from the style's low bits. A change of text or picture is shown by repainting the parent's area
 * under the control.
 */
#include "ui/widgets/static_control.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/wsl/brush.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/skin_frame.h"
#include "ui/widgets/control_class.h"
#include "ui/widgets/markup_text.h"

namespace qor::ui {
namespace {

// Pictures of SS_BITMAP statics; each used by its window's thread.
class static_images {
public:
    // The shared pointer is copied out under the lock, so a picture that put replaces while paint
    // is still drawing it stays alive until that draw ends.
    std::shared_ptr<const wsl::bitmap> find(wsl::hwnd window) {
        std::lock_guard guard(mutex_);
        const auto found = images_.find(window);
        return found == images_.end() ? nullptr : found->second;
    }
    void put(wsl::hwnd window, std::shared_ptr<const wsl::bitmap> picture) {
        std::lock_guard guard(mutex_);
        images_[window] = std::move(picture);
    }
    void forget(wsl::hwnd window) {
        std::lock_guard guard(mutex_);
        images_.erase(window);
    }

private:
    std::mutex mutex_;
    std::map<wsl::hwnd, std::shared_ptr<const wsl::bitmap>> images_;  // guarded by mutex_
};

static_images& images() {
    // Created on first use and never destroyed, so the map still exists for windows destroyed
    // while the program exits.
    static auto* instance = new static_images;
    return *instance;
}

// Both class names go through class_key before they are compared, so a window of any other class
// gets no picture stored.
bool is_static(wsl::hwnd window) {
    return wsl::is_window(window) &&
           wsl::detail::class_key(wsl::get_class_name(window)) ==
               wsl::detail::class_key(static_class_name);
}

// On a skinned parent nothing: its picture, painted before its children,
// shows through. Elsewhere the parent's brush.
void paint_background(wsl::hwnd window, wsl::dc& context, const wsl::rect& area) {
    const wsl::hwnd parent = wsl::get_parent(window);
    // The parent is asked for its brush before the skinned check. It therefore still gets
    // WM_CTLCOLORSTATIC with this control's DC on a skinned frame, where the brush it returns goes
    // unused.
    const auto brush = parent ? static_cast<wsl::hbrush>(wsl::send_message(
                                    parent, wsl::WM_CTLCOLORSTATIC, wsl::dc_to_wparam(&context),
                                    static_cast<wsl::lparam>(window)))
                              : 0;
    if (find_skin_frame(parent) != nullptr) return;
    if (brush != 0) wsl::fill_rect(context, area, brush);
}

// A transparent control is repainted with what lies under it: the parent's
// area under it is painted again, and with it the controls there.
void repaint_with_parent(wsl::hwnd window) {
    const wsl::hwnd parent = wsl::get_parent(window);
    wsl::rect r;
    if (parent == 0 || !wsl::get_window_rect(window, r)) {
        wsl::invalidate_rect(window, nullptr, false);
        return;
    }
    // Both screen corners are mapped into the parent's client coordinates. A control at screen
    // (300,200)-(400,220), in a parent whose client origin is at screen (250,150), gives the area
    // (50,50)-(150,70).
    wsl::point top_left = r.top_left(), bottom_right{r.right, r.bottom};
    wsl::screen_to_client(parent, top_left);
    wsl::screen_to_client(parent, bottom_right);
    const wsl::rect area{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    // Erasing is requested so that the parent's background under the control is drawn again before
    // the control paints over it.
    wsl::invalidate_rect(parent, &area, true);
}

std::uint32_t text_format(std::uint32_t style) {
    // The low four style bits hold the static's type. Only SS_CENTER and SS_RIGHT change the
    // alignment, and every text breaks at words to fit the client width.
    switch (style & 0xF) {
    case wsl::SS_CENTER: return wsl::DT_CENTER | wsl::DT_WORDBREAK;
    case wsl::SS_RIGHT: return wsl::DT_RIGHT | wsl::DT_WORDBREAK;
    default: return wsl::DT_LEFT | wsl::DT_WORDBREAK;
    }
}

void paint(wsl::hwnd window, wsl::dc& context) {
    wsl::rect area;
    wsl::get_client_rect(window, area);
    context.select_font(wsl::dialog_font());
    paint_background(window, context, area);
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    // An SS_BITMAP static draws only its picture. Source and destination are both the picture's
    // bounds, so it is drawn unscaled at the client's top-left; without a stored picture only the
    // background is drawn.
    if ((style & 0xF) == wsl::SS_BITMAP) {
        // Blended, so that a picture's transparent parts show what lies under it.
        if (const auto picture = images().find(window)) context.alpha_blit(picture->bounds(), *picture, picture->bounds());
        return;
    }
    context.set_bk_mode(wsl::TRANSPARENT);
    paint_markup(context, wsl::get_window_text(window), area, text_format(style) | wsl::DT_NOPREFIX);
}

std::optional<wsl::lresult> handle(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                   wsl::lparam l) {
    if (message != wsl::WM_SETTEXT) return std::nullopt;
    // The default procedure stores the new text before the repaint is requested, so the repaint
    // shows it; its result is passed back unchanged.
    const wsl::lresult answer = wsl::def_window_proc(window, message, w, l);
    repaint_with_parent(window);
    return answer;
}

}  // namespace

bool register_static_class() {
    return register_control_class(
        static_class_name, {handle, paint, [](wsl::hwnd window) { images().forget(window); }});
}

bool set_static_image(wsl::hwnd window, wsl::bitmap picture) {
    if (!is_static(window)) return false;
    images().put(window, std::make_shared<const wsl::bitmap>(std::move(picture)));
    repaint_with_parent(window);
    return true;
}

// There is no class check here: any window without a stored picture gives {0, 0}.
wsl::size static_image_size(wsl::hwnd window) {
    const auto picture = images().find(window);
    return picture ? wsl::size{picture->width(), picture->height()} : wsl::size{};
}

}  // namespace qor::ui
