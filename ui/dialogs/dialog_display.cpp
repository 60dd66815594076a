/*
 * Dialogs can be shown unless the current windowing backend is named "headless".
 */
#include "ui/dialogs/dialog_display.h"

#include <string_view>

#include "platform/wsl/backend.h"

namespace qor::ui {

bool dialogs_can_be_shown() { return std::string_view(wsl::current_backend()->name()) != "headless"; }

}  // namespace qor::ui
