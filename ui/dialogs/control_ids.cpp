#include "ui/dialogs/control_ids.h"

namespace qor::ui {
namespace {

std::intptr_t g_next_id = first_markup_control_id;  // GUI thread only

}  // namespace

std::intptr_t next_markup_control_id() { return g_next_id++; }

}  // namespace qor::ui
