#pragma once
// The per-thread hook that skins dialogs: every window of class "#32770"
// the thread creates is skinned with skin_dialog once it and its controls
// exist.

namespace qor::ui {

// Installs the hook for the calling thread (once; the hook that was there
// runs first). Removing puts that one back.
void install_dialog_hook();
void remove_dialog_hook();

// The hook for the calling thread while it lives, unless the thread has
// one already (which then stays): for dialogs of threads other than the
// GUI thread, such as error boxes of network threads.
class thread_dialog_hook {
public:
    thread_dialog_hook();
    ~thread_dialog_hook();
    thread_dialog_hook(const thread_dialog_hook&) = delete;
    thread_dialog_hook& operator=(const thread_dialog_hook&) = delete;

private:
    bool installed_ = false;
};

}  // namespace qor::ui
