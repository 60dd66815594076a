#pragma once
// A window shaped by one cell of a skin texture: the window gets a region of
// the cell's size, without the pixels of the texture's key colour (its
// bitmap's top-left pixel).

#include <optional>

#include "platform/wsl/region.h"
#include "platform/wsl/types.h"
#include "ui/skin/skin_texture.h"

namespace qor::ui {

// The region of `cell` of the texture, none for an empty texture.
std::optional<wsl::region> texture_cell_region(const skin_texture& texture, int cell);

// Sets the window's region (without redraw) from texture `number` of the
// program's skin; false, leaving the region as it was, when the skin has no
// such texture or the window does not exist.
bool region_from_texture(wsl::hwnd window, int number, int cell);

}  // namespace qor::ui
