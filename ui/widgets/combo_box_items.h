#pragma once
// The items of a drop-down list and which one is selected: what a combo box
// shows and answers, apart from its window.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::ui {

class combo_box_items {
public:
    // Appends `text`; returns its index.
    std::size_t add(std::string text);
    void clear();
    // Selects `index`; none for no selection. False (nothing changes) for an
    // index past the last item.
    bool select(std::optional<std::size_t> index);
    // Moves the selection by `step` items, stopping at the first and the
    // last; with no selection a step forward selects the first. True when
    // the selection changed.
    bool step(int step);

    std::size_t count() const { return items_.size(); }
    std::optional<std::size_t> selected() const { return selected_; }
    const std::string& text(std::size_t index) const { return items_.at(index); }
    // The selected item's text; empty without a selection.
    std::string selected_text() const;

private:
    std::vector<std::string> items_;
    std::optional<std::size_t> selected_;
};

// The items of a markup text: split at any of `delimiters`, a trailing
// empty item dropped.
std::vector<std::string> split_combo_items(std::string_view text, std::string_view delimiters);

}  // namespace qor::ui
