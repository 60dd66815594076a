/*
 * Runs one modal dialog per host. `run` registers the "#32770" class and its control classes,
 * `create` builds the frame and controls from a template in dialog units, and the modal loop hands
 * each message to `offer`. The class procedure finds the host through the window's user data,
 * which is set at WM_NCCREATE and cleared at WM_DESTROY. It passes messages to `dialog_proc`,
 * which lets the overridable hooks act before the defaults. `result_` carries the ending value
 * from `end` to `run`. Thread messages of any loop are sent to the main host that `set_main_host`
 * names.
 */
#include "ui/dialogs/dialog_host.h"

#include "core/format.h"
#include "core/log.h"
#include "platform/wsl/wsl.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/widgets/button_control.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/edit_control.h"
#include "ui/widgets/static_control.h"

namespace qor::ui {
namespace {

// Set by `set_main_host` and cleared by that host's destructor, so a destroyed main host is not
// reached through here.
dialog_host* g_main_host = nullptr;  // GUI thread only
const mirn::log_category category{"dialog"};

// Gives null until WM_NCCREATE has stored the host, and again after WM_DESTROY has reset the user
// data to 0.
dialog_host* host_of(wsl::hwnd window) {
    return reinterpret_cast<dialog_host*>(wsl::get_window_long(window, wsl::GWLP_USERDATA));
}

}  // namespace

// The class procedure reaches the host through the window's user data, set
// from the creation parameter as early as WM_NCCREATE.
struct dialog_host_access {
    static wsl::lresult proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
        // Stores the host that `create` passed as create_param, so this message and every later
        // one reach `dialog_proc`. Messages before it fall back to the default procedure.
        if (message == wsl::WM_NCCREATE) {
            const auto* spec = reinterpret_cast<const wsl::create_struct*>(l);
            wsl::set_window_long(window, wsl::GWLP_USERDATA, static_cast<std::intptr_t>(spec->create_param));
        }
        dialog_host* host = host_of(window);
        if (host == nullptr) return wsl::def_window_proc(window, message, w, l);
        return host->dialog_proc(window, message, w, l);
    }
    static bool register_class() {
        // The controls dialogs are made of.
        if (!register_button_class() || !register_edit_class() || !register_static_class() ||
            !register_combo_box_class())
            return false;
        if (wsl::class_registered(dialog_class_name)) return true;
        // A failed registration still counts as success when the class turns out to be registered
        // after all.
        return wsl::register_class(dialog_class_name, &proc) || wsl::class_registered(dialog_class_name);
    }
};

dialog_host::~dialog_host() {
    if (g_main_host == this) g_main_host = nullptr;
}

void dialog_host::set_main_host(dialog_host* host) { g_main_host = host; }

// `result_` is what `run` returns. With no window, only the value is kept.
void dialog_host::end(wsl::lresult result) {
    result_ = result;
    if (window_ != 0) wsl::end_dialog(window_, result);
}

void dialog_host::on_command(wsl::wparam command) {
    // The command value itself becomes the result: IDOK gives 1 and IDCANCEL gives 2. Other
    // commands are ignored here.
    if (command == wsl::IDOK || command == wsl::IDCANCEL) end(static_cast<wsl::lresult>(command));
}

bool dialog_host::pre_translate(const wsl::msg& message) {
    // WM_CLOSE reaches `dialog_proc`, which ends the dialog with 2. Returning false lets
    // `handle_dialog_key` see the key as well, and it consumes it.
    if (message.message == wsl::WM_KEYDOWN && message.w == wsl::VK_ESCAPE && window_ != 0)
        wsl::post_message(window_, wsl::WM_CLOSE, 0, 0);
    return false;
}

bool dialog_host::offer(const wsl::msg& message) {
    last_message_ = message;
    // Messages with no window are thread messages. They go only to the main host, and only when a
    // different host runs this loop. Otherwise the host's own pre_translate and then the dialog
    // keys may consume the message; false lets the loop dispatch it.
    if (message.window == 0 && g_main_host != nullptr && g_main_host != this)
        return g_main_host->pre_translate(message);
    if (pre_translate(message)) return true;
    return handle_dialog_key(window_, message);
}

wsl::create_struct dialog_host::window_spec(const dialog_item& item, wsl::hwnd parent) const {
    wsl::create_struct spec;
    spec.class_name = item.class_name;
    spec.text = item.text;
    // Only controls get WS_CHILD; the frame, whose parent is 0, does not.
    spec.style = item.style | (parent != 0 ? wsl::WS_CHILD : 0);
    spec.ex_style = item.ex_style;
    spec.parent = parent;
    spec.id = item.id;
    // Example: with base units 8 x 16, bounds {10, 20, 110, 70} become {20, 40, 220, 140}, a 200 x
    // 100 pixel rectangle.
    const wsl::rect at = units_.to_pixels(item.bounds);
    spec.x = at.left;
    spec.y = at.top;
    spec.width = at.width();
    spec.height = at.height();
    return spec;
}

