#pragma once
// Markup text of a node tree, which the parser reads back into the same
// tree: names as they are, attribute values quoted, and the characters the
// parser treats specially in texts and values written as entities ("&", "<",
// ">", '"') or escaped ("\").

#include <string>

#include "ui/markup/markup_node.h"

namespace qor::ui {

std::string write_markup(const markup_node& node);

}  // namespace qor::ui
