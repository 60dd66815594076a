#pragma once
// The main window's file-transfer button: the person chooses a file or
// folder (send_file_dialog) and the file-transfer plugin is asked to send
// it ("send PATH"), or told why it cannot be. GUI thread.

#include "platform/wsl/types.h"

namespace qor {

class session_plugins;

void send_chosen_file(wsl::hwnd owner, session_plugins& plugins);

}  // namespace qor
