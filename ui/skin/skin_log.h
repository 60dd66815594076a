#pragma once
// The log category of the skin.

#include "core/log.h"

namespace qor::ui {

inline constexpr mirn::log_category skin_log{"skin_data"};

}  // namespace qor::ui
