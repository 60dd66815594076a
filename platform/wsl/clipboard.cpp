/*
 * Forwards each clipboard call to the current backend, which chooses between the display and its
 * own copy.
 */
#include "platform/wsl/clipboard.h"

#include "platform/wsl/backend.h"

namespace wsl {

bool set_clipboard_text(const std::string& utf8) {
    return current_backend()->set_clipboard_text(utf8);
}

std::optional<std::string> get_clipboard_text() { return current_backend()->clipboard_text(); }

}  // namespace wsl
