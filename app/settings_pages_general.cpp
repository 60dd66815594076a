#include "app/settings_pages_general.h"

#include <algorithm>

#include "platform/wsl/brush.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/post.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/dialogs/message_box_dialog.h"
#include "ui/widgets/tree_view.h"

namespace qor {
namespace {

constexpr const char* page_class_name = "QORSettingsPage";
constexpr int page_width = 330;
constexpr int label_width = 110;
constexpr int field_left = 116;
constexpr int row = 24;
constexpr int about_height = 130;
constexpr wsl::colour page_background = wsl::rgb(255, 255, 255);

std::vector<const ui::menu_item*> language_items(const ui::menu& languages) {
    std::vector<const ui::menu_item*> items;
    for (const ui::menu_item& item : languages.items())
        if (!item.separator && item.sub == nullptr) items.push_back(&item);
    return items;
}

int list_height(std::size_t rows) {
    return static_cast<int>(std::max<std::size_t>(rows, 1)) * ui::tree_view_row_height + 2;
}

}  // namespace

const std::vector<std::string>& packet_size_names() {
    static const std::vector<std::string> names{"Normal", "Slow", "Slowest"};
    return names;
}

std::size_t packet_size_choice(const std::string& stored) {
    if (stored.size() != 1 || stored[0] < '0') return 0;
    const auto choice = static_cast<std::size_t>(stored[0] - '0');
    return choice < packet_size_names().size() ? choice : 0;
}

general_page_layout lay_out_general_page(std::size_t languages) {
    general_page_layout layout;
    layout.language_top = row;
    layout.packet_top = layout.language_top + list_height(languages) + 6;
    layout.debug_top = layout.packet_top + list_height(packet_size_names().size()) + 6;
    const int about_top = layout.debug_top + 2 * row + 8;
    layout.about = {0, about_top, page_width, about_top + about_height};
    return layout;
}

general_settings_page::general_settings_page(general_page_facts facts) : facts_(std::move(facts)) {}

general_settings_page::~general_settings_page() {
    if (window_ != 0 && wsl::is_window(window_)) wsl::destroy_window(window_);
}

bool general_settings_page::create(wsl::hwnd dialog, std::string& error) {
    if (!register_object_window_class(page_class_name) || !ui::register_tree_view_class()) {
        error = "the settings page's window classes could not be registered: " + wsl::last_error();
        return false;
    }
    const general_page_layout layout = lay_out_general_page(std::max<std::size_t>(language_items(facts_.languages).size(), 1));
    const int language_top = layout.language_top, packet_top = layout.packet_top, debug_top = layout.debug_top;
    const int languages = layout.packet_top - 6 - language_top;
    const int packet_sizes = layout.debug_top - 6 - packet_top;
    const wsl::rect about = layout.about;
    wsl::create_struct spec;
    spec.class_name = page_class_name;
    spec.text = ui::language_text_or_key("GENERAL_SETTINGS");
    spec.style = wsl::WS_CHILD;
    spec.parent = dialog;
    spec.width = page_width;
    spec.height = about.bottom;
    // The record is published while the window is created, before the
    // dialog hears of its new child.
    window_ = create_object_window(spec, *this);
    if (window_ == 0) {
        error = "the general settings page could not be created: " + wsl::last_error();
        return false;
    }
    const std::uint32_t tab = wsl::WS_TABSTOP;
    const std::vector<control_spec> controls{
        {"Static", ui::language_text_or_key("CONNECTED_TO"), 0, general_page_control::connected_to, {0, 4, label_width, row}},
        {"Edit", facts_.server, tab | wsl::ES_READONLY, general_page_control::server, {field_left, 0, page_width, row - 4}},
        {"Static", ui::language_text_or_key("SELECTED_LANGUAGE"), 0, general_page_control::selected_language,
         {0, language_top + 4, label_width, language_top + row}},
        {ui::tree_view_class_name, "", tab, general_page_control::language,
         {field_left, language_top, page_width, language_top + languages}},
        {"Static", ui::language_text_or_key("SELECTED_MTU"), 0, general_page_control::selected_mtu,
         {0, packet_top + 4, label_width, packet_top + row}},
        {ui::tree_view_class_name, "", tab, general_page_control::packet_size,
         {field_left, packet_top, page_width, packet_top + packet_sizes}},
        {"Button", ui::language_text_or_key("ENABLE_DEBUG_LOG"), tab | wsl::BS_AUTOCHECKBOX,
         general_page_control::debug_log, {0, debug_top, page_width, debug_top + row - 4}},
        {"Button", ui::language_text_or_key("SHOW_LOG_FILE"), tab, general_page_control::log_file,
         {0, debug_top + row, 140, debug_top + 2 * row}},
        {"Static", facts_.about, 0, general_page_control::about_text, about},
    };
    if (!create_child_controls(window_, controls, error)) return false;
    fill_controls();
    return true;
}

void general_settings_page::fill_controls() {
    const wsl::hwnd languages = wsl::get_dlg_item(window_, general_page_control::language);
    for (const ui::menu_item* item : language_items(facts_.languages)) {
        const auto at = ui::tree_view_insert(languages, ui::tree_view_count(languages), item->text,
                                             static_cast<std::intptr_t>(item->id));
        if (at && item->checked) ui::tree_view_select(languages, *at);
    }
    // Without configured languages the box names the one in use; choosing
    // it changes nothing.
    if (ui::tree_view_count(languages) == 0 && !facts_.current_language.empty()) {
        ui::tree_view_insert(languages, 0, facts_.current_language, 0);
        ui::tree_view_select(languages, 0);
    }
    const wsl::hwnd sizes = wsl::get_dlg_item(window_, general_page_control::packet_size);
    for (const std::string& name : packet_size_names())
        ui::tree_view_insert(sizes, ui::tree_view_count(sizes), name, 0);
    ui::tree_view_select(sizes, packet_size_choice(facts_.read_packet_size ? facts_.read_packet_size() : ""));
    // In debug mode the log stays in it: the switch shows that and is locked.
    if (facts_.debug_log) {
        const wsl::hwnd debug = wsl::get_dlg_item(window_, general_page_control::debug_log);
        wsl::send_message(debug, wsl::BM_SETCHECK, wsl::BST_CHECKED, 0);
        wsl::enable_window(debug, false);
    }
}

void general_settings_page::publish_record(wsl::hwnd window) {
    record_.page = window;
    set_page_name(record_, "GENERAL_SETTINGS");
    wsl::get_window_rect(window, record_.rectangle);
    record_.order = 0;
    wsl::set_prop(window, settings_struct_property, reinterpret_cast<std::intptr_t>(&record_));
}

void general_settings_page::apply() {
    // The language's own menu id: the language menu numbers its items by
    // their place among the configured entries, separators included.
    const wsl::hwnd languages = wsl::get_dlg_item(window_, general_page_control::language);
    if (const auto chosen = ui::tree_view_selection(languages))
        if (const auto id = ui::tree_view_value(languages, *chosen); id && *id != 0)
            wsl::post_message(facts_.main_window, wsl::WM_COMMAND, static_cast<wsl::wparam>(*id), 0);
    const std::size_t size =
        ui::tree_view_selection(wsl::get_dlg_item(window_, general_page_control::packet_size)).value_or(0);
    if (facts_.write_packet_size) facts_.write_packet_size(std::to_string(size));
    wsl::post_message(facts_.main_window, wsl::WM_COMMAND,
                      static_cast<wsl::wparam>(packet_size_command_first + static_cast<int>(size)), 0);
    const wsl::hwnd debug = wsl::get_dlg_item(window_, general_page_control::debug_log);
    if (wsl::send_message(debug, wsl::BM_GETCHECK, 0, 0) == wsl::BST_CHECKED)
        wsl::post_message(facts_.main_window, wsl::WM_COMMAND, enable_debug_command, 0);
}

wsl::lresult general_settings_page::on_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                               wsl::lparam l) {
    switch (message) {
    case wsl::WM_CREATE:
        publish_record(window);
        return 0;
    case wsl::WM_ERASEBKGND:
        return 1;
    case wsl::WM_CTLCOLORBTN:
        // The check box lies on the page's white; push buttons keep their face.
        if (static_cast<wsl::hwnd>(l) == wsl::get_dlg_item(window, general_page_control::debug_log))
            return static_cast<wsl::lresult>(wsl::get_stock_brush(wsl::WHITE_BRUSH));
        return wsl::def_window_proc(window, message, w, l);
    case wsl::WM_PAINT:
        return paint_plain_background(window, page_background);
    case wsl::WM_COMMAND:
        if (wsl::low_word(w) == wsl::IDOK) apply();
        if (wsl::low_word(w) == general_page_control::log_file)
            wsl::post_message(facts_.main_window, wsl::WM_COMMAND, general_page_control::log_file, 0);
        return 0;
    case wsl::WM_DESTROY:
        wsl::remove_prop(window, settings_struct_property);
        if (window == window_) window_ = 0;
        return wsl::def_window_proc(window, message, w, l);
    default:
        return wsl::def_window_proc(window, message, w, l);
    }
}

}  // namespace qor
