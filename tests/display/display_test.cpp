// The display backend on a real X server (Xvfb, started by each test):
// windows appear where and as large as they are, shapes cut them, and input
// from xdotool arrives as the right messages.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "pixel_checks.h"
#include "platform/wsl/sdl_backend.h"
#include "platform/wsl/wsl.h"
#include "x_tools.h"
#include "xvfb_server.h"

namespace {

using namespace wsl;
using display_test::patch_class;
using display_test::screenshot;
using display_test::xdotool;

// One message seen by the test window, kept in arrival order in seen_.
struct received {
    std::uint32_t message;
    wparam w;
    lparam l;
};

class display : public ::testing::Test {
protected:
    // DISPLAY must point at this test's Xvfb before sdl_backend::start so the backend connects to
    // it; the class procedure forwards to the fixture object that registered it.
    void SetUp() override {
        if (!display_test::xvfb_server::available()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<display_test::xvfb_server>();
        setenv("DISPLAY", server_->display().c_str(), 1);
        std::string error;
        backend_ = sdl_backend::start(error);
        ASSERT_TRUE(backend_) << error;
        install_backend(backend_);
        class_name_ = "display_test_window";
        if (!class_registered(class_name_)) {
            register_class(class_name_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
                return procedure(w, m, wp, l);
            });
        }
    }
    // The window goes while its backend is still installed, and the backend goes before the X
    // server it is connected to.
    void TearDown() override {
        if (window_ != 0) destroy_window(window_);
        install_backend(nullptr);
        backend_.reset();
        unregister_class(class_name_);
        unsetenv("DISPLAY");
        server_.reset();
    }

    // Records button and character messages and marks the end of a drag. Returning 1 for
    // WM_ERASEBKGND leaves the whole client area to WM_PAINT, which fills it red without text_ or
    // white with it; the tests tell windows apart by these colour classes.
    lresult procedure(hwnd w, std::uint32_t m, wparam wp, lparam l) {
        switch (m) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_CHAR: seen_.push_back({m, wp, l}); break;
            case WM_EXITSIZEMOVE: moved_ = true; break;
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: {
                paint_struct ps;
                dc* context = begin_paint(w, ps);
                rect client;
                get_client_rect(w, client);
                context->fill_rect(client, text_.empty() ? rgb(220, 0, 0) : rgb(255, 255, 255));
                if (!text_.empty()) {
                    // Text starts 10 pixels in from the client corner, so a window at x 100 puts
                    // the first word near x 110.
                    rect line{10, 10, client.right, client.bottom};
                    context->set_bk_mode(TRANSPARENT);
                    context->draw_text(text_, line, DT_SINGLELINE | DT_NOPREFIX);
                }
                end_paint(w, ps);
                return 0;
            }
            default: break;
        }
        return def_window_proc(w, m, wp, l);
    }

    // WS_VISIBLE is always added; only the last window made is kept in window_ for TearDown to
    // destroy.
    hwnd open(rect r, std::uint32_t style) {
        create_struct spec;
        spec.class_name = class_name_;
        spec.style = style | WS_VISIBLE;
        spec.x = r.left;
        spec.y = r.top;
        spec.width = r.width();
        spec.height = r.height();
        window_ = create_window(spec);
        return window_;
    }

    // Handles messages and display events until `done` holds; false when it
    // does not within a generous limit (a broken backend, not a slow one).
    bool pump_until(const std::function<bool()>& done) {
        // Each round drains the queued messages first, then tests done, then lets the backend wait
        // up to 20 ms for display events.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < limit) {
            msg m;
            while (peek_message(m, {}, PM_REMOVE)) {
                translate_message(m);
                dispatch_message(m);
            }
            if (done()) return true;
            backend_->pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        }
        return false;
    }

    // Classifies a patch of a screenshot of the whole 1280 by 1024 screen.
    std::string class_at(rect patch) {
        return patch_class(screenshot(server_->display(), {0, 0, 1280, 1024}), patch);
    }
    bool shows(rect patch, const std::string& expected) { return class_at(patch) == expected; }

    std::unique_ptr<display_test::xvfb_server> server_;
    std::shared_ptr<sdl_backend> backend_;
    std::string class_name_;
    hwnd window_ = 0;
    std::vector<received> seen_;
    bool moved_ = false;
    std::string text_;  // drawn in black on white instead of the red fill
};

// A 3 by 3 patch whose top-left corner is at x, y.
rect patch_at(int x, int y) { return rect_of_size(x, y, 3, 3); }

TEST_F(display, a_borderless_window_appears_at_its_place_with_its_size) {
    open(rect_of_size(100, 120, 200, 150), WS_POPUP);
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(190, 190), "red"); }));
    const auto shot = screenshot(server_->display(), {0, 0, 1280, 1024});
    struct patch_case {
        point at;
        bool red;
    };
    // The window covers x 100..299 and y 120..269; a patch at 297 spans 297..299, still inside,
    // while 96..98, 116..118, 301 and 271 fall just outside.
    const patch_case cases[] = {
        {{100, 120}, true},  {{297, 120}, true},  {{100, 267}, true},  {{297, 267}, true},
        {{96, 120}, false},  {{100, 116}, false}, {{301, 200}, false}, {{200, 271}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patch_class(shot, patch_at(c.at.x, c.at.y)) == "red", c.red) << c.at.x << "," << c.at.y;
    }
}

