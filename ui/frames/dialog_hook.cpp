#include "ui/frames/dialog_hook.h"

#include <memory>

#include "platform/wsl/activation_hook.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "ui/frames/skin_frame.h"

namespace qor::ui {
namespace {

// The hook each thread replaced, to call first and to put back.
thread_local std::unique_ptr<wsl::activation_hook> t_previous_hook;

}  // namespace

void install_dialog_hook() {
    if (t_previous_hook) return;
    auto previous = std::make_unique<wsl::activation_hook>();
    // The hook runs right after WM_CREATE, before a dialog's controls are
    // made: the frame is skinned now and its children again on
    // WM_INITDIALOG and when it is first shown (see skin_frame_proc).
    *previous = wsl::set_activation_hook([chain = previous.get()](wsl::hwnd window) {
        if (*chain) (*chain)(window);
        if (wsl::detail::class_key(wsl::get_class_name(window)) == "#32770") skin_dialog(window);
    });
    t_previous_hook = std::move(previous);
}

void remove_dialog_hook() {
    if (!t_previous_hook) return;
    wsl::set_activation_hook(std::move(*t_previous_hook));
    t_previous_hook.reset();
}

thread_dialog_hook::thread_dialog_hook() : installed_(!t_previous_hook) {
    if (installed_) install_dialog_hook();
}

thread_dialog_hook::~thread_dialog_hook() {
    if (installed_) remove_dialog_hook();
}

}  // namespace qor::ui
