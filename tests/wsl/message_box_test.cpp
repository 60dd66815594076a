// Message boxes without a display: the default answer of every button set,
// the log line, and the backend seam.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/wsl/headless_backend.h"
#include "wsl_test_support.h"

namespace {

using namespace wsl;

// The low bits choose the button set and MB_DEFBUTTONn picks the nth button in it; icon,
// foreground and topmost flags change nothing. A default past the last button falls back to the
// first, and a value that names no button set answers 0.
TEST(wsl_message_box, default_answers_by_type) {
    struct answer_case {
        std::uint32_t type;
        int answer;
    };
    const answer_case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST, IDOK},  // 0x50030
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST, IDYES},  // 0x50004, the role question
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // beyond the last button: the first
        {MB_YESNO | MB_DEFBUTTON4, IDYES},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {0x7, 0},  // no button set
        {0xF | MB_ICONQUESTION, 0},
    };
    // std::hex prints the type of any failing case in hexadecimal.
    for (const auto& c : cases) EXPECT_EQ(default_answer(c.type), c.answer) << std::hex << c.type;
    EXPECT_EQ(0x50004u, MB_YESNO | MB_SETFOREGROUND | MB_TOPMOST);
    // Buttons come in display order, and the MB_DEFBUTTONn number indexes this list.
    EXPECT_EQ(message_box_buttons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
}

std::mutex g_lines_mutex;
// keep_line appends and the test reads under the same lock.
std::vector<std::string> g_lines;  // guarded by g_lines_mutex

void keep_line(const char* line) {
    std::lock_guard guard(g_lines_mutex);
    g_lines.emplace_back(line);
}

TEST(wsl_message_box, headless_box_is_logged_and_answered) {
    {
        std::lock_guard guard(g_lines_mutex);
        g_lines.clear();
    }
    mirn::set_debug_callback(keep_line);
    // MB_YESNO with MB_DEFBUTTON2 is type 0x104 and answers IDNO, which the log line shows as 7.
    const int answer = message_box(0, "client ?", "client", MB_YESNO | MB_DEFBUTTON2);
    // 0xE names no button set, so no box is shown and the call answers 0.
    const int refused = message_box(0, "broken", "box", 0xE);
    // The callback is taken off before the checks, so later logging cannot add to g_lines.
    mirn::set_debug_callback(nullptr);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(refused, 0);
    std::lock_guard guard(g_lines_mutex);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("\"client\" (\"client ?\", owner 0, type 0x104) answered 7"),
              std::string::npos)
        << g_lines[0];
    EXPECT_NE(g_lines[1].find("not shown"), std::string::npos) << g_lines[1];
}

// Records what the window system tells its backend.
class recording_backend : public headless_backend {
public:
    const char* name() const override { return "recording"; }
    void window_created(hwnd window) override { events.push_back("created " + id(window)); }
    void window_destroyed(hwnd window) override { events.push_back("destroyed " + id(window)); }
    void visibility_changed(hwnd window, bool visible) override {
        events.push_back((visible ? "shown " : "hidden ") + id(window));
    }
    // It answers IDCANCEL whatever the type, so the test can tell its answer from the headless
    // default, which for MB_OK is IDOK.
    int message_box(hwnd, const std::string& text, const std::string&, std::uint32_t) override {
        events.push_back("box " + text);
        return IDCANCEL;
    }
    std::vector<std::string> events;  // the test's thread only

private:
    static std::string id(hwnd window) { return std::to_string(window); }
};

TEST(wsl_message_box, an_installed_backend_hears_of_windows_and_boxes) {
    auto recording = std::make_shared<recording_backend>();
    // Installing nullptr below brings back the headless backend, as the second name check shows.
    install_backend(recording);
    EXPECT_STREQ(current_backend()->name(), "recording");
    const hwnd window = wsl_test::create(wsl_test::class_with(def_window_proc), 0, WS_VISIBLE);
    const int answer = message_box(window, "text", "caption", MB_OK);
    show_window(window, SW_HIDE);
    destroy_window(window);
    install_backend(nullptr);
    EXPECT_STREQ(current_backend()->name(), "headless");

    EXPECT_EQ(answer, IDCANCEL);
    const std::string id = std::to_string(window);
    // WS_VISIBLE at creation gives a "shown" event right after "created", and hiding gives
    // "hidden" before "destroyed".
    EXPECT_EQ(recording->events,
              (std::vector<std::string>{"created " + id, "shown " + id, "box text", "hidden " + id,
                                        "destroyed " + id}));
}

}  // namespace