TEST_F(display, a_shaped_out_corner_shows_the_screen_behind) {
    const std::string behind = class_at(patch_at(105, 125));
    ASSERT_NE(behind, "red");
    const hwnd window = open(rect_of_size(100, 120, 200, 150), WS_POPUP);
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(105, 125), "red"); }));
    // The shape is in window coordinates: removing 40 by 40 from its corner uncovers screen x
    // 100..139, y 120..159, which holds the patch at 105,125 but not the one at 145,125.
    region shape(rect{0, 0, 200, 150});
    shape.subtract(rect{0, 0, 40, 40});
    ASSERT_TRUE(set_window_rgn(window, shape, true));
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(105, 125), behind); }));
    EXPECT_EQ(class_at(patch_at(150, 200)), "red");
    EXPECT_EQ(class_at(patch_at(145, 125)), "red") << "only the corner goes";
}

TEST_F(display, clicks_arrive_at_their_client_coordinates) {
    open(rect_of_size(100, 120, 200, 150), WS_POPUP);
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(190, 190), "red"); }));
    xdotool(server_->display(), {"mousemove", "150", "200", "click", "1"});
    ASSERT_TRUE(pump_until([&] { return seen_.size() >= 2; }));
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen_[1].message, WM_LBUTTONUP);
    // Screen 150,200 minus the window's corner at 100,120 gives 50,80; a borderless popup's client
    // area starts at its window corner.
    for (const auto& m : seen_) EXPECT_EQ(point_from_lparam(m.l), (point{50, 80}));
}

TEST_F(display, dragging_the_caption_moves_the_window_by_as_much) {
    // A 3-pixel dialog frame and a 19-pixel caption: the caption is y 303..321.
    const hwnd window = open(rect_of_size(300, 300, 240, 160), WS_POPUP | WS_CAPTION);
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(400, 400), "red"); }));
    // The drag from 400,310 to 450,340 moves by 50,30, so the window's corner should go from
    // 300,300 to 350,330.
    xdotool(server_->display(), {"mousemove", "400", "310", "mousedown", "1", "mousemove", "425", "325",
                                 "mousemove", "450", "340", "mouseup", "1"});
    ASSERT_TRUE(pump_until([&] { return moved_; }));
    rect r;
    get_window_rect(window, r);
    EXPECT_NEAR(r.left, 350, 1);
    EXPECT_NEAR(r.top, 330, 1);
    EXPECT_EQ(r.width(), 240);
    // On the screen too: the client area's red now reaches below the old bottom.
    EXPECT_TRUE(pump_until([&] { return shows(patch_at(580, 480), "red"); }));
    // 310,330 was inside the old window but is left of the new left edge at 350.
    EXPECT_NE(class_at(patch_at(310, 330)), "red") << "the old top-left corner is uncovered";
}

TEST_F(display, text_shows_where_it_was_drawn_in_words_of_its_measured_width) {
    text_ = "Hello    brave    world";  // wide gaps: words never touch
    open(rect_of_size(100, 120, 300, 60), WS_POPUP);
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(380, 160), "white"); }));
    const auto shot = screenshot(server_->display(), {0, 0, 1280, 1024});
    // Three boxes show the words stay apart; a missing or merged word fails here.
    const auto words = display_test::ink_boxes(shot, rect_of_size(100, 120, 300, 60), rgb(255, 255, 255), 5);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_NEAR(words[0].left, 110, 2);
    EXPECT_GE(words[0].top, 130);
    EXPECT_LE(words[0].bottom, 130 + text_extent(dialog_font(), "Hello").cy);
    // The span from the first word's left to the last word's right includes the gaps, so it should
    // match the extent measured for the whole string, within 3 pixels.
    const int drawn = words[2].right - words[0].left;
    EXPECT_NEAR(drawn, text_extent(dialog_font(), text_).cx, 3);
}

TEST_F(display, typed_keys_arrive_as_wm_char) {
    open(rect_of_size(100, 120, 200, 150), WS_POPUP);
    ASSERT_TRUE(pump_until([&] { return shows(patch_at(190, 190), "red"); }));
    xdotool(server_->display(), {"mousemove", "150", "200", "type", "Hi!"});
    // Only button and character messages are recorded and nothing is clicked, so the three entries
    // are the characters of "Hi!".
    ASSERT_TRUE(pump_until([&] { return seen_.size() >= 3; }));
    std::u16string typed;
    for (const auto& m : seen_) {
        if (m.message == WM_CHAR) typed.push_back(static_cast<char16_t>(m.w));
    }
    EXPECT_EQ(typed, u"Hi!");
}

}  // namespace
