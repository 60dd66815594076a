#pragma once
// Where the controls of the plugin manager's window go: the list of plugins
// on top while the details are shown, below it one labelled progress bar per
// download being followed (this side's first, then the other side's),
// stacked, and a row of buttons at the bottom (details toggle on the left,
// OK and Cancel on the right). Client coordinates in pixels.

#include <vector>

#include "platform/wsl/rect.h"

namespace qor {

struct plugin_manager_layout {
    wsl::rect list;  // empty while the details are hidden
    std::vector<wsl::rect> labels;
    std::vector<wsl::rect> bars;
    wsl::rect details;
    wsl::rect ok;
    wsl::rect cancel;
    wsl::size client;
};

plugin_manager_layout lay_out_plugin_manager(bool details_shown, int bar_count);

}  // namespace qor
