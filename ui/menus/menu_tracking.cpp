/*
 * Runs a modal loop for a popup menu. track_popup_menu opens the top level through menu_tracker,
 * captures the mouse on it and feeds each message to take. This goes on until a command is chosen,
 * the menu is cancelled, capture moves or a quit message arrives. menu_tracker keeps the open
 * levels as a stack of popup windows, hit-tests mouse messages from the deepest level up and sends
 * keys to the deepest level. The result is returned or posted to the owner, and open_menus lets
 * menu_is_open report whether any loop is running.
 */
#include "ui/menus/menu_tracking.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "platform/wsl/constants.h"
#include "platform/wsl/input.h"
#include "platform/wsl/message_loop.h"
#include "platform/wsl/post.h"
#include "platform/wsl/window.h"
#include "ui/menus/popup_menu_window.h"

namespace qor::ui {
namespace {

bool is_mouse_message(std::uint32_t message) {
    return (message >= wsl::WM_MOUSEMOVE && message <= wsl::WM_MBUTTONDBLCLK) ||
           (message >= wsl::WM_NCMOUSEMOVE && message <= wsl::WM_NCMBUTTONUP);
}

bool is_press(std::uint32_t message) {
    switch (message) {
    case wsl::WM_LBUTTONDOWN: case wsl::WM_RBUTTONDOWN: case wsl::WM_MBUTTONDOWN:
    case wsl::WM_NCLBUTTONDOWN: case wsl::WM_NCRBUTTONDOWN: case wsl::WM_NCMBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

// A left release always chooses; a right release chooses only when the caller passed
// TPM_RIGHTBUTTON.
bool is_choosing_release(std::uint32_t message, std::uint32_t flags) {
    if (message == wsl::WM_LBUTTONUP || message == wsl::WM_NCLBUTTONUP) return true;
    return (flags & wsl::TPM_RIGHTBUTTON) != 0 &&
           (message == wsl::WM_RBUTTONUP || message == wsl::WM_NCRBUTTONUP);
}

// A counter rather than a flag, so each running loop keeps it above zero until the last one ends.
std::atomic<int> open_menus{0};

// Counts an open menu for as long as it lives.
class open_menu_mark {
public:
    open_menu_mark() { ++open_menus; }
    ~open_menu_mark() { --open_menus; }
    open_menu_mark(const open_menu_mark&) = delete;
    open_menu_mark& operator=(const open_menu_mark&) = delete;
};

// The open levels of one tracked menu, the top level first.
class menu_tracker {
public:
    // pointer_ starts at the current cursor position, so a first move report at that same place is
    // ignored.
    menu_tracker(const menu& items, std::uint32_t flags, wsl::point at)
        : flags_(flags), pointer_(wsl::get_cursor_pos()) {
        levels_.push_back(std::make_unique<popup_menu_window>(items, at));
    }

    bool opened() const { return levels_.front()->window() != 0; }
    wsl::hwnd capture_window() const { return levels_.front()->window(); }

    // Handles a message of the loop; true when the loop is over.
    bool take(const wsl::msg& message) {
        // Mouse and key-down messages are handled here and never dispatched to any window
        // procedure.
        if (is_mouse_message(message.message)) return take_mouse(message);
        if (message.message == wsl::WM_KEYDOWN || message.message == wsl::WM_SYSKEYDOWN)
            return take_key(static_cast<std::uint32_t>(message.w));
        // Key releases and characters belong to the menu while it is open.
        if (message.message == wsl::WM_KEYUP || message.message == wsl::WM_SYSKEYUP ||
            message.message == wsl::WM_CHAR || message.message == wsl::WM_SYSCHAR)
            return false;
        // Any other message, paint for example, goes through the normal translate and dispatch
        // path.
        wsl::msg copy = message;
        wsl::translate_message(copy);
        wsl::dispatch_message(copy);
        return false;
    }

    std::uintptr_t chosen() const { return chosen_; }

private:
    popup_menu_window& deepest() { return *levels_.back(); }

    // The deepest level that holds the point, -1 for none.
    int level_at(wsl::point screen) const {
        for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
            if (levels_[static_cast<std::size_t>(i)]->holds(screen)) return i;
        }
        return -1;
    }

    void close_below(int level) {
        while (static_cast<int>(levels_.size()) > level + 1) levels_.pop_back();
    }

    // Opens the sub-menu of the hot item of the deepest level, right of it.
    void open_sub_menu() {
        popup_menu_window& level = deepest();
        if (level.hot() < 0) return;
        const menu_item& item = level.items().items()[static_cast<std::size_t>(level.hot())];
        if (!item.sub || item.disabled || item.sub->empty()) return;
        const wsl::rect row = level.item_rect(level.hot());
        // The sub-menu opens beside the hot row, offset by menu_frame so that its first row lines
        // up with that row. It starts with its first selectable item hot.
        auto sub = std::make_unique<popup_menu_window>(*item.sub, wsl::point{row.right + menu_frame, row.top - menu_frame});
        if (sub->window() == 0) return;
        sub->set_hot(next_selectable(*item.sub, -1, 1));
        levels_.push_back(std::move(sub));
    }

    // Chooses the hot item of the deepest level: a command ends the loop,
    // a sub-menu opens.
    bool choose_hot() {
        popup_menu_window& level = deepest();
        if (level.hot() < 0) return false;
        const menu_item& item = level.items().items()[static_cast<std::size_t>(level.hot())];
        // Disabled items and separators do nothing; a sub-menu item opens its level and the loop
        // goes on.
        if (!item.selectable()) return false;
        if (item.sub) {
            open_sub_menu();
            return false;
        }
        chosen_ = item.id;
        return true;
    }

    bool take_mouse(const wsl::msg& message) {
        const wsl::point screen{message.pt_x, message.pt_y};
        const bool moved = message.message == wsl::WM_MOUSEMOVE || message.message == wsl::WM_NCMOUSEMOVE;
        if (moved) {
            // A window appearing under a pointer that stays reports a move
            // too; only real moves change the hot item.
            if (screen == pointer_) return false;
            pointer_ = screen;
        }
        const int level = level_at(screen);
        if (level < 0) {
            // A release outside (the one of the press that opened the menu,
            // say) changes nothing; a press outside cancels.
            if (is_press(message.message)) return true;
            // Moving off all levels only clears the hot item of the deepest one; open sub-menus
            // stay.
            if (moved) deepest().set_hot(-1);
            return false;
        }
        popup_menu_window& window = *levels_[static_cast<std::size_t>(level)];
        const int index = window.item_at(screen);
        if (moved) {
            // Moves within the same item of the deepest level change nothing. On a parent level,
            // the levels below are closed and the hovered item's sub-menu, if any, is opened
            // again.
            if (index == window.hot() && level == static_cast<int>(levels_.size()) - 1) return false;
            close_below(level);
            window.set_hot(index >= 0 && window.items().items()[static_cast<std::size_t>(index)].selectable() ? index : -1);
            open_sub_menu();
            // When a sub-menu has just opened, the first-item hot state that open_sub_menu gave it
            // is cleared, since the pointer is still on the parent.
            if (static_cast<int>(levels_.size()) > level + 1) deepest().set_hot(-1);
            return false;
        }
        // A release over a sub-menu item only makes it hot. Over a command, choose_hot ends the
        // loop if the item is selectable, so a release on a separator does nothing.
        if (is_choosing_release(message.message, flags_) && index >= 0) {
            close_below(level);
            window.set_hot(index);
            const menu_item& item = window.items().items()[static_cast<std::size_t>(index)];
            return !item.sub && choose_hot();
        }
        return false;
    }

    bool take_key(std::uint32_t key) {
        popup_menu_window& level = deepest();
        switch (key) {
        case wsl::VK_ESCAPE:
        case wsl::VK_LEFT:
            // Escape and Left close only the deepest sub-menu. At the top level, Escape ends the
            // loop with nothing chosen and Left is ignored.
            if (levels_.size() > 1) {
                levels_.pop_back();
                return false;
            }
            return key == wsl::VK_ESCAPE;
        case wsl::VK_UP:
        case wsl::VK_DOWN:
            // With no hot item, Down goes to the first selectable item and Up to the last.
            level.set_hot(next_selectable(level.items(), level.hot(), key == wsl::VK_UP ? -1 : 1));
            return false;
        case wsl::VK_RIGHT:
            open_sub_menu();
            return false;
        case wsl::VK_RETURN:
        case wsl::VK_SPACE:
            return choose_hot();
        default:
            return false;
        }
    }

    std::uint32_t flags_;
    std::vector<std::unique_ptr<popup_menu_window>> levels_;
    std::uintptr_t chosen_ = 0;
    wsl::point pointer_;  // where the pointer was last seen
};

}  // namespace

std::uintptr_t track_popup_menu(const menu& items, std::uint32_t flags, wsl::point at, wsl::hwnd owner) {
    if (items.empty()) return 0;
    std::optional<int> quit;
    std::uintptr_t chosen = 0;
    {
        // The mark and the tracker live in this block, so the popups are destroyed and the count
        // dropped before anything is posted.
        const open_menu_mark mark;
        menu_tracker tracker(items, flags, at);
        if (!tracker.opened()) return 0;
        const wsl::hwnd capture = tracker.capture_window();
        wsl::set_capture(capture);
        wsl::msg message;
        for (;;) {
            if (!wsl::get_message(message)) {
                quit = static_cast<int>(message.w);
                break;
            }
            // Capture moving to another window ends the loop like a cancel, and the message that
            // came with it is not handled.
            if (wsl::get_capture() != capture) break;
            if (tracker.take(message)) break;
        }
        if (wsl::get_capture() == capture) wsl::release_capture();
        chosen = tracker.chosen();
    }
    // The quit message taken by get_message is posted again, so the caller's own message loop also
    // ends.
    if (quit) wsl::post_quit_message(*quit);
    // With TPM_RETURNCMD the id is returned and nothing is posted. Otherwise the call returns 1 or
    // 0, and the owner gets WM_COMMAND carrying the id's low 16 bits.
    if (flags & wsl::TPM_RETURNCMD) return chosen;
    if (chosen == 0) return 0;
    wsl::post_message(owner, wsl::WM_COMMAND, chosen & 0xFFFF, 0);
    return 1;
}

bool menu_is_open() { return open_menus.load() > 0; }

}  // namespace qor::ui
