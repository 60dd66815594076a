#pragma once
// The rules of skinned buttons, apart from any window: the kind a style
// gives, the five texts a window text gives, which state (and text) shows,
// and where an image sits.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wsl/rect.h"

namespace qor::ui {

enum class button_kind { group_box, radio_button, check_box, push_button };

button_kind button_kind_of(std::uint32_t style);
// Automatic radio buttons and automatic check boxes change their own check.
bool button_is_automatic(std::uint32_t style);

// The state indexes of the button aliases.
enum button_state_index : int { normal = 0, focus = 1, hover = 2, pressed = 3, disabled = 4 };

struct button_texts {
    std::string normal, hover, focus, pressed, disabled;
    const std::string& of(int state) const;
};

// The texts of a window text: the first '&' removed, split at the first ','
// (without one both parts are the whole text); push buttons prefix both
// parts with white bold markup. Normal, hover and disabled show the first
// part; focus and pressed the second.
button_texts button_texts_of(std::string_view text, bool push);

// The state that shows: pressed (or checked), then hover, then focus, then
// disabled, then normal.
int button_state_of(bool focused, bool pressed_or_checked, bool hovering, bool disabled);

// The image's top-left corner inside a button: centred, one pixel further
// right (down) when it is narrower (lower) than the button.
wsl::point centred_image(wsl::size button, wsl::size image);

}  // namespace qor::ui
