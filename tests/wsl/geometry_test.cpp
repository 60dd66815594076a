// Window geometry: client rectangles from WM_NCCALCSIZE, coordinate mapping,
// set_window_pos and its messages, z-order, hit testing and shapes.

#include <gtest/gtest.h>

#include "platform/wsl/geometry.h"
#include "platform/wsl/system_metrics.h"
#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::message_log;

using wsl_test::create_at;

TEST(wsl_geometry, default_frames_leave_the_client_rectangle_the_styles_ask_for) {
    struct frame_case {
        std::uint32_t style, ex_style;
        rect client;  // relative to the window's top-left; the window is 200 x 100
    };
    // The window is 200 by 100; client insets are 1 for a border, 3 for a dialog frame, 6 for a
    // sizing frame with a client edge, 19 below the frame for a caption and 15 for a tool
    // window's, and 17 for each scroll bar.
    const frame_case cases[] = {
        {WS_POPUP, 0, {0, 0, 200, 100}},
        {WS_POPUP | WS_BORDER, 0, {1, 1, 199, 99}},
        {WS_POPUP | WS_DLGFRAME, 0, {3, 3, 197, 97}},
        {WS_POPUP | WS_THICKFRAME, WS_EX_CLIENTEDGE, {6, 6, 194, 94}},
        {WS_POPUP | WS_CAPTION, 0, {3, 3 + 19, 197, 97}},
        {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {3, 3 + 15, 197, 97}},
        {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 200 - 17, 100 - 17}},
    };
    const std::string name = wsl_test::class_with(def_window_proc);
    for (const auto& c : cases) {
        const hwnd window = create_at(name, rect_of_size(300, 200, 200, 100), c.style, 0, c.ex_style);
        rect client, outer;
        ASSERT_TRUE(get_client_rect(window, client));
        ASSERT_TRUE(get_window_rect(window, outer));
        EXPECT_EQ(outer, rect_of_size(300, 200, 200, 100));
        // The client rectangle always starts at (0, 0); its offset in the window shows only
        // through client_to_screen of the origin.
        EXPECT_EQ(client, (rect{0, 0, c.client.width(), c.client.height()})) << std::hex << c.style;
        point origin{};
        client_to_screen(window, origin);
        EXPECT_EQ(origin, (point{300 + c.client.left, 200 + c.client.top})) << std::hex << c.style;
        destroy_window(window);
    }
}

TEST(wsl_geometry, a_procedure_sets_its_own_non_client_area) {
    // A frame of 7 on three sides and 7 + 21 at the top, as a skinned dialog has.
    const std::string name = wsl_test::class_with([](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        // lparam points to the window rectangle, and the procedure shrinks it to the client area
        // itself: 300 - 14 = 286 wide, 200 - 35 = 165 high.
        if (m == WM_NCCALCSIZE) {
            rect& r = *reinterpret_cast<rect*>(l);
            r = {r.left + 7, r.top + 28, r.right - 7, r.bottom - 7};
            return 0;
        }
        return def_window_proc(w, m, wp, l);
    });
    const hwnd window = create_at(name, rect_of_size(10, 20, 300, 200), WS_POPUP);
    rect client;
    get_client_rect(window, client);
    EXPECT_EQ(client, (rect{0, 0, 286, 165}));
    point p{5, 6};
    client_to_screen(window, p);
    EXPECT_EQ(p, (point{10 + 7 + 5, 20 + 28 + 6}));
    // screen_to_client undoes client_to_screen exactly.
    screen_to_client(window, p);
    EXPECT_EQ(p, (point{5, 6}));
    destroy_window(window);
}

TEST(wsl_geometry, children_are_placed_in_their_parents_client_coordinates) {
    const std::string name = wsl_test::class_with(def_window_proc);
    const hwnd top = create_at(name, rect_of_size(100, 50, 400, 300), WS_POPUP | WS_CAPTION);
    const hwnd child = create_at(name, rect_of_size(20, 30, 100, 80), WS_CHILD | WS_BORDER, top);
    const hwnd grandchild = create_at(name, rect_of_size(5, 6, 10, 10), WS_CHILD, child);
    rect r;
    // top's caption frame puts its client at (100 + 3, 50 + 22); child sits at +(20, 30) with a
    // 1-pixel border, giving (124, 103).
    get_window_rect(grandchild, r);
    // top's client origin (103, 72), child's (124, 103), grandchild at +(5, 6).
    EXPECT_EQ(r, rect_of_size(129, 109, 10, 10));
    point points[] = {{0, 0}, {7, 8}};
    // Maps into top's client: 129 - 103 = 26 and 109 - 72 = 37.
    ASSERT_TRUE(map_window_points(grandchild, top, points));
    EXPECT_EQ(points[0], (point{26, 37}));
    EXPECT_EQ(points[1], (point{33, 45}));
    rect mapped{0, 0, 10, 10};
    // A target of 0 means the screen, so the mapped rectangle is the grandchild's screen
    // rectangle.
    ASSERT_TRUE(map_window_rect(grandchild, 0, mapped));
    EXPECT_EQ(mapped, rect_of_size(129, 109, 10, 10));
    EXPECT_EQ(get_ancestor_top_level(grandchild), top);
    point missing{};
    // An unknown handle makes client_to_screen fail.
    EXPECT_FALSE(client_to_screen(0xDEAD, missing));
    destroy_window(top);
}

