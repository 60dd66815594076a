#include "app/settings_pages.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/utf.h"
#include "ui/language.h"

namespace qor {

void set_page_name(settings_page_record& record, const std::string& text) {
    const std::size_t length = std::min(text.size(), settings_page_name_size - 1);
    std::memcpy(record.name, text.data(), length);
    record.name[length] = '\0';
}

std::string settings_page_title(const settings_page_record& record) {
    const std::string key(record.name, ::strnlen(record.name, settings_page_name_size));
    const std::string text = xstd::wide_to_utf8(ui::program_language_texts().translate(key));
    return text.empty() ? key : text;
}

std::size_t settings_page_position(const std::vector<std::int32_t>& orders, std::int32_t order) {
    std::size_t position = 0;
    while (position < orders.size() && orders[position] <= order) ++position;
    return position;
}

std::optional<std::size_t> settings_page_list::add(const settings_page_record& record) {
    std::lock_guard guard(lock_);
    std::vector<std::int32_t> orders;
    for (const settings_page_record& page : pages_) {
        if (page.page == record.page) return std::nullopt;
        orders.push_back(page.order);
    }
    const std::size_t position = settings_page_position(orders, record.order);
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(position), record);
    return position;
}

bool settings_page_list::remove(wsl::hwnd page) {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(pages_.begin(), pages_.end(),
                                    [page](const settings_page_record& r) { return r.page == page; });
    if (found == pages_.end()) return false;
    pages_.erase(found);
    return true;
}

bool settings_page_list::contains(wsl::hwnd page) const {
    std::lock_guard guard(lock_);
    return std::any_of(pages_.begin(), pages_.end(),
                       [page](const settings_page_record& r) { return r.page == page; });
}

std::vector<settings_page_record> settings_page_list::pages() const {
    std::lock_guard guard(lock_);
    return pages_;
}

wsl::size settings_page_list::largest() const {
    std::lock_guard guard(lock_);
    wsl::size most;
    for (const settings_page_record& page : pages_) {
        most.cx = std::max(most.cx, page.rectangle.width());
        most.cy = std::max(most.cy, page.rectangle.height());
    }
    return most;
}

void settings_page_list::queue(wsl::hwnd window) {
    std::lock_guard guard(lock_);
    if (std::find(queued_.begin(), queued_.end(), window) == queued_.end()) queued_.push_back(window);
}

std::vector<wsl::hwnd> settings_page_list::take_queue() {
    std::lock_guard guard(lock_);
    return std::exchange(queued_, {});
}

}  // namespace qor
