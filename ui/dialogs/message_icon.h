#pragma once
// The icon of a message box: which one the MB_ICON bits of its type ask
// for, and its picture, drawn with cairo at any size on a transparent
// background.

#include <cstdint>

#include "platform/wsl/bitmap.h"

namespace qor::ui {

enum class message_icon { none, exclamation, information, question, error };

// The icon of `type` (MB_YESNO without icon bits asks a question).
message_icon message_icon_of(std::uint32_t type);

// A `size` x `size` picture: an amber triangle with "!", a blue disc with
// "i" or "?", a red disc with a white cross; empty for none.
wsl::bitmap draw_message_icon(message_icon icon, int size);

}  // namespace qor::ui
