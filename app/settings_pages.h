#pragma once
// The pages of the settings dialog: the record a page publishes on its
// window (property "SETTINGS_STRUCT"), and the dialog's list of pages and
// queue of windows waiting to become pages. The list and the queue are
// filled from the threads of the pages and read by the dialog's thread, so
// one lock guards both.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor {

inline constexpr const char* settings_struct_property = "SETTINGS_STRUCT";
inline constexpr std::size_t settings_page_name_size = 1024;

// As a page publishes it; its memory belongs to the page's owner and lives
// as long as the page.
struct settings_page_record {
    wsl::hwnd page = 0;
    char name[settings_page_name_size] = {};  // a language key, zero-terminated
    std::uintptr_t icon = 0;
    wsl::rect rectangle;
    std::int32_t order = 0;
};

// Copies `text` into the record's name, cut to fit with its terminator.
void set_page_name(settings_page_record& record, const std::string& text);

// The tree text of a page: the language text of its name key, else the key.
std::string settings_page_title(const settings_page_record& record);

// Where a page of `order` goes among pages of `orders` (in tree order): after
// the last one whose order is not greater, stopping at the first greater one.
std::size_t settings_page_position(const std::vector<std::int32_t>& orders, std::int32_t order);

class settings_page_list {
public:
    // Adds the page in order; returns its position, or nothing when the
    // page's window is already listed.
    std::optional<std::size_t> add(const settings_page_record& record);
    // Removes the page of `page`; false when it is not listed.
    bool remove(wsl::hwnd page);
    bool contains(wsl::hwnd page) const;
    std::vector<settings_page_record> pages() const;
    // The largest width and height of the listed pages' rectangles.
    wsl::size largest() const;

    void queue(wsl::hwnd window);
    std::vector<wsl::hwnd> take_queue();

private:
    mutable std::mutex lock_;                   // guards pages_ and queued_
    std::vector<settings_page_record> pages_;   // in tree order
    std::vector<wsl::hwnd> queued_;
};

}  // namespace qor
