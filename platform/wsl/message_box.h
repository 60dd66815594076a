#pragma once
// The platform's message box, shown by the installed backend.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/wsl/types.h"

namespace wsl {

// Shows a modal message box with MB_ flags and returns the answer (IDOK,
// IDYES ...), 0 when it could not be shown. Without a display it returns the
// default button's answer and logs the box.
int message_box(hwnd owner, const std::string& text, const std::string& caption,
                std::uint32_t type);

// The program's own message box dialog, which a backend with a display shows
// instead of asking the backend (the user-interface layer installs it; an
// empty one removes it). Without a display the backend answers as before.
using message_box_view =
    std::function<int(hwnd owner, const std::string& text, const std::string& caption, std::uint32_t type)>;
void set_message_box_view(message_box_view view);

}  // namespace wsl
