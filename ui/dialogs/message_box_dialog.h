#pragma once
// The program's message box: a skinned dialog with an optional icon, the
// text as rich text laid out at most 500 pixels wide, and one or two
// buttons centred below it. Texts are language keys (the key itself shows
// when it has no text). MB_YESNO answers IDYES or IDNO (Escape too gives
// IDNO); other types answer IDOK (1) or IDCANCEL (2).

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_host.h"

namespace qor::ui {

inline constexpr std::intptr_t message_text_id = 1088;
inline constexpr std::intptr_t message_icon_id = 1089;
inline constexpr int message_text_width = 500;

class message_box_dialog : public dialog_host {
public:
    message_box_dialog(wsl::hwnd owner, std::string text, std::string caption, std::uint32_t type);
    int show();

protected:
    bool on_init() override;

private:
    void arrange();

    std::string text_;
    std::string caption_;
    std::uint32_t type_;
};

// The text of a language key; the key itself when it has none.
std::string language_text_or_key(const std::string& key);

// Shows the message box; the result as above.
int show_message_box(wsl::hwnd owner, const std::string& text_key, const std::string& caption_key,
                     std::uint32_t type);

// Makes wsl::message_box show this dialog when there is a display.
void install_message_box_dialog();

}  // namespace qor::ui
