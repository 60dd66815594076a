/*
 * Keeps a flat list of items and an optional selected position for each "SysTreeView32" window in
 * a process-wide map, and paints the control and handles its input. Every access goes through
 * tree_states::with, which runs a callable on the window's entry under one lock. The public
 * functions check the window's class first. Inserting and removing items shift the selected
 * position so that the same item stays selected. tree_view_select repaints and, on a change, sends
 * WM_NOTIFY to the parent after the lock is released.
 */
#include "ui/widgets/tree_view.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/widgets/control_class.h"

namespace qor::ui {
namespace {

constexpr wsl::colour background = wsl::rgb(255, 255, 255);
constexpr wsl::colour text_colour = wsl::rgb(0, 0, 0);
// Splits the 0xRRGGBB constant into its red, green and blue bytes.
constexpr wsl::colour selected_background = wsl::rgb((tree_view_selection_colour >> 16) & 0xFF,
                                                     (tree_view_selection_colour >> 8) & 0xFF,
                                                     tree_view_selection_colour & 0xFF);
constexpr wsl::colour selected_text = wsl::rgb(255, 255, 255);
constexpr wsl::colour border = wsl::rgb(128, 128, 128);
constexpr int text_indent = 6;

struct tree_item {
    std::string text;
    std::intptr_t value = 0;
};

struct tree_state {
    std::vector<tree_item> items;
    std::optional<std::size_t> selected;
};

// The items of every tree view, by window.
class tree_states {
public:
    // The callable runs with the lock held, so it must not call another tree_view function. A
    // window without an entry gets an empty one, created by operator[].
    template <class Work>
    auto with(wsl::hwnd tree, Work work) {
        std::lock_guard guard(lock_);
        return work(states_[tree]);
    }
    void forget(wsl::hwnd tree) {
        std::lock_guard guard(lock_);
        states_.erase(tree);
    }

private:
    std::mutex lock_;
    std::map<wsl::hwnd, tree_state> states_;  // guarded by lock_
};

tree_states& states() {
    static auto* instance = new tree_states;
    return *instance;
}

bool is_tree_view(wsl::hwnd window) {
    return wsl::is_window(window) && wsl::detail::class_key(wsl::get_class_name(window)) ==
                                         wsl::detail::class_key(tree_view_class_name);
}

void paint(wsl::hwnd tree, wsl::dc& context) {
    wsl::rect area;
    wsl::get_client_rect(tree, area);
    context.fill_rect(area, background);
    context.select_font(wsl::dialog_font());
    context.set_bk_mode(wsl::TRANSPARENT);
    // The state is copied under the lock and drawn from the copy, so no lock is held while
    // drawing.
    const tree_state state = states().with(tree, [](tree_state& s) { return s; });
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        // Rows start one pixel down, inside the border that is drawn last; for example, item 2
        // spans y 41 to 61.
        const int top = 1 + static_cast<int>(i) * tree_view_row_height;
        wsl::rect row{1, top, area.right - 1, top + tree_view_row_height};
        const bool selected = state.selected == i;
        if (selected) context.fill_rect(row, selected_background);
        context.set_text_colour(selected ? selected_text : text_colour);
        row.left += text_indent;
        context.draw_text(state.items[i].text, row, wsl::DT_LEFT | wsl::DT_VCENTER | wsl::DT_SINGLELINE |
                                                        wsl::DT_NOPREFIX | wsl::DT_END_ELLIPSIS);
    }
    // Drawn last, so that rows reaching the edges are framed over.
    context.frame_rect(area, border);
}

std::optional<wsl::lresult> handle(wsl::hwnd tree, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    switch (message) {
    case wsl::WM_LBUTTONDOWN: {
        // Focus is taken first so that later arrow keys arrive at this control.
        wsl::set_focus(tree);
        // The signed high word of lParam is the click's y in client coordinates. For y = 45 the
        // code selects item (45 - 1) / 20 = 2. A click below the last item selects nothing,
        // because tree_view_select refuses the position, and a y below 1 lies on the border.
        const int y = static_cast<std::int16_t>(wsl::high_word(static_cast<wsl::wparam>(l)));
        if (y >= 1) tree_view_select(tree, static_cast<std::size_t>((y - 1) / tree_view_row_height));
        return 0;
    }
    case wsl::WM_KEYDOWN: {
        const std::optional<std::size_t> at = tree_view_selection(tree);
        // With no selection, Down selects the first item. At the last item, Down asks for a
        // position past the end, which is refused, so the selection stays; Up stops at item 0.
        if (w == wsl::VK_DOWN) tree_view_select(tree, at ? *at + 1 : 0);
        if (w == wsl::VK_UP && at && *at > 0) tree_view_select(tree, *at - 1);
        return 0;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

bool register_tree_view_class() {
    return register_control_class(tree_view_class_name,
                                  {handle, paint, [](wsl::hwnd tree) { states().forget(tree); }});
}

std::optional<std::size_t> tree_view_insert(wsl::hwnd tree, std::size_t position, const std::string& text,
                                            std::intptr_t value) {
    if (!is_tree_view(tree)) return std::nullopt;
    const std::size_t at = states().with(tree, [&](tree_state& s) {
        // A position past the end appends. With item 2 selected, inserting at 1 moves the
        // selection to 3, so the same item stays selected.
        const std::size_t where = std::min(position, s.items.size());
        s.items.insert(s.items.begin() + static_cast<std::ptrdiff_t>(where), tree_item{text, value});
        if (s.selected && *s.selected >= where) ++*s.selected;
        return where;
    });
    wsl::invalidate_rect(tree, nullptr, true);
    return at;
}

std::size_t tree_view_count(wsl::hwnd tree) {
    if (!is_tree_view(tree)) return 0;
    return states().with(tree, [](tree_state& s) { return s.items.size(); });
}

std::optional<std::intptr_t> tree_view_value(wsl::hwnd tree, std::size_t position) {
    if (!is_tree_view(tree)) return std::nullopt;
    return states().with(tree, [&](tree_state& s) -> std::optional<std::intptr_t> {
        if (position >= s.items.size()) return std::nullopt;
        return s.items[position].value;
    });
}

std::optional<std::string> tree_view_text(wsl::hwnd tree, std::size_t position) {
    if (!is_tree_view(tree)) return std::nullopt;
    return states().with(tree, [&](tree_state& s) -> std::optional<std::string> {
        if (position >= s.items.size()) return std::nullopt;
        return s.items[position].text;
    });
}

bool tree_view_remove_value(wsl::hwnd tree, std::intptr_t value) {
    if (!is_tree_view(tree)) return false;
    const bool removed = states().with(tree, [&](tree_state& s) {
        const auto found = std::find_if(s.items.begin(), s.items.end(),
                                        [&](const tree_item& item) { return item.value == value; });
        if (found == s.items.end()) return false;
        const auto at = static_cast<std::size_t>(found - s.items.begin());
        s.items.erase(found);
        // Only the first item with the value is removed. Removing the selected item clears the
        // selection without any WM_NOTIFY, and a selection after the removed item moves up by one.
        if (s.selected == at) s.selected.reset();
        else if (s.selected && *s.selected > at) --*s.selected;
        return true;
    });
    if (removed) wsl::invalidate_rect(tree, nullptr, true);
    return removed;
}

bool tree_view_select(wsl::hwnd tree, std::size_t position) {
    if (!is_tree_view(tree)) return false;
    std::optional<std::intptr_t> changed_to;
    const bool exists = states().with(tree, [&](tree_state& s) {
        if (position >= s.items.size()) return false;
        // Selecting the position that is already selected leaves changed_to empty, so the call
        // returns true without repainting or notifying; a position past the end returns false.
        if (s.selected != position) changed_to = s.items[position].value;
        s.selected = position;
        return true;
    });
    if (!changed_to) return exists;
    wsl::invalidate_rect(tree, nullptr, true);
    // Told outside the lock: the parent reads the tree while it handles it.
    tree_view_notify notify{tree, wsl::get_window_long(tree, wsl::GWLP_ID), wsl::TVN_SELCHANGED, position,
                            *changed_to};
    // The notify record lives on this stack frame, so the pointer in lParam is valid only during
    // the synchronous send; wParam carries the id read from GWLP_ID.
    if (const wsl::hwnd parent = wsl::get_parent(tree))
        wsl::send_message(parent, wsl::WM_NOTIFY, static_cast<wsl::wparam>(notify.id),
                          reinterpret_cast<wsl::lparam>(&notify));
    return true;
}

std::optional<std::size_t> tree_view_selection(wsl::hwnd tree) {
    if (!is_tree_view(tree)) return std::nullopt;
    return states().with(tree, [](tree_state& s) { return s.selected; });
}

}  // namespace qor::ui
