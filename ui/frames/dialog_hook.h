#pragma once
// The per-thread hook that skins dialogs: every window of class "#32770"
// the thread creates is skinned with skin_dialog once it and its controls
// exist.

namespace qor::ui {

// Installs the hook for the calling thread (once; the hook that was there
// runs first). Removing puts that one back.
void install_dialog_hook();
void remove_dialog_hook();

}  // namespace qor::ui
