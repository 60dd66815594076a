#pragma once
// The "--custom" presets: named bundles of start actions.
//
//   "marrowind"       plain, no streams      "quillstone"      plain, streams
//   "marrowindSHOW"   show,  no streams      "quillstoneSHOW"  show,  streams

#include <string_view>

#include "app/role.h"
#include "app/start_actions.h"

namespace qor {

// Adds the actions of `preset` for role `r`. Returns false, adding nothing,
// for a name that is none of the four (the names compare exactly).
bool add_preset_actions(start_action_table& actions, role r, std::string_view preset);

}  // namespace qor
