/*
 * Runs the settings dialog as a modal host window whose pages are child windows that other code
 * creates. Pages arrive through child-create notices: join strips some styles, hides the window,
 * and then either adds a published record at once or queues the window for a posted message.
 * add_page inserts a tree item and calls arrange, which sizes the dialog to the largest page. A
 * tree selection shows its page, and a 300 ms timer asks one plugin library per tick to show its
 * settings. closing_ makes closing and page loss take effect once.
 */
#include "app/settings_dialog.h"

#include <algorithm>

#include "platform/wsl/constants.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/post.h"
#include "platform/wsl/send.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/timer.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/dialogs/message_box_dialog.h"
#include "ui/widgets/tree_view.h"

namespace qor {
namespace {

constexpr int margin = settings_margin;
constexpr int tree_width = settings_tree_width;
constexpr int least_height = 240;
constexpr int least_page_width = 200;
constexpr int button_width = 80;
constexpr int button_height = 24;
// Style bits cleared from each joining page. Clearing WS_VISIBLE keeps a page hidden until the
// tree chooses it.
constexpr std::uint32_t page_style_removed = wsl::WS_VISIBLE | 0x80;

ui::dialog_template settings_template() {
    ui::dialog_template layout;
    layout.style = wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU;
    layout.bounds = {0, 0, 200, 150};  // arranged for the pages on init
    layout.title = ui::language_text_or_key("SETTINGS_NAME");
    const std::uint32_t visible = wsl::WS_VISIBLE | wsl::WS_TABSTOP;
    layout.items = {
        {ui::tree_view_class_name, "", visible, 0, settings_tree_id, {}},
        {"Button", "OK", visible | wsl::BS_DEFPUSHBUTTON, 0, wsl::IDOK, {}},
        {"Button", ui::language_text_or_key("IDC_CANCEL"), visible, 0, wsl::IDCANCEL, {}},
    };
    return layout;
}

}  // namespace

settings_dialog::settings_dialog(wsl::hwnd owner, general_page_facts general, settings_plugins plugins,
                                 std::function<void(const std::string&)> log)
    : dialog_host(owner), general_facts_(std::move(general)), plugins_(std::move(plugins)), log_(std::move(log)) {}

wsl::lresult settings_dialog::show() {
    // Without the tree's window class the dialog cannot be built, so show returns 2, the same
    // result as Cancel.
    if (!ui::register_tree_view_class()) {
        log_("the settings dialog's tree could not be registered: " + wsl::last_error());
        return 2;
    }
    const wsl::lresult result = run(settings_template());
    // The general page is dropped after the run, so each show builds a fresh one in on_init.
    general_.reset();
    // The host's loop ends with a result other than 0: a lost page is told apart here.
    return page_lost_ ? 0 : result;
}

bool settings_dialog::on_init() {
    // Arranged before any page exists. While pages_.largest() is at most 200 by 240, the client
    // area is 146+200+8 = 354 wide and 8+240+8+24+8 = 288 high.
    arrange();
    general_ = std::make_unique<general_settings_page>(general_facts_);
    std::string error;
    if (!general_->create(window(), error)) log_("the settings dialog's general page: " + error);
    // A failed create leaves window 0, and then nothing is shown here.
    if (general_->window() != 0) show_page(general_->window());
    // Selecting item 0 raises a selection change, which the WM_NOTIFY case turns into showing that
    // page.
    if (ui::tree_view_count(wsl::get_dlg_item(window(), settings_tree_id)) > 0)
        ui::tree_view_select(wsl::get_dlg_item(window(), settings_tree_id), 0);
    ui::centre_dialog(window(), owner());
    wsl::set_timer(window(), settings_timer_id, settings_timer_period_ms);
    wsl::show_window(window(), wsl::SW_SHOW);
    wsl::set_active_window(window());
    wsl::set_focus(wsl::get_dlg_item(window(), settings_tree_id));
    return false;
}

void settings_dialog::on_command(wsl::wparam command) {
    const int id = wsl::low_word(command);
    if (id == wsl::IDOK || id == wsl::IDCANCEL) close_with(id);
}

void settings_dialog::on_timer(std::uintptr_t id) {
    if (id == settings_timer_id) ask_next_library();
}

void settings_dialog::ask_next_library() {
    // Without both callbacks, as when there are no session plugins, the ticks do nothing.
    if (!plugins_.library_names || !plugins_.show_settings) return;
    std::vector<std::string> names = plugins_.library_names();
    // Sorting gives name order. asked_ skips every name already told, so each library is asked
    // once and at most one per tick. Example: names {b, a} with asked_ {a} sort to a, b; a is
    // skipped, b is asked, and the call returns.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!asked_.insert(name).second) continue;
        asked_order_.push_back(name);
        plugins_.show_settings(name, window());
        return;
    }
}

