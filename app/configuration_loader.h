#pragma once
// Reading the configuration at start and putting it into effect: the log
// file, the socket packet size, debug mode and the logo start action. The
// language list is returned for the language menu to activate.

#include <functional>
#include <string>

#include "app/app_log.h"
#include "app/configuration.h"
#include "app/start_actions.h"

namespace qor {

// Shows an error box with a text and a caption.
using error_box = std::function<void(const std::string& text, const std::string& caption)>;

inline constexpr const char* configuration_error_text =
    "Failed to read file \"QORConfiguration.ini\" !";

// Resolves "QORConfiguration.ini" against the current directory and reads
// it. When the name cannot be resolved the error box is shown and the
// defaults are returned with nothing else done. A missing file gives the
// defaults; damaged lines are skipped and logged with their numbers.
configuration load_configuration(role r, app_log& log, start_action_table& start_actions,
                                 const error_box& show_error);

}  // namespace qor
