/*
 * Places the plugin manager's controls from the top down with a running y. The inner width is 330
 * - 2*8 = 314. For example, with the details shown and two bars: the list spans 8 to 118, the
 * labels and bars span 124 to 192, and the buttons span 204 to 226, giving a client area of 330 by
 * 234.
 */
#include "app/plugin_manager_layout.h"

namespace qor {
namespace {

constexpr int width = 330;
constexpr int margin = 8;
constexpr int list_height = 110;
constexpr int label_height = 15;
constexpr int bar_height = 16;
constexpr int bar_gap = 6;
constexpr int button_width = 72;
constexpr int button_height = 22;
constexpr int button_gap = 6;

}  // namespace

plugin_manager_layout lay_out_plugin_manager(bool details_shown, int bar_count) {
    plugin_manager_layout layout;
    const int inner = width - 2 * margin;
    int y = margin;
    if (details_shown) {
        layout.list = {margin, y, margin + inner, y + list_height};
        y += list_height + bar_gap;
    }
    for (int i = 0; i < bar_count; ++i) {
        layout.labels.push_back({margin, y, margin + inner, y + label_height});
        y += label_height;
        layout.bars.push_back({margin, y, margin + inner, y + bar_height});
        y += bar_height + bar_gap;
    }
    // An extra gap on top of the last bar's gap, so the buttons stand apart from the bars.
    y += bar_gap;
    const int right = margin + inner;
    layout.cancel = {right - button_width, y, right, y + button_height};
    // Cancel spans 250 to 322, so OK, moved left by 72 + 6, spans 172 to 244.
    layout.ok = layout.cancel.offset(-(button_width + button_gap), 0);
    layout.details = {margin, y, margin + button_width, y + button_height};
    layout.client = {width, y + button_height + margin};
    return layout;
}

}  // namespace qor