bool settings_dialog::on_message(std::uint32_t message, wsl::wparam w, wsl::lparam l, wsl::lresult& answer) {
    answer = 0;
    switch (message) {
    case wsl::WM_PARENTNOTIFY:
        // The low word of w names the child's event and l is the child window.
        if (wsl::low_word(w) == wsl::WM_CREATE) join(static_cast<wsl::hwnd>(l));
        if (wsl::low_word(w) == wsl::WM_DESTROY) page_destroyed(static_cast<wsl::hwnd>(l));
        return true;
    case settings_add_queued_message:
        add_queued();
        return true;
    case settings_pages_added_message: {
        const wsl::hwnd tree = wsl::get_dlg_item(window(), settings_tree_id);
        // Item 0 is selected only while nothing is selected. Through the WM_NOTIFY case below,
        // that shows the first page.
        if (!ui::tree_view_selection(tree) && ui::tree_view_count(tree) > 0) ui::tree_view_select(tree, 0);
        return true;
    }
    case wsl::WM_NOTIFY: {
        const auto* notify = reinterpret_cast<const ui::tree_view_notify*>(l);
        if (notify != nullptr && notify->id == settings_tree_id && notify->code == wsl::TVN_SELCHANGED)
            show_page(static_cast<wsl::hwnd>(notify->value));
        return true;
    }
    case wsl::WM_SYSCOMMAND:
        // Only the close system command is taken; all others return false for default handling. It
        // is posted as a Cancel command, so it reaches on_command and close_with after the current
        // message.
        if ((w & wsl::SC_COMMAND_MASK) != wsl::SC_CLOSE) return false;
        wsl::post_message(window(), wsl::WM_COMMAND, wsl::IDCANCEL, 0);
        return true;
    case wsl::WM_CLOSE:
        close_with(wsl::IDCANCEL);
        return true;
    default:
        return false;
    }
}

void settings_dialog::on_destroy() {
    // Set here too, so child-create or destroy notices during teardown neither join a page nor end
    // the dialog again.
    closing_ = true;
    wsl::kill_timer(window(), settings_timer_id);
}

void settings_dialog::join(wsl::hwnd window) {
    // Only the dialog's own children become pages (the notice comes for
    // every descendant), and never its tree and buttons.
    if (closing_ || !wsl::is_window(window) || wsl::get_parent(window) != this->window() ||
        pages_.contains(window))
        return;
    const auto id = wsl::get_window_long(window, wsl::GWLP_ID);
    // The tree and the OK and Cancel buttons are children too, and are kept out by their ids.
    if (id == settings_tree_id || id == wsl::IDOK || id == wsl::IDCANCEL) return;
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    wsl::set_window_long(window, wsl::GWL_STYLE, style & ~page_style_removed);
    const auto ex_style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_EXSTYLE));
    wsl::set_window_long(window, wsl::GWL_EXSTYLE, ex_style & ~wsl::WS_EX_DLGMODALFRAME);
    wsl::show_window(window, wsl::SW_HIDE);
    // A page may publish a pointer to its settings_page_record under settings_struct_property. The
    // record is copied, its page set to this child, and it is added at once.
    if (const auto published = wsl::get_prop(window, settings_struct_property); published && *published != 0) {
        settings_page_record record = *reinterpret_cast<const settings_page_record*>(*published);
        record.page = window;
        add_page(record);
        return;
    }
    // A window without a record is only queued. When the posted message is handled after this
    // notice returns, add_queued names the page by its window text and takes its rectangle.
    pages_.queue(window);
    wsl::post_message(this->window(), settings_add_queued_message, 0, 0);
}

void settings_dialog::add_queued() {
    // Adding shows and moves windows, which may bring further messages.
    if (adding_queued_) return;
    adding_queued_ = true;
    for (const wsl::hwnd queued : pages_.take_queue()) {
        // A queued window may be destroyed before the posted message arrives.
        if (!wsl::is_window(queued)) continue;
        wsl::show_window(queued, wsl::SW_HIDE);
        settings_page_record record;
        record.page = queued;
        set_page_name(record, wsl::get_window_text(queued));
        wsl::get_window_rect(queued, record.rectangle);
        add_page(record);
    }
    adding_queued_ = false;
}

