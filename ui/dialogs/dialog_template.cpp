#include "ui/dialogs/dialog_template.h"

namespace qor::ui {

dialog_units dialog_units_for(int points) {
    if (points <= 0) points = 8;
    // A line of a font at 96 dots per inch is about 1.6 times its point size
    // high, its average character about half as wide.
    const int base_y = (points * 8 + 2) / 5;
    return {base_y / 2, base_y};
}

}  // namespace qor::ui
