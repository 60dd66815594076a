/*
 * Maps DT_ drawing flags to rich-text alignments. It also installs two hooks: one gives
 * text-showing statics a skin_static, and one draws button and static markup through
 * draw_rich_text.
 */
#include "ui/rich_text/rich_controls.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/child_skins.h"
#include "ui/rich_text/rich_renderer.h"
#include "ui/rich_text/skin_static.h"
#include "ui/widgets/markup_text.h"
#include "ui/widgets/static_control.h"

namespace qor::ui {

int rich_alignment_of(std::uint32_t format) {
    // DT_CENTER is tested first, so a format with both DT_CENTER and DT_RIGHT centres.
    if ((format & wsl::DT_CENTER) != 0) return rich_align_centre;
    if ((format & wsl::DT_RIGHT) != 0) return rich_align_right;
    return rich_align_left;
}

int rich_vertical_alignment_of(std::uint32_t format) {
    // DT_VCENTER wins over DT_BOTTOM in the same way.
    if ((format & wsl::DT_VCENTER) != 0) return rich_valign_centre;
    if ((format & wsl::DT_BOTTOM) != 0) return rich_valign_bottom;
    return rich_valign_top;
}

bool shows_rich_text(wsl::hwnd control) {
    // Icons, pictures and frames (types 3, 7, 11, 13, 14, 15) stay as they are.
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(control, wsl::GWL_STYLE));
    // Only the low four bits of the style are compared.
    switch (style & 0xF) {
    case 3: case 7: case 11: case 13: case 14: case 15: return false;
    default: return true;
    }
}

void install_rich_text_controls() {
    set_child_skinner(static_class_name, [](wsl::hwnd control) {
        // A static that already has a skin_static, or shows no text, is left alone. Running the
        // hook twice therefore adds nothing.
        if (skin_static::of(control) || !shows_rich_text(control)) return;
        // Made non-opaque; nothing happens when create returns null.
        if (skin_static* made = skin_static::create(control)) made->set_opaque(false);
    });
    set_markup_painter([](wsl::dc& context, std::string_view markup, wsl::rect area, std::uint32_t format) {
        // Each call maps the format's flags again, so every paint uses that call's alignment.
        draw_rich_text(context, markup, area, rich_alignment_of(format), rich_vertical_alignment_of(format));
    });
}

}  // namespace qor::ui
