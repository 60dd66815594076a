#pragma once
// Whether dialogs can be shown: not without a display, where nobody could
// answer them (message boxes still answer their default there).

namespace qor::ui {

bool dialogs_can_be_shown();

}  // namespace qor::ui
