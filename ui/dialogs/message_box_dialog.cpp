/*
 * Builds and runs the program's own message box on top of dialog_host. show runs a template
 * holding an icon static, a text static and two buttons, then turns the dialog's answer into the
 * message box result. on_init fills the icon and text, hides the second button for MB_OK, and
 * calls arrange. arrange sizes every control from the measured rich text before the dialog is
 * centred. show_message_box translates the keys first, and install_message_box_dialog hands it to
 * wsl as the message box view.
 */
#include "ui/dialogs/message_box_dialog.h"

#include <algorithm>
#include <utility>

#include "core/utf.h"
#include "platform/wsl/wsl.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/dialogs/message_icon.h"
#include "ui/language.h"
#include "ui/rich_text/pango_measurer.h"
#include "ui/rich_text/rich_document.h"
#include "ui/rich_text/rich_layout.h"
#include "ui/widgets/static_control.h"

namespace qor::ui {
namespace {

// Pixel sizes in the client area that arrange uses to place the icon, the text and the button row.
constexpr int margin = 12;
constexpr int icon_size = 32;
constexpr int button_width = 80;
constexpr int button_height = 24;
constexpr int button_gap = 10;
// Floor on the client width, so a box with a short text and one button is never narrower than
// this.
constexpr int least_client_width = 200;

// Turns each CRLF pair into a rich-text <br>; a lone "\n" or "\r" is left as it is. Adding 4 moves
// the search past the inserted tag, so "a\r\n\r\nb" becomes "a<br><br>b".
std::string with_rich_breaks(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, "<br>");
        at += 4;
    }
    return text;
}

// The language text of a button's key, else its usual English word.
std::string button_text(const std::string& key, const char* fallback) {
    // The translation comes back wide and is converted to UTF-8; an empty translation falls back
    // to the English word.
    const std::string text = xstd::wide_to_utf8(program_language_texts().translate(key));
    return text.empty() ? fallback : text;
}

// The bounds are a placeholder that arrange replaces. For MB_YESNO the IDOK and IDCANCEL buttons
// carry the Yes and No labels, so show must map their ids back. Every other type gets the
// untranslated labels "OK" and "Cancel".
dialog_template message_box_template(const std::string& caption, std::uint32_t type) {
    dialog_template layout;
    layout.style = wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU;
    layout.ex_style = (type & wsl::MB_TOPMOST) != 0 ? wsl::WS_EX_TOPMOST : 0;
    layout.bounds = {0, 0, 180, 60};  // arranged for the text on init
    layout.title = caption;
    const bool yes_no = (type & wsl::MB_TYPEMASK) == wsl::MB_YESNO;
    const std::uint32_t visible = wsl::WS_VISIBLE;
    layout.items = {
        {"Static", "", visible | wsl::SS_BITMAP, 0, message_icon_id, {}},
        {"Static", "", visible, 0, message_text_id, {}},
        {"Button", yes_no ? button_text("IDC_YES", "Yes") : "OK",
         visible | wsl::WS_TABSTOP | wsl::BS_DEFPUSHBUTTON, 0, wsl::IDOK, {}},
        {"Button", yes_no ? button_text("IDC_NO", "No") : "Cancel", visible | wsl::WS_TABSTOP, 0,
         wsl::IDCANCEL, {}},
    };
    return layout;
}

}  // namespace

// Unlike button_text, this falls back to the key itself, so a missing translation shows the key.
std::string language_text_or_key(const std::string& key) {
    const std::string text = xstd::wide_to_utf8(program_language_texts().translate(key));
    return text.empty() ? key : text;
}

// The CRLF conversion happens once, here, so on_init and arrange both see the rich-text form.
message_box_dialog::message_box_dialog(wsl::hwnd owner, std::string text, std::string caption, std::uint32_t type)
    : dialog_host(owner), text_(with_rich_breaks(std::move(text))), caption_(std::move(caption)), type_(type) {}

int message_box_dialog::show() {
    const wsl::lresult result = run(message_box_template(caption_, type_));
    // Only IDOK counts as Yes; Cancel, Escape or closing the box all give IDNO. Other types return
    // the dialog's result unchanged.
    if ((type_ & wsl::MB_TYPEMASK) == wsl::MB_YESNO) return result == wsl::IDOK ? wsl::IDYES : wsl::IDNO;
    return static_cast<int>(result);
}

