#include "platform/wsl/message_box.h"

#include "platform/wsl/backend.h"

namespace wsl {

int message_box(hwnd owner, const std::string& text, const std::string& caption,
                std::uint32_t type) {
    return current_backend()->message_box(owner, text, caption, type);
}

}  // namespace wsl