void settings_dialog::add_page(const settings_page_record& record) {
    const std::optional<std::size_t> position = pages_.add(record);
    // No position means pages_ did not take the record, and neither the tree nor the layout
    // changes.
    if (!position) return;
    const wsl::hwnd tree = wsl::get_dlg_item(window(), settings_tree_id);
    ui::tree_view_insert(tree, *position, settings_page_title(record), settings_tree_value(record.page));
    log_("settings page \"" + settings_page_title(record) + "\" added");
    arrange();
    // Posted, so the first-item selection happens after this add and any others queued with it.
    wsl::post_message(window(), settings_pages_added_message, 0, 0);
}

void settings_dialog::show_page(wsl::hwnd page) {
    if (!pages_.contains(page)) return;
    // Only one page is visible at a time. The previous page is hidden unless it is this same page
    // or already destroyed.
    if (shown_page_ != 0 && shown_page_ != page && wsl::is_window(shown_page_))
        wsl::show_window(shown_page_, wsl::SW_HIDE);
    shown_page_ = page;
    wsl::show_window(page, wsl::SW_SHOW);
    wsl::invalidate_rect(page, nullptr, true);
    if (!wsl::is_window_visible(window())) wsl::show_window(window(), wsl::SW_SHOW);
}

void settings_dialog::page_destroyed(wsl::hwnd window) {
    // Destroy notices while closing, and windows that were never pages, are ignored. Only a page
    // lost while the dialog is open ends it.
    if (closing_ || !pages_.remove(window)) return;
    ui::tree_view_remove_value(wsl::get_dlg_item(this->window(), settings_tree_id), settings_tree_value(window));
    if (shown_page_ == window) shown_page_ = 0;
    log_("a settings page was closed: the settings dialog ends");
    closing_ = true;
    // Makes show return 0 instead of the Cancel result below.
    page_lost_ = true;
    wsl::kill_timer(this->window(), settings_timer_id);
    end(wsl::IDCANCEL);
}

void settings_dialog::close_with(int command) {
    // A second OK or Cancel, or one after a page was lost, does nothing.
    if (closing_) return;
    closing_ = true;
    // Stopping the timer first means no library is asked while the pages are being closed.
    wsl::kill_timer(window(), settings_timer_id);
    wsl::show_window(window(), wsl::SW_HIDE);
    // A page of this thread is sent the command, so that it acts before the
    // dialog and its children go; pages of other threads are posted it.
    for (const settings_page_record& page : pages_.pages()) {
        if (!wsl::is_window(page.page)) continue;
        if (wsl::window_thread(page.page) == wsl::current_thread_id())
            wsl::send_message(page.page, wsl::WM_COMMAND, static_cast<wsl::wparam>(command), 0);
        else
            wsl::post_message(page.page, wsl::WM_COMMAND, static_cast<wsl::wparam>(command), 0);
    }
    end(command);
}

void settings_dialog::arrange() {
    // Example: a largest page of 300 by 250 gives height 250, page_left 146, width 146+300+8 = 454
    // and buttons at y 266. Cancel goes to x 366 and OK to x 454-176 = 278, in a client area 454
    // by 298.
    const wsl::size largest = pages_.largest();
    const int height = std::max(least_height, largest.cy);
    const int page_left = margin + (margin + tree_width);  // the tree's left plus its right
    const int width = page_left + std::max(least_page_width, largest.cx) + margin;
    const int buttons_top = margin + height + margin;
    wsl::move_window(wsl::get_dlg_item(window(), settings_tree_id), margin, margin, tree_width, height, true);
    wsl::move_window(wsl::get_dlg_item(window(), wsl::IDCANCEL), width - margin - button_width, buttons_top,
                     button_width, button_height, true);
    wsl::move_window(wsl::get_dlg_item(window(), wsl::IDOK), width - 2 * (margin + button_width), buttons_top,
                     button_width, button_height, true);
    for (const settings_page_record& page : pages_.pages()) {
        wsl::rect at;
        if (!wsl::get_window_rect(page.page, at)) continue;
        // Pages keep their own size and only move beside the tree, without repainting. show_page
        // repaints a page when it is shown.
        wsl::move_window(page.page, page_left, margin, at.width(), at.height(), false);
    }
    ui::set_client_size(window(), width, buttons_top + button_height + margin);
}

}  // namespace qor
