#pragma once
// Window styles written by name in the dialog markup. A value may start with
// a decimal number, which is taken as it is; then every style name of the
// table that occurs anywhere in the text adds its bits, so separators do not
// matter ("WS_CAPTION|WS_SYSMENU", "WS_CAPTION WS_SYSMENU") and a name that
// contains another adds both ("CBS_DROPDOWNLIST" also contains
// "CBS_DROPDOWN"). Control ids are read the same way ("IDOK" is 1).

#include <cstdint>
#include <string_view>

namespace qor::ui {

std::uint32_t style_from_names(std::string_view text);

}  // namespace qor::ui
