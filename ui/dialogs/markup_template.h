#pragma once
// The dialog template a parsed markup describes. The root element is the
// dialog; each direct child is a control (its element name is the window
// class) or a "data" item. Building also prepares the tree for the running
// dialog: controls that return a result or need colours or a picture get a
// "controlID" attribute with their id, and the replacements are applied to
// the texts of "data" items.

#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_template.h"
#include "ui/markup/markup_node.h"

namespace qor::ui {

using text_replacements = std::vector<std::pair<std::string, std::string>>;

// Every occurrence of each key (whose value differs from it) is replaced by
// its value; the search goes on after the inserted value.
std::string apply_replacements(std::string text, const text_replacements& replacements);

dialog_template build_markup_template(markup_node& root, const text_replacements& replacements);

}  // namespace qor::ui