bool dialog_host::create(const dialog_template& layout) {
    // `units_` must be set before `window_spec`, because `window_spec` converts every bound with
    // it.
    units_ = dialog_units_for(layout.font_name, layout.font_points);
    // WS_VISIBLE is stripped so the frame stays hidden until on_init answers at WM_INITDIALOG.
    // WS_CHILD is stripped because the frame has no parent.
    dialog_item frame_item{dialog_class_name, layout.title, layout.style & ~(wsl::WS_VISIBLE | wsl::WS_CHILD),
                           layout.ex_style, 0, layout.bounds};
    wsl::create_struct frame = window_spec(frame_item, 0);
    // The host pointer travels through window creation to WM_NCCREATE, where `proc` stores it.
    frame.create_param = reinterpret_cast<wsl::lparam>(this);
    window_ = wsl::create_window(frame);
    if (window_ == 0) return false;
    // The template's size is the client area's: the frame grows by its edges.
    set_client_size(window_, frame.width, frame.height);
    for (const dialog_item& item : layout.items) {
        // A control that cannot be created is logged and skipped, and the dialog still runs
        // without it.
        if (wsl::create_window(window_spec(item, window_)) == 0) {
            mirn::log(category, (mirn::format("dialog control %1% of class \"%2%\" could not be created: %3%") %
                                 item.id % item.class_name % wsl::last_error()).str());
        }
    }
    return true;
}

wsl::lresult dialog_host::run(const dialog_template& layout) {
    result_ = 0;
    // A failed creation returns 2, the same value that WM_CLOSE and IDCANCEL give.
    if (!dialog_host_access::register_class() || !create(layout)) {
        mirn::log(category, (mirn::format("dialog \"%1%\" could not be created: %2%") % layout.title %
                             wsl::last_error()).str());
        window_ = 0;
        return 2;
    }
    // Sent rather than posted, so on_init has run, and the window may be shown and focused, before
    // the owner is disabled and the loop starts.
    wsl::send_message(window_, wsl::WM_INITDIALOG, 0, reinterpret_cast<wsl::lparam>(this));
    // The owner is disabled only when it was enabled, and is re-enabled only in that case. An
    // owner that was already disabled stays disabled.
    const bool disabled_owner = owner_ != 0 && wsl::is_window(owner_) && wsl::is_window_enabled(owner_);
    if (disabled_owner) wsl::enable_window(owner_, false);
    // Applies an end requested during WM_INITDIALOG again before the loop starts.
    if (result_ != 0) wsl::end_dialog(window_, result_);
    const wsl::modal_result ending =
        wsl::run_modal_loop(window_, [this](const wsl::msg& m) { return offer(m); });
    if (disabled_owner) wsl::enable_window(owner_, true);
    // Runs after the owner is enabled again, so activation can pass to the owner before the dialog
    // is destroyed.
    if (window_ != 0 && wsl::get_active_window() == window_ && owner_ != 0) wsl::set_active_window(owner_);
    // `window_` is already 0 if WM_DESTROY ran during the loop.
    if (window_ != 0) wsl::destroy_window(window_);
    window_ = 0;
    // A quit ending returns 0 whatever `result_` holds. Otherwise a result that was never set
    // counts as 2.
    if (ending.how == wsl::modal_result::ending::quit) return 0;
    return result_ != 0 ? result_ : 2;
}

wsl::lresult dialog_host::dialog_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                      wsl::lparam l) {
    switch (message) {
    case wsl::WM_INITDIALOG:
        window_ = window;
        // When on_init returns false, the window stays hidden and unfocused. The answer is 1
        // either way.
        if (on_init()) {
            wsl::show_window(window, wsl::SW_SHOW);
            wsl::set_active_window(window);
            focus_first_control(window);
        }
        return 1;
    case wsl::WM_DESTROY:
        // The user data is cleared first, so every message after this one goes from `proc` to the
        // default procedure.
        wsl::set_window_long(window, wsl::GWLP_USERDATA, 0);
        on_destroy();
        window_ = 0;
        return wsl::def_window_proc(window, message, w, l);
    default:
        break;
    }
    wsl::lresult answer = 0;
    // Overrides see every message except WM_INITDIALOG and WM_DESTROY before the defaults below,
    // and can replace those defaults by returning true.
    if (on_message(message, w, l, answer)) return answer;
    switch (message) {
    case wsl::WM_CLOSE:
        end(2);
        return 1;
    case wsl::WM_COMMAND:
        on_command(w);
        return 1;
    case wsl::WM_TIMER:
        on_timer(static_cast<std::uintptr_t>(w));
        return 1;
    default:
        return wsl::def_window_proc(window, message, w, l);
    }
}

}  // namespace qor::ui
