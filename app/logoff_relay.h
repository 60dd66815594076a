#pragma once
// Turns an outside request to end the program (SIGTERM, SIGHUP, the exit
// watcher) into WM_ENDSESSION for the main dialog's window. Any thread may
// ask. A request that comes before the window exists is kept and posted as
// soon as the window is set, so an early request is not lost.

#include <mutex>

#include "platform/wsl/types.h"

namespace qor {

class logoff_relay {
public:
    // The main dialog's window; 0 when it has gone.
    void set_window(wsl::hwnd window);
    void request();
    bool pending() const;

private:
    mutable std::mutex lock_;  // guards the fields below
    wsl::hwnd window_ = 0;
    bool pending_ = false;
};

// The relay of the process's main dialog.
logoff_relay& main_dialog_logoff();

}  // namespace qor