// The order matters: the text and the visible buttons must be set before arrange measures them,
// and centring must come after arrange. Otherwise the placeholder 180x60 bounds would be centred.
bool message_box_dialog::on_init() {
    const wsl::hwnd icon = wsl::get_dlg_item(window(), message_icon_id);
    wsl::bitmap picture = draw_message_icon(message_icon_of(type_), icon_size);
    // draw_message_icon returns an empty bitmap when the type asks for no icon, and the static is
    // then hidden.
    if (picture.empty()) {
        wsl::show_window(icon, wsl::SW_HIDE);
    } else {
        set_static_image(icon, std::move(picture));
    }
    wsl::set_window_text(wsl::get_dlg_item(window(), message_text_id), text_);
    // Only MB_OK shows a single button, which matches arrange's count of one.
    if ((type_ & wsl::MB_TYPEMASK) == wsl::MB_OK) wsl::show_window(wsl::get_dlg_item(window(), wsl::IDCANCEL), wsl::SW_HIDE);
    arrange();
    centre_dialog(window(), owner());
    if ((type_ & wsl::MB_SETFOREGROUND) != 0) wsl::set_foreground_window(window());
    return true;
}

void message_box_dialog::arrange() {
    pango_measurer measurer;
    const rich_layout text = lay_out_rich_text(rich_document(text_), wsl::dialog_font(), message_text_width, measurer);
    const bool has_icon = message_icon_of(type_) != message_icon::none;
    // With an icon, the text starts at 12*2+32 = 56 pixels; without one, at the 12-pixel margin.
    const int text_left = has_icon ? margin * 2 + icon_size : margin;
    const int text_width = std::max(text.width, 1);
    // With an icon the text area is at least 32 pixels tall, so the buttons sit below the icon.
    // The floor of 1 keeps an empty text from giving a zero size.
    const int text_height = std::max(text.height, has_icon ? icon_size : 1);
    // Only MB_OK has one button; every other type, MB_YESNO included, is laid out with two.
    const int buttons = (type_ & wsl::MB_TYPEMASK) == wsl::MB_OK ? 1 : 2;
    const int buttons_width = buttons * button_width + (buttons - 1) * button_gap;
    // Example: text 300 wide with an icon gives 56+300+12 = 368. Two buttons need 2*80+10+24 =
    // 194, and the floor is 200, so the client is 368 wide.
    const int client_width =
        std::max({text_left + text_width + margin, buttons_width + 2 * margin, least_client_width});
    // Example: text 40 high gives buttons_top = 12+40+12 = 64 and a client height of 64+24+12 =
    // 100.
    const int buttons_top = margin + text_height + margin;
    const int client_height = buttons_top + button_height + margin;

    wsl::move_window(wsl::get_dlg_item(window(), message_icon_id), margin, margin, icon_size, icon_size, false);
    wsl::move_window(wsl::get_dlg_item(window(), message_text_id), text_left, margin, text_width + 2,
                     text_height, false);
    // The button row is centred. With a client width of 368 and a row of 170, OK goes at x = 99
    // and Cancel at x = 189.
    int x = (client_width - buttons_width) / 2;
    for (const std::intptr_t id : {std::intptr_t{wsl::IDOK}, std::intptr_t{wsl::IDCANCEL}}) {
        // With one button, the hidden Cancel is left where the template put it.
        if (id == wsl::IDCANCEL && buttons == 1) break;
        wsl::move_window(wsl::get_dlg_item(window(), id), x, buttons_top, button_width, button_height, false);
        x += button_width + button_gap;
    }
    // The client size is set last, after all children are placed.
    set_client_size(window(), client_width, client_height);
}

int show_message_box(wsl::hwnd owner, const std::string& text_key, const std::string& caption_key,
                     std::uint32_t type) {
    // Both the text and the caption are language keys, translated here, with the key shown when
    // there is no text.
    message_box_dialog box(owner, language_text_or_key(text_key), language_text_or_key(caption_key), type);
    return box.show();
}

}  // namespace qor::ui

namespace qor::ui {

// From now on wsl routes its message box calls to show_message_box.
void install_message_box_dialog() { wsl::set_message_box_view(&show_message_box); }

}  // namespace qor::ui