TEST(wsl_geometry, set_window_pos_sends_its_messages_in_order) {
    message_log log;
    const std::string name = wsl_test::logging_class(log);
    const hwnd window = create_at(name, rect_of_size(0, 0, 100, 100), WS_POPUP);
    struct move_case {
        int x, y, cx, cy;
        std::uint32_t flags;
        std::vector<std::uint32_t> expected;
    };
    // A move alone sends no WM_NCCALCSIZE; a size or SWP_FRAMECHANGED does; SWP_NOSENDCHANGING
    // leaves out WM_WINDOWPOSCHANGING; WM_MOVE and WM_SIZE come only after WM_WINDOWPOSCHANGED,
    // and the 1, 2, 3, 4 values are ignored under SWP_NOMOVE and SWP_NOSIZE.
    const move_case cases[] = {
        {10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED,
         {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED}},
        {1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING,
         {WM_WINDOWPOSCHANGED}},
    };
    for (const auto& c : cases) {
        // The log is cleared for each case, so only that call's messages are compared.
        log.clear();
        ASSERT_TRUE(set_window_pos(window, HWND_TOP, c.x, c.y, c.cx, c.cy, c.flags));
        std::vector<std::uint32_t> seen;
        for (const auto& entry : log.entries()) seen.push_back(entry.message);
        EXPECT_EQ(seen, c.expected) << std::hex << c.flags;
    }
    rect r;
    get_window_rect(window, r);
    // The final place keeps the first case's move and the second case's size.
    EXPECT_EQ(r, rect_of_size(10, 20, 150, 60));
    destroy_window(window);
}

