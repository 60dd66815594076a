#pragma once
// The modal message loop of a dialog window and its end.
//
// The loop runs on the dialog's thread until end_dialog is called for the
// dialog, the dialog window goes, or WM_QUIT arrives (which it posts again,
// so the enclosing loop ends too). Every message, thread messages included,
// is first offered to the pre-translation; a message it consumes is neither
// translated nor dispatched.

#include <functional>

#include "platform/wsl/types.h"

namespace wsl {

// True when the message was consumed.
using pre_translate_fn = std::function<bool(const msg&)>;

struct modal_result {
    enum class ending { ended, destroyed, quit };
    ending how = ending::ended;
    lresult result = 0;  // the end_dialog result; 0 for the other endings
    int exit_code = 0;   // the WM_QUIT exit code, posted again
};

// Runs the loop for a dialog window of the calling thread; a window that does
// not exist or belongs to another thread ends it at once as `destroyed`, with
// last_error. An end_dialog called before the loop (while the dialog was
// being set up) ends it before the first message.
modal_result run_modal_loop(hwnd dialog, const pre_translate_fn& pre_translate);

// Ends the modal loop of `dialog` with `result` after the current message.
// The dialog window stays; its creator destroys it. Owner thread only; false
// with last_error otherwise.
bool end_dialog(hwnd dialog, lresult result);

}  // namespace wsl
