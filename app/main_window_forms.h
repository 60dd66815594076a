#pragma once
// The forms of the main window: the normal form without a session (the
// controls down to the close button), the normal form of a connected
// session (the chat area below, down to the dock area), and the iconized
// form (the logo corner with the title buttons). Choosing a form is pure;
// applying it sizes the window, sets its title buttons and shows the
// controls that belong to it. GUI thread only.

#include <vector>

#include "app/start_actions.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor {

struct main_window_form {
    bool connected = false;
    bool iconized = false;
    bool chat_shown = false;  // connected, with a current peer, not iconized
};

// The form of the session's state: the chat area only in the normal form of
// a connected session with a peer that is not a legacy program.
main_window_form choose_main_window_form(bool connected, bool old_peer, bool iconized);

// The client area of `form` in pixels: the iconized form is 71 x 74 dialog
// units; the normal form reaches 1 pixel past the send button on the right,
// and down to the close button without the chat area or to the send button
// and the dock area with it, and 6 pixels more. `frame_border` is the frame's side
// border, which the right margin repeats.
wsl::size form_client_size(const main_window_form& form, int frame_border);

// Whether control `id` shows in `form` (connected controls only while
// connected, the chat input and send button only with the chat area, and
// in the iconized form only the logo).
bool control_shown_in_form(int id, const main_window_form& form);

// Whether a chat line that arrives brings the window back to its normal
// form: when it is minimised or iconized, unless the start actions of the
// "connect" event say "expand=manual".
bool chat_restores_window(const std::vector<main_action>& connect_actions, bool minimized, bool iconized);

// Gives the main window its forms. It remembers whether the logo is in its
// iconized place, as the logo's loader places it within its normal area.
class main_window_layout {
public:
    explicit main_window_layout(wsl::hwnd window) : window_(window) {}

    // Gives the window `form`: its title buttons (minimise and iconize only
    // with the chat area or iconized), its controls, the logo's place and
    // its size, keeping its top-left corner. The chat input gets the focus
    // when the chat area appears.
    void apply(const main_window_form& form);

private:
    wsl::hwnd window_;
    bool iconized_ = false;  // the form last applied was iconized
};

}  // namespace qor
