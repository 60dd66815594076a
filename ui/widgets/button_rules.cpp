/*
 * Style and window-text rules for skinned buttons as pure functions. They map a style to a kind,
 * derive the five state texts, pick the shown state and centre an image.
 */
#include "ui/widgets/button_rules.h"

#include "platform/wsl/constants.h"

namespace qor::ui {
namespace {

constexpr std::string_view push_prefix = "<b><font color=FFFFFF>";

}  // namespace

button_kind button_kind_of(std::uint32_t style) {
    switch (style & wsl::BS_TYPEMASK) {
    case wsl::BS_GROUPBOX: return button_kind::group_box;
    case wsl::BS_RADIOBUTTON:
    case wsl::BS_AUTORADIOBUTTON: return button_kind::radio_button;
    case wsl::BS_CHECKBOX:
    case wsl::BS_AUTOCHECKBOX:
    case wsl::BS_3STATE:
    case wsl::BS_AUTO3STATE: return button_kind::check_box;
    // Every other type, including owner-drawn and plain push styles, counts as a push button.
    default: return button_kind::push_button;
    }
}

bool button_is_automatic(std::uint32_t style) {
    const std::uint32_t type = style & wsl::BS_TYPEMASK;
    return type == wsl::BS_AUTORADIOBUTTON || type == wsl::BS_AUTOCHECKBOX ||
           type == wsl::BS_AUTO3STATE;
}

const std::string& button_texts::of(int state) const {
    switch (state) {
    case button_state_index::focus: return focus;
    case button_state_index::hover: return hover;
    case button_state_index::pressed: return pressed;
    case button_state_index::disabled: return disabled;
    // Any index outside the four named states reads as normal.
    default: return normal;
    }
}

button_texts button_texts_of(std::string_view text, bool push) {
    std::string plain(text);
    // Only the first '&' is removed. Example: "&Yes,&No" becomes "Yes,&No", which splits into
    // "Yes" and "&No".
    if (const std::size_t amp = plain.find('&'); amp != std::string::npos) plain.erase(amp, 1);
    const std::size_t comma = plain.find(',');
    std::string first = comma == std::string::npos ? plain : plain.substr(0, comma);
    std::string second = comma == std::string::npos ? plain : plain.substr(comma + 1);
    if (push) {
        first.insert(0, push_prefix);
        second.insert(0, push_prefix);
    }
    // Fields are in the order normal, hover, focus, pressed, disabled.
    return {first, first, second, second, first};
}

int button_state_of(bool focused, bool pressed_or_checked, bool hovering, bool disabled) {
    // The first true flag wins. Example: focused and hovering together give hover.
    if (pressed_or_checked) return button_state_index::pressed;
    if (hovering) return button_state_index::hover;
    if (focused) return button_state_index::focus;
    if (disabled) return button_state_index::disabled;
    return button_state_index::normal;
}

wsl::point centred_image(wsl::size button, wsl::size image) {
    // Integer halves truncate toward zero. Example: a button 20 wide and an image 15 wide give 2,
    // then 3 after the nudge; an image 25 wide gives -2 with no nudge.
    wsl::point at{(button.cx - image.cx) / 2, (button.cy - image.cy) / 2};
    if (image.cx < button.cx) ++at.x;
    if (image.cy < button.cy) ++at.y;
    return at;
}

}  // namespace qor::ui
