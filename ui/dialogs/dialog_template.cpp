/*
 * Measures the dialog base units for a template's font. It uses the platform dialog font unless
 * both a name and a positive size are given.
 */
#include "ui/dialogs/dialog_template.h"

#include "platform/wsl/font.h"

namespace qor::ui {

dialog_units dialog_units_for(const std::string& font_name, int points) {
    wsl::font_spec font = wsl::dialog_font();
    if (!font_name.empty() && points > 0) {
        font.family = font_name;
        font.points = points;
    }
    const wsl::size base = wsl::dialog_base_units(font);
    return {base.cx, base.cy};
}

}  // namespace qor::ui
