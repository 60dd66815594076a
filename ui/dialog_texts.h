#pragma once
// The markup of the dialogs that an installation may add ("sod_dialog" at
// start, "sos_dialog" before a session connects, "eos_dialog" when it ends),
// from "dialogs.ini": the one shipped beside the program, then the one in the
// current folder, whose texts win. Each lookup reads the files again, so an
// administrator's change applies at the next dialog.

#include <string>
#include <string_view>

namespace qor::ui {

inline constexpr const char* dialogs_file = "dialogs.ini";

// The text of `key` in the current language (English when missing), in
// UTF-8, with every "<br>" written as "\r\n"; "" when no file has it.
std::string markup_dialog_text(std::string_view key, const std::string& program_folder);

}  // namespace qor::ui
