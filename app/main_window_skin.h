#pragma once
// The main window's look: a captioned popup whose client area has the size
// of the normal form (176 x 239 dialog units), drawn from the skin in the
// folder of the program with the "not connected" view of its role, centred
// on the work area.

#include <functional>
#include <string>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor {

// The style the main window is created with: caption, system menu and a
// minimize box, no platform frame (the skin draws it).
std::uint32_t main_window_style();
// The client size of the normal form in pixels.
wsl::size main_window_client_size();

// Reads the skin and the background pattern from `folder`; false when the
// skin could not be read (logged; windows then show no skin).
bool load_program_skin(const std::string& folder, const std::function<void(const std::string&)>& log);

// Reads "skin_data.txt" from `folder`, skins the window as a captioned frame
// with the view of the role, sizes it so that its client area has the
// normal form's size, centres it and makes the tooltip; installs the dialog
// hook of the GUI thread. Problems are logged; the window then shows what
// the skin could draw.
void skin_main_window(wsl::hwnd window, bool client, const std::string& folder,
                      const std::function<void(const std::string&)>& log);
// Ends what skin_main_window started on the GUI thread (the tooltip and the
// hook); the window's own skin ends with it.
void end_main_window_skin();

}  // namespace qor
