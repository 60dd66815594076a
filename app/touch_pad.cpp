/*
 * Builds and drives the touch pad window. create registers the window classes, makes a small
 * topmost popup, lays out twelve keys on a grid with key_bounds, hides F11 and F12, skins the
 * frame and sizes the client area to the grid. show moves the window beside the code field's
 * parent on its first showing only. on_message turns a key's WM_COMMAND into a digit through
 * touch_pad_digit, and type_digit appends that digit to the code field and sends the parent an
 * EN_CHANGE notification. WM_CLOSE only hides the window, and WM_DESTROY clears window_ so the
 * destructor does not destroy it again.
 */
#include "app/touch_pad.h"

#include <vector>

#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/frames/skin_frame.h"
#include "ui/widgets/button_control.h"
#include "ui/widgets/skin_button.h"

namespace qor {
namespace {

constexpr const char* touch_pad_class_name = "QORTouchPad";
constexpr int key_size = touch_pad_key_size;
constexpr int gap = touch_pad_key_gap;
constexpr wsl::colour pad_background = wsl::rgb(236, 236, 236);
constexpr int distance_from_main = 8;

// Three keys a row, "1" at the top left, "0" under "8".
wsl::rect key_bounds(int row, int column) {
    // Each key starts one gap in, plus one key-and-gap step per column or row; column 2 gives left
    // = 6 + 2 * 62 = 130 and right = 186.
    const int left = gap + column * (key_size + gap);
    const int top = gap + row * (key_size + gap);
    return {left, top, left + key_size, top + key_size};
}

// Digits 1 to 9 fill rows 0 to 2 by (digit - 1) / 3 and (digit - 1) % 3, so "5" lands at row 1,
// column 1 with id first_digit + 4; row 3 holds F11, 0 and F12.
std::vector<control_spec> touch_pad_controls() {
    std::vector<control_spec> keys;
    for (int digit = 1; digit <= 9; ++digit)
        keys.push_back({"Button", "<b><font size=200>" + std::to_string(digit), 0,
                        touch_pad_control::first_digit + digit - 1, key_bounds((digit - 1) / 3, (digit - 1) % 3)});
    keys.push_back({"Button", "<b><font size=200>0", 0, touch_pad_control::zero, key_bounds(3, 1)});
    keys.push_back({"Button", "F11", 0, touch_pad_control::f11, key_bounds(3, 0)});
    keys.push_back({"Button", "F12", 0, touch_pad_control::f12, key_bounds(3, 2)});
    return keys;
}

}  // namespace

// The nine digit ids are contiguous from first_digit, so 1042 gives '1' + 4 = '5'; zero is checked
// on its own, and F11, F12 or any other id give no digit.
std::optional<char> touch_pad_digit(int command) {
    if (command >= touch_pad_control::first_digit && command < touch_pad_control::first_digit + 9)
        return static_cast<char>('1' + (command - touch_pad_control::first_digit));
    if (command == touch_pad_control::zero) return '0';
    return std::nullopt;
}

touch_pad::touch_pad(wsl::hwnd code_field, std::function<void(const std::string&)> log)
    : code_field_(code_field), log_(std::move(log)) {}

// WM_DESTROY zeroes window_, and is_window also rejects a handle that is no longer valid, so a
// window that is already gone is not destroyed again.
touch_pad::~touch_pad() {
    if (window_ != 0 && wsl::is_window(window_)) wsl::destroy_window(window_);
}

bool touch_pad::create(std::string& error) {
    if (!register_object_window_class(touch_pad_class_name) || !ui::register_button_class()) {
        error = "the touch pad's window classes could not be registered: " + wsl::last_error();
        return false;
    }
    wsl::create_struct spec;
    spec.class_name = touch_pad_class_name;
    spec.text = "Touch Pad";
    spec.style = wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU;
    spec.ex_style = wsl::WS_EX_TOPMOST;
    // A size of its own first, so that the frame's part is known when the
    // client area is sized for the keys.
    spec.width = spec.height = key_size;
    window_ = create_object_window(spec, *this);
    if (window_ == 0) {
        error = "the touch pad window could not be created: " + wsl::last_error();
        return false;
    }
    // On failure the window already made stays in window_, and the destructor destroys it.
    if (!create_child_controls(window_, touch_pad_controls(), error)) return false;
    // F11 and F12 are created with the other keys but hidden at once, so only the digit keys are
    // visible.
    for (const int hidden : {touch_pad_control::f11, touch_pad_control::f12})
        wsl::show_window(wsl::get_dlg_item(window_, hidden), wsl::SW_HIDE);
    // The frame of the program's dialogs (its caption and close button);
    // the skinned frame draws the digit keys from the skin's "num-pad" button.
    ui::skin_dialog(window_);
    // This loop relies on the ids from first_digit to zero being contiguous (1038 to 1047), so all
    // ten digit keys get the num-pad frame and F11 and F12 do not.
    for (int id = touch_pad_control::first_digit; id <= touch_pad_control::zero; ++id)
        ui::set_button_frame(wsl::get_dlg_item(window_, id), "num-pad");
    // The client area is the bottom-right key plus one trailing gap: (186 + 6) by (248 + 6), which
    // is 192 by 254.
    const wsl::rect last = key_bounds(3, 2);
    ui::set_client_size(window_, last.right + gap, last.bottom + gap);
    return true;
}

void touch_pad::show() {
    // Before a successful create there is no window, so show does nothing.
    if (window_ == 0) return;
    // First beside the main window, later where it was left.
    wsl::rect main;
    // If the parent's rectangle cannot be read, the pad shows where it was created; placed_ still
    // becomes true, so it is never moved later.
    if (!placed_ && wsl::get_window_rect(wsl::get_parent(code_field_), main)) {
        wsl::rect pad;
        wsl::get_window_rect(window_, pad);
        // The pad keeps its own size, and its left edge goes 8 pixels right of the main window's
        // right edge, with the tops aligned.
        wsl::move_window(window_, main.right + distance_from_main, main.top, pad.width(), pad.height(), false);
    }
    placed_ = true;
    wsl::show_window(window_, wsl::SW_SHOW);
}

void touch_pad::hide() {
    if (window_ != 0) wsl::show_window(window_, wsl::SW_HIDE);
}

void touch_pad::type_digit(char digit) {
    // The digit is appended to whatever the field already holds; nothing here clears the field or
    // limits its length.
    const std::string code = wsl::get_window_text(code_field_) + digit;
    wsl::set_window_text(code_field_, code);
    // The field's owner hears of the change as when a person types it.
    if (const wsl::hwnd owner = wsl::get_parent(code_field_))
        wsl::send_message(owner, wsl::WM_COMMAND,
                          wsl::make_wparam(static_cast<std::uint16_t>(wsl::get_window_long(code_field_, wsl::GWLP_ID)),
                                           wsl::EN_CHANGE),
                          static_cast<wsl::lparam>(code_field_));
    // log_ may be empty, so it is tested before each call.
    if (log_) log_("touch pad: the code field holds \"" + code + "\"");
}

wsl::lresult touch_pad::on_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
    case wsl::WM_COMMAND:
        // Only the low word, the control id, picks the digit; commands that are not digits are
        // swallowed with a result of 0.
        if (const std::optional<char> digit = touch_pad_digit(wsl::low_word(w))) type_digit(*digit);
        return 0;
    // Closing hides the window instead of destroying it, so window_ and placed_ survive and the
    // next show keeps the last position.
    case wsl::WM_CLOSE:
        hide();
        return 0;
    // Returning 1 reports the background as erased; WM_PAINT fills it with the plain grey instead.
    case wsl::WM_ERASEBKGND:
        return 1;
    case wsl::WM_PAINT:
        return paint_plain_background(window, pad_background);
    case wsl::WM_DESTROY:
        // Only the pad's own window clears window_; after that, show, hide and the destructor all
        // see no window.
        if (window == window_) window_ = 0;
        return wsl::def_window_proc(window, message, w, l);
    default:
        return wsl::def_window_proc(window, message, w, l);
    }
}

}  // namespace qor
