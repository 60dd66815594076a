#pragma once
// Texts with markup ("<b><font color=FFFFFF>Connect") on controls. Until the
// rich-text control plugs itself in with set_markup_painter, they are drawn
// plainly: <b> makes the whole text bold, the first <font color=RRGGBB>
// colours all of it, <br> breaks the line, and other tags are dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wsl/dc.h"
#include "platform/wsl/rect.h"

namespace qor::ui {

struct plain_markup {
    std::string text;  // without tags; "<br>" became "\n"
    bool bold = false;
    std::optional<wsl::colour> colour;  // 0x00BBGGRR
};

plain_markup read_plain_markup(std::string_view markup);

// Draws `markup` into `area` with DT_ `format` (the context's font, text
// colour and background mode as the base).
using markup_painter =
    std::function<void(wsl::dc& context, std::string_view markup, wsl::rect area,
                       std::uint32_t format)>;

// The seam for the rich-text control: replaces the plain painter (null puts
// it back). GUI start only, before controls paint.
void set_markup_painter(markup_painter painter);
void paint_markup(wsl::dc& context, std::string_view markup, wsl::rect area, std::uint32_t format);

}  // namespace qor::ui
