/*
 * Lets the person pick a path, starting from the home folder, and passes "send PATH" to the
 * file-transfer plugin's button action.
 */
#include "app/file_transfer_button.h"

#include "app/send_file_dialog.h"
#include "app/session_plugins.h"
#include "plugins/host/plugin_protocol.h"

namespace qor {

void send_chosen_file(wsl::hwnd owner, session_plugins& plugins) {
    send_file_dialog dialog(owner, "~/");
    const std::optional<std::string> path = dialog.choose();
    // A cancelled choice sends nothing to the plugin.
    if (!path) return;
    plugins.button_action("file_transfer", plugin_protocol::file_transfer_button, "send " + *path);
}

}  // namespace qor
