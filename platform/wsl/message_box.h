#pragma once
// The platform's message box, shown by the installed backend.

#include <cstdint>
#include <string>

#include "platform/wsl/types.h"

namespace wsl {

// Shows a modal message box with MB_ flags and returns the answer (IDOK,
// IDYES ...), 0 when it could not be shown. Without a display it returns the
// default button's answer and logs the box.
int message_box(hwnd owner, const std::string& text, const std::string& caption,
                std::uint32_t type);

}  // namespace wsl
