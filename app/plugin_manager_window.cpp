/*
 * Builds and drives the plugin manager's controls on the manager's own window. The constructor
 * sets the window style, creates the list, two label/bar pairs and three buttons, lays them out,
 * replaces the window procedure through a shared proc_link, skins the dialog and makes sync the
 * manager's change listener. sync copies rows, bars, enabled state, caption and visibility from
 * the manager, then lays out again. proc handles the layout, details and refresh commands and the
 * list's right-click menu, and passes everything else to the procedure it replaced.
 */
#include "app/plugin_manager_window.h"

#include "app/plugin_manager_layout.h"
#include "platform/wsl/wsl.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/frames/skin_frame.h"
#include "ui/menus/menu_tracking.h"
#include "ui/widgets/button_control.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/static_control.h"

namespace qor {
namespace {

constexpr int own_label_id = 1004;
constexpr int peer_label_id = 1005;
constexpr int download_plugin_command = 100;
constexpr int auto_load_plugin_command = 101;

struct list_column {
    const char* title;
    int width;
    const char* key;  // the entry's description key shown in the column
};
// Wider than 50 pixels where our font needs it for "Download" and "Version".
constexpr list_column columns[] = {{"Name", 130, "visible_name"},
                                   {"Version", 55, "version"},
                                   {"State", 70, "dest_state"},
                                   {"Size", 55, "size"}};

// Every control is a child window; it is visible only if the style includes WS_VISIBLE.
wsl::hwnd create_control(wsl::hwnd parent, const char* class_name, std::uint32_t style, int id,
                         const std::string& text) {
    wsl::create_struct spec;
    spec.class_name = class_name;
    spec.style = wsl::WS_CHILD | style;
    spec.parent = parent;
    spec.id = id;
    spec.text = text;
    return wsl::create_window(spec);
}

// Moves the control there; an empty place hides it.
void place(wsl::hwnd window, int id, const wsl::rect& where) {
    // An id with no control is ignored.
    const wsl::hwnd control = wsl::get_dlg_item(window, id);
    if (control == 0) return;
    // A hidden control is not moved and keeps its last position.
    if (!where.empty()) wsl::move_window(control, where.left, where.top, where.width(), where.height(), true);
    wsl::show_window(control, where.empty() ? wsl::SW_HIDE : wsl::SW_SHOW);
}

// Rounds up to whole kilobytes: 0 bytes gives "0 KB", 1 and 1024 give "1 KB", 1025 gives "2 KB".
std::string kilobytes(std::int64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

}  // namespace

plugin_manager_window::plugin_manager_window(plugin_manager& manager)
    : manager_(manager), window_(manager.window()) {
    // The classes are registered before create_controls creates windows of them.
    ui::register_button_class();
    ui::register_static_class();
    ui::register_list_view_class();
    ui::register_progress_class();
    wsl::set_window_long(window_, wsl::GWL_STYLE,
                         static_cast<std::intptr_t>(wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU));
    create_controls();
    // Placed before the skin takes the buttons over, which lays out their
    // texts at their sizes.
    lay_out();
    link_->view = this;
    // The new procedure holds the shared link rather than this, so after the destructor clears
    // view, later messages go straight to the previous procedure instead of a destroyed view.
    link_->previous = wsl::set_window_proc(
        window_, [link = link_](wsl::hwnd window, std::uint32_t m, wsl::wparam w, wsl::lparam l) {
            return link->view != nullptr ? link->view->proc(m, w, l)
                                         : wsl::call_window_proc(link->previous, window, m, w, l);
        });
    ui::skin_dialog(window_);
    // The listener captures this; the destructor removes it so the manager cannot call into a
    // destroyed view.
    manager_.set_change_listener([this] { sync(); });
    sync();
}

plugin_manager_window::~plugin_manager_window() {
    manager_.set_change_listener(nullptr);
    link_->view = nullptr;
}

void plugin_manager_window::create_controls() {
    const wsl::hwnd list = create_control(window_, ui::list_view_class_name, wsl::WS_VISIBLE, list_id, "");
    for (const list_column& column : columns) {
        const ui::list_view_column added{column.title, column.width};
        wsl::send_message(list, ui::LVM_INSERTCOLUMN, 99, reinterpret_cast<wsl::lparam>(&added));
    }
    create_control(window_, ui::static_class_name, 0, own_label_id, "");
    // The labels and bars start without WS_VISIBLE; lay_out shows only the pairs that have a
    // download.
    create_control(window_, ui::progress_class_name, ui::PBS_SMOOTH, own_bar_id, "");
    create_control(window_, ui::static_class_name, 0, peer_label_id, "");
    create_control(window_, ui::progress_class_name, ui::PBS_SMOOTH, peer_bar_id, "");
    create_control(window_, ui::button_class_name, wsl::WS_VISIBLE | wsl::WS_TABSTOP, details_id, "Details");
    create_control(window_, ui::button_class_name, wsl::WS_VISIBLE | wsl::WS_TABSTOP | wsl::BS_DEFPUSHBUTTON,
                   wsl::IDOK, "OK");
    create_control(window_, ui::button_class_name, wsl::WS_VISIBLE | wsl::WS_TABSTOP, wsl::IDCANCEL,
                   "Cancel");
}

wsl::lresult plugin_manager_window::proc(std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    if (message == wsl::WM_COMMAND) {
        switch (wsl::low_word(w)) {
        case lay_out_command:
            lay_out();
            return 0;
        case toggle_details_command:
        // The menu command and the Details button both toggle the details, and the window is laid
        // out again for the new state.
        case details_id:
            details_shown_ = !details_shown_;
            lay_out();
            return 0;
        case use_server_settings_command:
            manager_.refresh();
            return 0;
        case download_plugin_command:
        case auto_load_plugin_command:
            return 0;
        default:
            break;
        }
    }
    // Every WM_NOTIFY with a payload is answered with 0 here and not passed on; only a right-click
    // on a row (row >= 0) opens the menu.
    if (message == wsl::WM_NOTIFY && l != 0) {
        const auto& notice = *reinterpret_cast<const ui::list_view_notify*>(l);
        if (notice.id == list_id && notice.code == wsl::NM_RCLICK && notice.row >= 0) show_row_menu();
        return 0;
    }
    // Any other message goes to the procedure that was replaced.
    return wsl::call_window_proc(link_->previous, window_, message, w, l);
}

void plugin_manager_window::show_row_menu() {
    ui::menu choices;
    choices.add_item(download_plugin_command, "Download Plugin");
    choices.add_item(auto_load_plugin_command, "Auto Load Plugin");
    choices.add_item(use_server_settings_command, "Use Server Settings");
    // The chosen item comes back to this window as a WM_COMMAND and is handled in proc.
    ui::track_popup_menu(choices, wsl::TPM_RIGHTBUTTON, wsl::get_cursor_pos(), window_);
}

void plugin_manager_window::sync() {
    sync_rows();
    sync_bar(download_progress::own, own_bar_id, "This computer");
    sync_bar(download_progress::peer, peer_bar_id, "The other side");
    // Downloads count as running while the manager is busy or any job is still running.
    const bool downloading = manager_.busy() || manager_.running_jobs() > 0;
    // While downloads run the list (its selection cleared) and OK wait;
    // Cancel stops them.
    const wsl::hwnd list = wsl::get_dlg_item(window_, list_id);
    if (downloading) wsl::send_message(list, ui::LVM_SETSELECTIONMARK, static_cast<wsl::wparam>(-1), 0);
    wsl::enable_window(wsl::get_dlg_item(window_, wsl::IDOK), !downloading);
    wsl::enable_window(list, !downloading);
    const std::string caption = manager_.caption().empty() ? "Plugins" : manager_.caption();
    // The text is compared first, so an unchanged caption is not set again.
    if (wsl::get_window_text(window_) != caption) wsl::set_window_text(window_, caption);
    // Laid out on every sync because bars appear and disappear as downloads start and end.
    lay_out();
    // Acts only when visibility changes: the window is centred each time it becomes shown, and
    // shown without activation so it does not take the focus.
    if (manager_.shown() != shown_) {
        shown_ = manager_.shown();
        if (shown_) ui::centre_dialog(window_, 0);
        wsl::show_window(window_, shown_ ? wsl::SW_SHOWNOACTIVATE : wsl::SW_HIDE);
    }
}

void plugin_manager_window::sync_rows() {
    std::vector<std::vector<std::string>> rows;
    for (const plugin_entry& entry : manager_.list().entries()) {
        std::vector<std::string> cells;
        for (const list_column& column : columns) cells.push_back(entry.value(column.key));
        rows.push_back(std::move(cells));
    }
    // The list is rebuilt only when some cell differs; a rebuild deletes every item and inserts
    // them all again.
    if (rows == rows_) return;
    rows_ = std::move(rows);
    const wsl::hwnd list = wsl::get_dlg_item(window_, list_id);
    wsl::send_message(list, ui::LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Cell 0 inserts the row; the other cells set the texts of sub-items 1 to 3 of that row.
        const ui::list_view_item row{static_cast<int>(r), 0, rows_[r][0]};
        wsl::send_message(list, ui::LVM_INSERTITEM, 0, reinterpret_cast<wsl::lparam>(&row));
        for (std::size_t c = 1; c < rows_[r].size(); ++c) {
            const ui::list_view_item cell{static_cast<int>(r), static_cast<int>(c), rows_[r][c]};
            wsl::send_message(list, ui::LVM_SETITEMTEXT, r, reinterpret_cast<wsl::lparam>(&cell));
        }
    }
}

void plugin_manager_window::sync_bar(int key, int control_id, const char* label) {
    const progress_bar* bar = manager_.progress().bar(key);
    const wsl::hwnd control = wsl::get_dlg_item(window_, control_id);
    // With no bar for the key the control is left unchanged; lay_out hides it, since it checks the
    // same bar.
    if (bar == nullptr) return;
    wsl::send_message(control, ui::PBM_SETRANGE32, 0, bar->range());
    wsl::send_message(control, ui::PBM_SETPOS, static_cast<wsl::wparam>(bar->position()), 0);
    // The own bar pairs with its own label; any other bar id pairs with the peer label.
    const int label_id = control_id == own_bar_id ? own_label_id : peer_label_id;
    const std::string text = std::string(label) + ": " + kilobytes(bar->done) + " of " + kilobytes(bar->total);
    const wsl::hwnd label_control = wsl::get_dlg_item(window_, label_id);
    if (wsl::get_window_text(label_control) != text) wsl::set_window_text(label_control, text);
}

void plugin_manager_window::lay_out() {
    const bool own = manager_.progress().bar(download_progress::own) != nullptr;
    const bool peer = manager_.progress().bar(download_progress::peer) != nullptr;
    const plugin_manager_layout layout = lay_out_plugin_manager(details_shown_, (own ? 1 : 0) + (peer ? 1 : 0));
    place(window_, list_id, layout.list);
    std::size_t next = 0;
    const auto place_bar = [&](bool present, int label_id, int bar_id) {
        // Pairs take slots in order, so when only the other side downloads, its pair uses slot 0;
        // a pair without a slot gets an empty rect, which hides it.
        const bool has_place = present && next < layout.bars.size();
        place(window_, label_id, has_place ? layout.labels[next] : wsl::rect{});
        place(window_, bar_id, has_place ? layout.bars[next] : wsl::rect{});
        if (has_place) ++next;
    };
    place_bar(own, own_label_id, own_bar_id);
    place_bar(peer, peer_label_id, peer_bar_id);
    place(window_, details_id, layout.details);
    place(window_, wsl::IDOK, layout.ok);
    place(window_, wsl::IDCANCEL, layout.cancel);
    // The window's client area is resized to the layout's total size.
    ui::set_client_size(window_, layout.client.cx, layout.client.cy);
}

}  // namespace qor