TEST(wsl_geometry, windowposchanging_may_change_the_place_and_move_window_reports_the_client) {
    std::vector<std::pair<std::uint32_t, lparam>> seen;
    const std::string name = wsl_test::class_with([&](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        // Whatever width is asked for, the handler changes it to 77 before the window is placed.
        if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<window_pos*>(l)->cx = 77;  // fixed width
        if (m == WM_MOVE || m == WM_SIZE) seen.emplace_back(m, l);
        return def_window_proc(w, m, wp, l);
    });
    const hwnd window = create_at(name, {}, WS_POPUP | WS_BORDER);
    // Drops the messages sent during creation, so only move_window's are compared.
    seen.clear();
    ASSERT_TRUE(move_window(window, -30, 40, 500, 50, true));
    rect r;
    get_window_rect(window, r);
    EXPECT_EQ(r, rect_of_size(-30, 40, 77, 50));
    // With the 1-pixel border the client is 77 - 2 by 50 - 2 and starts at (-30 + 1, 40 + 1);
    // WM_SIZE arrives before WM_MOVE, and a negative x survives packing into lparam.
    const std::vector<std::pair<std::uint32_t, lparam>> expected = {
        {WM_SIZE, point_to_lparam({75, 48})}, {WM_MOVE, point_to_lparam({-29, 41})}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(point_from_lparam(point_to_lparam({-29, 41})), (point{-29, 41}));
    destroy_window(window);
}

TEST(wsl_geometry, z_order_of_top_level_windows_keeps_topmost_ones_above) {
    const std::string name = wsl_test::class_with(def_window_proc);
    const hwnd a = create_at(name, rect_of_size(0, 0, 10, 10), WS_POPUP);
    const hwnd b = create_at(name, rect_of_size(0, 0, 10, 10), WS_POPUP);
    const hwnd pinned = create_at(name, rect_of_size(0, 0, 10, 10), WS_POPUP, 0, WS_EX_TOPMOST);
    const hwnd c = create_at(name, rect_of_size(0, 0, 10, 10), WS_POPUP);
    const auto order_of = [&] {
        std::vector<hwnd> mine;
        for (const hwnd w : top_level_windows()) {
            if (w == a || w == b || w == c || w == pinned) mine.push_back(w);
        }
        return mine;
    };
    // Newer windows sit above older ones, and the WS_EX_TOPMOST window is above all of them;
    // order_of lists the four from the top down.
    EXPECT_EQ(order_of(), (std::vector<hwnd>{pinned, c, b, a}));
    const std::uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    struct restack_case {
        hwnd window, after;
        std::vector<hwnd> expected;
    };
    const restack_case cases[] = {
        {a, HWND_TOP, {pinned, a, c, b}},
        {c, HWND_BOTTOM, {pinned, a, b, c}},
        {b, HWND_TOPMOST, {b, pinned, a, c}},
        {pinned, HWND_NOTOPMOST, {b, pinned, a, c}},
        {a, HWND_TOP, {b, a, pinned, c}},
        {c, a, {b, a, c, pinned}},
    };
    for (const auto& step : cases) {
        ASSERT_TRUE(set_window_pos(step.window, step.after, 0, 0, 0, 0, keep));
        EXPECT_EQ(order_of(), step.expected) << step.window << " after " << step.after;
    }
    for (const hwnd w : {a, b, c, pinned}) destroy_window(w);
}

TEST(wsl_geometry, window_from_point_finds_the_deepest_visible_window_inside_shapes) {
    const std::string name = wsl_test::class_with(def_window_proc);
    const hwnd back = create_at(name, rect_of_size(1000, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    const hwnd front = create_at(name, rect_of_size(1100, 100, 200, 200), WS_POPUP | WS_VISIBLE);
    const hwnd child = create_at(name, rect_of_size(10, 10, 50, 50), WS_CHILD | WS_VISIBLE, front);
    const hwnd hidden = create_at(name, rect_of_size(100, 10, 50, 50), WS_CHILD, front);
    const hwnd disabled = create_at(name, rect_of_size(10, 100, 50, 50), WS_CHILD | WS_VISIBLE | WS_DISABLED, front);
    struct point_case {
        point at;
        hwnd expected;
    };
    // Rectangles exclude their right and bottom edges, so (1300, 300) is outside front; the hidden
    // child at (1210, 115) and the disabled one at (1115, 205) are passed over, and front is found
    // instead.
    std::vector<point_case> cases = {
        {{1050, 50}, back},   {{1180, 180}, front},  {{1115, 115}, child},
        {{1210, 115}, front}, {{1115, 205}, front},  {{1299, 299}, front},
        {{1300, 300}, 0},     {{999, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(window_from_point(c.at), c.expected) << c.at.x << "," << c.at.y;
    // Cutting the front window's top-left quarter away shows the back one there.
    region shape(rect{0, 0, 200, 200});
    // The region is in front's own coordinates; removing its top-left quarter makes (1180, 180),
    // front-local (80, 80), fall through to back.
    shape.subtract(rect{0, 0, 100, 100});
    ASSERT_TRUE(set_window_rgn(front, shape, false));
    EXPECT_EQ(window_from_point({1180, 180}), back);
    EXPECT_EQ(window_from_point({1250, 150}), front);
    // The child lies inside the removed quarter, so window_from_point skips it as well.
    EXPECT_EQ(window_from_point({1115, 115}), back) << "the cut takes the child's part too";
    // child_window_from_point takes front's client coordinates and still finds the child under the
    // removed quarter; a point with no child gives front itself and a point outside front gives 0.
    EXPECT_EQ(child_window_from_point(front, {15, 15}), child);
    EXPECT_EQ(child_window_from_point(front, {150, 150}), front);
    EXPECT_EQ(child_window_from_point(front, {500, 5}), 0u);
    // nullopt removes the region, and front is found again at (1180, 180).
    ASSERT_TRUE(set_window_rgn(front, std::nullopt, false));
    EXPECT_EQ(window_from_point({1180, 180}), front);
    (void)hidden;
    (void)disabled;
    destroy_window(back);
    destroy_window(front);
}

TEST(wsl_geometry, the_default_hit_test_names_each_part_of_the_frame) {
    const std::string name = wsl_test::class_with(def_window_proc);
    // 4-pixel sizing frame, 19-pixel caption, vertical and horizontal scroll bars.
    const hwnd window = create_at(name, rect_of_size(100, 100, 200, 150),
                                  WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL);
    struct hit_case {
        point at;
        int expected;
    };
    // The window spans x 100 to 299 and y 100 to 249; the caption starts 4 in, at y 104, so y 110
    // is on it; the scroll bars take 17 pixels inside the frame's 4, so x 290 is on the vertical
    // one and y 240 on the horizontal one, and a point on both is the grow box.
    const hit_case cases[] = {
        {{99, 150}, HTNOWHERE},  {{100, 100}, HTTOPLEFT},     {{200, 101}, HTTOP},
        {{299, 100}, HTTOPRIGHT}, {{101, 150}, HTLEFT},       {{298, 150}, HTRIGHT},
        {{100, 249}, HTBOTTOMLEFT}, {{200, 248}, HTBOTTOM},   {{299, 249}, HTBOTTOMRIGHT},
        {{200, 110}, HTCAPTION},  {{150, 150}, HTCLIENT},     {{290, 150}, HTVSCROLL},
        {{150, 240}, HTHSCROLL},  {{290, 240}, HTGROWBOX},
    };
    for (const auto& c : cases) {
        // Hit testing is done by sending WM_NCHITTEST with the screen point packed into lparam.
        EXPECT_EQ(send_message(window, WM_NCHITTEST, 0, point_to_lparam(c.at)), c.expected)
            << c.at.x << "," << c.at.y;
    }
    destroy_window(window);
}

TEST(wsl_geometry, the_headless_screen_and_work_area) {
    // The headless screen is 1280 by 1024 and the work area covers all of it.
    EXPECT_EQ(get_work_area(), (rect{0, 0, 1280, 1024}));
    EXPECT_EQ(get_system_metrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(get_system_metrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(get_system_metrics(SM_CXVSCROLL), 17);
    // An unknown metric index gives 0.
    EXPECT_EQ(get_system_metrics(-1), 0);
}

}  // namespace
