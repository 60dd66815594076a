#pragma once
// Taking messages from the calling thread's queue and handing them to their
// windows.
//
// Each call first answers the messages other threads have sent, then looks,
// in this order, for a posted message (input included), the quit request,
// a window to paint (WM_PAINT) and a due timer; so WM_TIMER comes only when
// no posted message is waiting and nothing is to be painted.

#include <cstdint>

#include "platform/wsl/message_filter.h"
#include "platform/wsl/types.h"

namespace wsl {

// Waits for the next message that matches `filter`; false when it is WM_QUIT
// (whatever the filter), true for any other.
bool get_message(msg& out, const message_filter& filter = {});
// The next matching message if there is one, without waiting; with PM_REMOVE
// it is taken out of the queue, with PM_NOREMOVE it stays.
bool peek_message(msg& out, const message_filter& filter, std::uint32_t remove);
// Calls the procedure of the message's window (on the owner thread) and
// returns its answer; a thread message, a gone window or another thread's
// window answers 0.
lresult dispatch_message(const msg& message);
// For WM_KEYDOWN of the keys whose character does not depend on the keyboard
// layout (Backspace, Tab, Enter, Escape), posts the WM_CHAR for it and
// returns true. Printable characters come from the backend's text input as
// WM_CHAR directly.
bool translate_message(const msg& message);

}  // namespace wsl
