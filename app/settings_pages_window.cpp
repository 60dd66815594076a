#include "app/settings_pages_window.h"

#include "core/format.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"

namespace qor {
namespace {

object_window* owner_of(wsl::hwnd window) {
    return reinterpret_cast<object_window*>(wsl::get_window_long(window, wsl::GWLP_USERDATA));
}

wsl::lresult object_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    if (message == wsl::WM_NCCREATE) {
        const auto* spec = reinterpret_cast<const wsl::create_struct*>(l);
        wsl::set_window_long(window, wsl::GWLP_USERDATA, static_cast<std::intptr_t>(spec->create_param));
    }
    object_window* owner = owner_of(window);
    if (message == wsl::WM_NCDESTROY) wsl::set_window_long(window, wsl::GWLP_USERDATA, 0);
    if (owner == nullptr || message == wsl::WM_NCDESTROY) return wsl::def_window_proc(window, message, w, l);
    return owner->on_message(window, message, w, l);
}

}  // namespace

bool register_object_window_class(const std::string& name) {
    if (wsl::class_registered(name)) return true;
    return wsl::register_class(name, &object_proc) || wsl::class_registered(name);
}

wsl::hwnd create_object_window(wsl::create_struct spec, object_window& owner) {
    spec.create_param = reinterpret_cast<wsl::lparam>(&owner);
    return wsl::create_window(spec);
}

wsl::lresult paint_plain_background(wsl::hwnd window, std::uint32_t colour) {
    wsl::paint_struct paint;
    if (wsl::dc* context = wsl::begin_paint(window, paint)) {
        wsl::rect area;
        wsl::get_client_rect(window, area);
        context->fill_rect(area, colour);
    }
    wsl::end_paint(window, paint);
    return 0;
}

bool create_child_controls(wsl::hwnd parent, const std::vector<control_spec>& controls, std::string& error) {
    bool all = true;
    for (const control_spec& control : controls) {
        wsl::create_struct spec;
        spec.class_name = control.class_name;
        spec.text = control.text;
        spec.style = control.style | wsl::WS_CHILD | wsl::WS_VISIBLE;
        spec.parent = parent;
        spec.id = control.id;
        spec.x = control.bounds.left;
        spec.y = control.bounds.top;
        spec.width = control.bounds.width();
        spec.height = control.bounds.height();
        if (wsl::create_window(spec) != 0) continue;
        if (!error.empty()) error += "; ";
        error += (mirn::format("control %1% of class \"%2%\" could not be created: %3%") % control.id %
                  control.class_name % wsl::last_error()).str();
        all = false;
    }
    return all;
}

}  // namespace qor
