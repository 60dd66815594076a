#pragma once
// The main window's logo: a BMP file, scaled to fit a box of 53 x 49 dialog
// units (enlarged as well as shrunk), shown in the logo control centred in
// its area at (103, 1), 67 x 57 dialog units. GUI thread.

#include <functional>
#include <string>

#include "platform/wsl/types.h"

namespace qor {

using logo_log = std::function<void(const std::string&)>;

// Whether `value` is a web address (a scheme other than "file"): such a logo
// is downloaded first (logo_download.h) and then loaded from its file.
bool is_web_logo(const std::string& value);

// Logs "loading logo " + value. A web address is not loaded here: that is
// logged and the logo stays. Otherwise the file
// (a relative name against the current folder, else the program's folder)
// is loaded; "failed to find file" and "failed to load logo" are logged and
// the old logo stays. True when the logo changed.
bool load_logo(wsl::hwnd window, const std::string& value, const std::string& program_folder,
               const logo_log& log);

}  // namespace qor
