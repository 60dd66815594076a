#pragma once
// Puts rich text into the controls of skinned windows: the statics of a
// skinned dialog become rich-text statics, and the markup of buttons and
// plain statics is drawn as rich text instead of plainly. GUI start only,
// before the first skinned window.

#include <cstdint>

#include "platform/wsl/types.h"

namespace qor::ui {

void install_rich_text_controls();

// Whether a static of this style takes rich text (not an icon, picture or
// frame).
bool shows_rich_text(wsl::hwnd control);

// The rich-text alignments of DT_ `format` flags.
int rich_alignment_of(std::uint32_t format);
int rich_vertical_alignment_of(std::uint32_t format);

}  // namespace qor::ui
