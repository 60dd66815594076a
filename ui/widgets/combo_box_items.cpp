/*
 * Keeps a combo box's item texts in insertion order together with an optional selected index, and
 * splits delimited markup text into items. The selected index is only ever set below the item
 * count, so selected_text can index directly. Clearing drops the items and the selection together.
 */
#include "ui/widgets/combo_box_items.h"

namespace qor::ui {

std::size_t combo_box_items::add(std::string text) {
    items_.push_back(std::move(text));
    return items_.size() - 1;
}

void combo_box_items::clear() {
    items_.clear();
    selected_.reset();
}

bool combo_box_items::select(std::optional<std::size_t> index) {
    if (index && *index >= items_.size()) return false;
    selected_ = index;
    return true;
}

bool combo_box_items::step(int step) {
    if (items_.empty() || step == 0) return false;
    const auto last = static_cast<long long>(items_.size()) - 1;
    // Example with three items: with nothing selected, a step of -1 starts at the last (2); from
    // 1, a step of +5 gives 6, clamped to 2.
    long long at = selected_ ? static_cast<long long>(*selected_) + step : (step > 0 ? 0 : last);
    if (at < 0) at = 0;
    if (at > last) at = last;
    const auto next = static_cast<std::size_t>(at);
    if (selected_ == next) return false;
    selected_ = next;
    return true;
}

std::string combo_box_items::selected_text() const { return selected_ ? items_[*selected_] : std::string(); }

std::vector<std::string> split_combo_items(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || delimiters.find(text[at]) != std::string_view::npos) {
            items.emplace_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    // Only one empty item is dropped: "a;;" gives "a" and "", and an empty text gives no items.
    if (!items.empty() && items.back().empty()) items.pop_back();
    return items;
}

}  // namespace qor::ui
