#pragma once
// The buttons of a message box type and its default answer.

#include <cstdint>
#include <vector>

namespace wsl {

// The IDs of the buttons that the type's button set (type & MB_TYPEMASK)
// shows, in order; empty for a value that names no button set.
std::vector<int> message_box_buttons(std::uint32_t type);
// The ID of the default button (MB_DEFBUTTON1 to 4; a default beyond the
// last button is the first button); 0 for a type that names no button set.
int default_answer(std::uint32_t type);

}  // namespace wsl
