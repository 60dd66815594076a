// Update regions, WM_PAINT generation and order, painting of children into
// their top-level window's surface, and saving a window as PNG.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/wsl/geometry.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/window_picture.h"
#include "wsl_test_support.h"

namespace {

using namespace wsl;

using wsl_test::create_at;

// Takes and dispatches messages until none is left, returning the WM_PAINTs
// (by window) seen on the way.
std::vector<hwnd> pump_paints() {
    // Peeking with PM_REMOVE never blocks, so the loop ends once nothing is queued; the window is
    // recorded before dispatch so the list keeps the order in which the paints were taken.
    std::vector<hwnd> painted;
    msg m;
    while (peek_message(m, {}, PM_REMOVE)) {
        if (m.message == WM_PAINT) painted.push_back(m.window);
        dispatch_message(m);
    }
    return painted;
}

// A class that fills its client area with one colour on WM_PAINT and counts
// the erase requests it got.
struct solid_class {
    colour fill;
    int erases = 0;
    std::vector<rect> painted;  // paint rectangles seen
    std::string name;
    explicit solid_class(colour c) : fill(c) {
        // The procedure captures this, so a solid_class must outlive every window created with its
        // class name.
        name = wsl_test::class_with([this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            if (m == WM_ERASEBKGND) {
                ++erases;
                // Returning 1 reports the background as erased; only the count is kept, and the
                // colour comes from WM_PAINT.
                return 1;
            }
            if (m == WM_PAINT) {
                paint_struct ps;
                dc* context = begin_paint(w, ps);
                rect client;
                get_client_rect(w, client);
                // The whole client area is filled whatever ps.paint holds, so pictures show the
                // fill even after a small update; ps.paint is kept separately so tests can compare
                // it with the expected update rectangle.
                context->fill_rect(client, fill);
                painted.push_back(ps.paint);
                end_paint(w, ps);
                return 0;
            }
            return def_window_proc(w, m, wp, l);
        });
    }
};

TEST(wsl_paint, showing_a_window_paints_it_once_parents_before_children) {
    solid_class outer(rgb(255, 0, 0)), inner(rgb(0, 0, 255));
    // The top window has no WS_VISIBLE, so its visible child is hidden too and neither gets a
    // paint until the show below.
    const hwnd top = create_at(outer.name, rect_of_size(0, 0, 100, 80), WS_POPUP);
    const hwnd child = create_at(inner.name, rect_of_size(10, 10, 20, 20), WS_CHILD | WS_VISIBLE, top);
    EXPECT_TRUE(pump_paints().empty()) << "hidden windows are not painted";
    show_window(top, SW_SHOWNA);
    // One WM_PAINT each, the parent's first, then nothing more because begin_paint/end_paint
    // emptied both update regions.
    EXPECT_EQ(pump_paints(), (std::vector<hwnd>{top, child}));
    EXPECT_TRUE(pump_paints().empty()) << "painting validated them";
    EXPECT_EQ(outer.erases, 1);
    EXPECT_EQ(inner.erases, 1);

    const bitmap picture = window_picture(top);
    ASSERT_EQ(picture.width(), 100);
    EXPECT_EQ(picture.colour_at(5, 5), rgb(255, 0, 0));
    // The child covers x and y 10..29 of the top window, so (15,15) is inside it while (5,5) and
    // (30,30) fall on the parent.
    EXPECT_EQ(picture.colour_at(15, 15), rgb(0, 0, 255)) << "the child paints into the top-level surface";
    EXPECT_EQ(picture.colour_at(30, 30), rgb(255, 0, 0));
    // The child's own picture is its 20x20 area, where child (0,0) is top (10,10).
    const bitmap child_picture = window_picture(child);
    EXPECT_EQ(child_picture.width(), 20);
    EXPECT_EQ(child_picture.colour_at(0, 0), rgb(0, 0, 255));
    destroy_window(top);
}

TEST(wsl_paint, invalidation_collects_an_update_region_and_validation_removes_it) {
    solid_class plain(rgb(0, 255, 0));
    const hwnd window = create_at(plain.name, rect_of_size(0, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    // Taking the first paint and clearing the record makes each step start with an empty update
    // region.
    pump_paints();
    plain.painted.clear();
    struct step {
        const char* name;
        std::function<void()> change;
        rect expected_update;  // empty: nothing to paint
    };
    const rect a{10, 10, 20, 20}, b{50, 60, 70, 80}, outside{200, 200, 300, 300};
    // Rectangles are left, top, right, bottom; two areas are reported as their bounding box, so a
    // and b give {10, 10, 70, 80}, and anything outside the 100x100 client area is clipped away to
    // nothing.
    const step steps[] = {
        {"one rectangle", [&] { invalidate_rect(window, &a, false); }, a},
        {"two rectangles", [&] { invalidate_rect(window, &a, false); invalidate_rect(window, &b, false); },
         {10, 10, 70, 80}},
        {"validated again", [&] { invalidate_rect(window, &a, false); validate_rect(window, &a); }, {}},
        {"outside the client area", [&] { invalidate_rect(window, &outside, false); }, {}},
        {"a region", [&] { region r(a); r.unite(b); invalidate_rgn(window, &r, true); }, {10, 10, 70, 80}},
        {"everything", [&] { invalidate_rect(window, nullptr, true); }, {0, 0, 100, 100}},
    };
    for (const auto& s : steps) {
        s.change();
        rect update;
        // get_update_rect reports whether anything is pending and fills in the bounding rectangle,
        // which stays empty when nothing is.
        const bool pending = get_update_rect(window, update);
        EXPECT_EQ(pending, !s.expected_update.empty()) << s.name;
        EXPECT_EQ(update, s.expected_update) << s.name;
        // Cleared before pumping so that front() is the rectangle painted in this step only.
        plain.painted.clear();
        const auto painted = pump_paints();
        // Several invalidations in one step still give a single WM_PAINT covering their union.
        EXPECT_EQ(painted.size(), s.expected_update.empty() ? 0u : 1u) << s.name;
        if (!painted.empty()) {
            EXPECT_EQ(plain.painted.front(), s.expected_update) << s.name;
        }
    }
    destroy_window(window);
}

TEST(wsl_paint, paint_waits_for_posted_messages_and_comes_before_timers) {
    std::vector<std::uint32_t> order;
    const std::string name = wsl_test::class_with([&](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        // Only these three messages are recorded, so the creation and erase messages do not
        // disturb the order.
        if (m == WM_PAINT || m == WM_TIMER || m == WM_APP) order.push_back(m);
        // The timer fires last, so quitting from it ends pump_until_quit after all three were
        // seen.
        if (m == WM_TIMER) post_quit_message(0);
        return def_window_proc(w, m, wp, l);
    });
    const hwnd window = create_at(name, rect_of_size(0, 0, 10, 10), WS_POPUP | WS_VISIBLE);
    pump_paints();
    order.clear();
    // Timer, paint and posted message are all set up before pumping; the expected order is the
    // posted message, then the paint, then the 10 ms timer.
    set_timer(window, 1, 10);
    invalidate_rect(window, nullptr, true);
    post_message(window, WM_APP, 0, 0);
    wsl_test::pump_until_quit();
    EXPECT_EQ(order, (std::vector<std::uint32_t>{WM_APP, WM_PAINT, WM_TIMER}));
    destroy_window(window);
}

TEST(wsl_paint, an_invalidation_from_another_thread_wakes_the_owner) {
    std::atomic<int> paints{0};
    const std::string name = wsl_test::class_with([&](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        if (m == WM_PAINT) {
            ++paints;
            post_quit_message(0);
        }
        return def_window_proc(w, m, wp, l);
    });
    const hwnd window = create_at(name, rect_of_size(0, 0, 10, 10), WS_POPUP | WS_VISIBLE);
    pump_paints();
    paints = 0;
    // The other thread only changes the update region; the WM_PAINT itself is produced and handled
    // on the owner's thread, whose procedure posts the quit.
    std::thread other([&] { invalidate_rect(window, nullptr, false); });
    wsl_test::pump_until_quit();  // would wait for ever without the wake
    other.join();
    // Exactly one paint: the invalidation is not turned into a paint per wake.
    EXPECT_EQ(paints, 1);
    destroy_window(window);
}

TEST(wsl_paint, moving_a_child_repaints_where_it_was_and_clipchildren_keeps_it) {
    solid_class outer(rgb(255, 0, 0)), inner(rgb(0, 0, 255));
    const hwnd top = create_at(outer.name, rect_of_size(0, 0, 100, 100), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    const hwnd child = create_at(inner.name, rect_of_size(0, 0, 20, 20), WS_CHILD | WS_VISIBLE, top);
    pump_paints();
    // SWP_NOSIZE keeps the 20x20 size, so the zero sizes are ignored and the child moves from
    // (0,0) to (50,50), exposing its old place.
    set_window_pos(child, 0, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pump_paints();
    bitmap picture = window_picture(top);
    EXPECT_EQ(picture.colour_at(5, 5), rgb(255, 0, 0)) << "the old place was painted by the parent";
    EXPECT_EQ(picture.colour_at(55, 55), rgb(0, 0, 255));
    // With WS_CLIPCHILDREN the parent's painting leaves the child alone.
    invalidate_rect(top, nullptr, true);
    // Emptying the child's update region leaves the top window as the only one with something to
    // paint.
    validate_rect(child, nullptr);
    EXPECT_EQ(pump_paints(), (std::vector<hwnd>{top}));
    picture = window_picture(top);
    // The parent fills its whole client area, yet (55,55) keeps the child's blue because
    // WS_CLIPCHILDREN takes the child out of the parent's painting.
    EXPECT_EQ(picture.colour_at(55, 55), rgb(0, 0, 255));
    destroy_window(top);
}

TEST(wsl_paint, window_dc_reaches_the_non_client_area_and_shapes_clip) {
    const std::string name = wsl_test::class_with(def_window_proc);
    const hwnd window = create_at(name, rect_of_size(0, 0, 40, 40), WS_POPUP | WS_BORDER | WS_VISIBLE);
    pump_paints();
    {
        // The window context covers all 40x40 pixels including the one-pixel border; the client
        // context that follows starts at window (1,1) and is clipped to the client area, so the
        // border stays green.
        auto whole = get_window_dc(window);
        whole->fill_rect({0, 0, 40, 40}, rgb(0, 255, 0));
        auto client = get_dc(window);
        client->fill_rect({0, 0, 40, 40}, rgb(0, 0, 255));
    }
    bitmap picture = window_picture(window);
    EXPECT_EQ(picture.colour_at(0, 0), rgb(0, 255, 0)) << "the border belongs to the window context";
    EXPECT_EQ(picture.colour_at(1, 1), rgb(0, 0, 255)) << "client (0,0) is window (1,1)";
    // A 40x40 shape with the top-left 10x10 square cut out; pixels in the cut-out come out with
    // alpha 0.
    region shape(rect{0, 0, 40, 40});
    shape.subtract(rect{0, 0, 10, 10});
    set_window_rgn(window, shape, false);
    {
        auto whole = get_window_dc(window);
        whole->fill_rect({0, 0, 40, 40}, rgb(255, 0, 0));
    }
    picture = window_picture(window);
    EXPECT_EQ(picture.alpha_at(5, 5), 0) << "outside the shape";
    EXPECT_EQ(picture.colour_at(20, 20), rgb(255, 0, 0));

    // The process id in the file name gives each concurrent test process its own file.
    const auto path = std::filesystem::temp_directory_path() / ("wsl_paint_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(save_window_png(window, path.string(), error)) << error;
    // Reading the file back checks that the saved PNG keeps the size and the colours of the shaped
    // window.
    const bitmap read = bitmap::from_png(path.string(), error);
    EXPECT_EQ(read.width(), 40);
    EXPECT_EQ(read.colour_at(20, 20), rgb(255, 0, 0));
    std::filesystem::remove(path);
    // A handle that names no window fails, and the error says so.
    EXPECT_FALSE(save_window_png(0xDEAD, path.string(), error));
    EXPECT_NE(error.find("no such window"), std::string::npos) << error;
    // A path in a folder that does not exist fails, and the error names the path.
    EXPECT_FALSE(save_window_png(window, "/nonexistent-folder/x.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
    destroy_window(window);
}

}  // namespace
