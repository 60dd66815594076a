#pragma once
// What a display test does to and reads from the X server: input through
// xdotool (a child process with DISPLAY set), and screenshots of the root
// window read back with Xlib into a bitmap.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"

namespace display_test {

// Runs `command` (looked up in /usr/bin and /bin) with DISPLAY set to
// `display`, waits for it and returns its standard output; throws
// std::runtime_error when it cannot run or fails.
std::string run_x_tool(const std::string& display, const std::vector<std::string>& command);

// The text of the display's clipboard (xclip); throws when there is none.
std::string clipboard_text(const std::string& display);

// Runs xdotool with `args` on `display` and waits for it; throws
// std::runtime_error when it cannot run or fails.
void xdotool(const std::string& display, const std::vector<std::string>& args);

// The pixels of `area` of the screen of `display`; throws on failure.
wsl::bitmap screenshot(const std::string& display, const wsl::rect& area);

// Takes screenshots of `area` every 100 ms until `check` holds for one;
// false when it did not within `limit`.
bool wait_for_screenshot(const std::string& display, const wsl::rect& area,
                         const std::function<bool(const wsl::bitmap&)>& check,
                         std::chrono::seconds limit);

// Checks `done` every 100 ms until it holds; false when it did not within
// `limit`.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit);

// The whole text of a file, empty when it cannot be read (yet).
std::string read_text_file(const std::string& path);

// Saves `shot` as the PNG `file` for a person to look at, and under the
// same name in $QOR_TEST_SCREENS when that names a folder.
void keep_shot(const wsl::bitmap& shot, const std::filesystem::path& file);
// The same for a screenshot of `area`.
void keep_screen(const std::string& display, const wsl::rect& area, const std::filesystem::path& file);

}  // namespace display_test
