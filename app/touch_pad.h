#pragma once
// The touch pad of the client: a small window with large digit buttons that
// type the session code into the main window's code field, for a person
// without a keyboard. It is created hidden with the main window and lives
// until the program ends; closing it only hides it, so it shows again where
// it was.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/settings_pages_window.h"

namespace qor {

namespace touch_pad_control {
inline constexpr int first_digit = 1038;  // "1"; 1038 to 1046 are "1" to "9"
inline constexpr int zero = 1047;
inline constexpr int f11 = 1048;          // present, never shown
inline constexpr int f12 = 1049;
}  // namespace touch_pad_control

// The keys: squares in rows of three ("1" top left, "0" under "8"), a gap
// around each.
inline constexpr int touch_pad_key_size = 56;
inline constexpr int touch_pad_key_gap = 6;

// The digit a touch-pad command types, none for other commands.
std::optional<char> touch_pad_digit(int command);

class touch_pad : public object_window {
public:
    // `code_field` is the control the digits go to; its parent is told of
    // the change as when a person types.
    touch_pad(wsl::hwnd code_field, std::function<void(const std::string&)> log);
    ~touch_pad() override;
    touch_pad(const touch_pad&) = delete;
    touch_pad& operator=(const touch_pad&) = delete;

    // Creates the window hidden; false with the reason.
    bool create(std::string& error);
    void show();
    void hide();
    wsl::hwnd window() const { return window_; }

    wsl::lresult on_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) override;

private:
    void type_digit(char digit);

    wsl::hwnd code_field_;
    std::function<void(const std::string&)> log_;
    wsl::hwnd window_ = 0;
    bool placed_ = false;  // placed once, on its first showing
};

}  // namespace qor
