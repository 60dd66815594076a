/*
 * Turns a parsed markup tree into a dialog_template. Each non-data child of the root becomes a
 * control item, and the root gives the frame's style, bounds, title and font. The children are
 * changed on the way: `control_item` appends "controlID", and the texts of "data" items get the
 * replacements. The tree must therefore stay in use alongside the dialog.
 */
#include "ui/dialogs/markup_template.h"

#include <charconv>

#include "platform/wsl/constants.h"
#include "ui/dialogs/control_ids.h"
#include "ui/markup/style_names.h"

namespace qor::ui {
namespace {

int number_of(const markup_node& node, std::string_view name) {
    // A missing attribute reads as "0", and an unparsable one also gives 0.
    const std::string text = node.attribute_or(name, "0");
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

wsl::rect bounds_of(const markup_node& node) {
    wsl::rect r{number_of(node, "left"), number_of(node, "top"), number_of(node, "right"),
                number_of(node, "bottom")};
    // A nonzero width or height overrides right or bottom. Example: left 10 with width 50 gives
    // right 60.
    if (const int width = number_of(node, "width"); width != 0) r.right = r.left + width;
    if (const int height = number_of(node, "height"); height != 0) r.bottom = r.top + height;
    return r;
}

std::uint32_t ex_style_of(const markup_node& node) {
    // The named extended styles and the numeric "ex-style" value are summed.
    return style_from_names(node.attribute_or("exstyle", "")) +
           static_cast<std::uint32_t>(number_of(node, "ex-style"));
}

bool needs_control_id(const markup_node& node) {
    for (const char* name : {"result", "image", "bcolor", "tcolor", "brush"})
        if (node.attribute(name)) return true;
    return false;
}

dialog_item control_item(markup_node& node) {
    dialog_item item;
    item.class_name = node.name;
    item.text = node.attribute_or("title", "");
    item.style = style_from_names(node.attribute_or("style", "")) | wsl::WS_VISIBLE | wsl::WS_CHILD;
    // Static controls never get a tab stop.
    if (node.name != "static") item.style |= wsl::WS_TABSTOP;
    item.ex_style = ex_style_of(node);
    item.id = static_cast<std::intptr_t>(style_from_names(node.attribute_or("id", "")));
    // The "id" attribute is read through style_from_names; when that gives 0, a new id is taken.
    if (item.id == 0) item.id = next_markup_control_id();
    item.bounds = bounds_of(node);
    // Only controls that the running dialog must find again get "controlID".
    if (needs_control_id(node)) node.attributes.emplace_back("controlID", std::to_string(item.id));
    return item;
}

}  // namespace

std::string apply_replacements(std::string text, const text_replacements& replacements) {
    for (const auto& [key, value] : replacements) {
        // Empty keys and keys equal to their value are skipped.
        if (key.empty() || key == value) continue;
        // The search resumes after the inserted value, so a value that contains its key is not
        // replaced again. Example: key "a" with value "aa" turns "a b" into "aa b".
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            text.replace(at, key.size(), value);
            at += value.size();
        }
    }
    return text;
}

dialog_template build_markup_template(markup_node& root, const text_replacements& replacements) {
    dialog_template layout;
    for (markup_node& child : root.children) {
        if (child.name == "data") {
            child.text = apply_replacements(child.text, replacements);
        } else {
            layout.items.push_back(control_item(child));
        }
    }
    layout.style = style_from_names(root.attribute_or("style", "")) | wsl::WS_VISIBLE;
    layout.ex_style = ex_style_of(root);
    layout.bounds = bounds_of(root);
    layout.title = root.attribute_or("title", "");
    const int points = number_of(root, "fontSize");
    // The font is kept only when "fontName" exists and "fontSize" is nonzero. Otherwise
    // `dialog_units_for` uses the dialog font.
    if (root.attribute("fontName") && points != 0) {
        layout.font_name = root.attribute_or("fontName", "");
        layout.font_points = points;
    }
    return layout;
}

}  // namespace qor::ui
