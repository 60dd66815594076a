#include "ui/widgets/window_language.h"

#include <optional>
#include <string>

#include "core/utf.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/language.h"
#include "ui/widgets/skin_button.h"

namespace qor::ui {
namespace {

// The longest window text that is looked up as a key.
constexpr std::size_t longest_key = 254;

std::optional<std::string> translated(const std::string& key) {
    const std::u16string text = program_language_texts().translate(key);
    if (text.empty()) return std::nullopt;
    return xstd::wide_to_utf8(text);
}

// Replaces the window's text when it is a key with a text; "" when the
// window has no text.
std::string translate_text(wsl::hwnd window) {
    const std::string key = wsl::get_window_text(window).substr(0, longest_key);
    if (key.empty()) return key;
    if (const std::optional<std::string> text = translated(key)) wsl::set_window_text(window, *text);
    return key;
}

}  // namespace

void apply_language(wsl::hwnd window) {
    for (const wsl::hwnd child : wsl::child_windows(window)) {
        const std::string key = translate_text(child);
        if (!key.empty() && translated("TIP_" + key)) set_button_tip(child, "TIP_" + key);
    }
    translate_text(window);
}

}  // namespace qor::ui
