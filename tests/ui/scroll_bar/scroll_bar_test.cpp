// The skinned scroll bar in the headless backend: its own range, page and
// 32-bit position; arrows held down repeat line steps (counted by timer
// ticks, not by the clock), the track pages, the thumb drags; painted from
// the skin's textures with the pressed cells.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/log_capture.h"
#include "display/pixel_checks.h"
#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/skin/skin_data.h"
#include "ui/widgets/scroll_bar.h"

namespace {

using wsl_test::pump;

using namespace wsl;
using namespace qor::ui;

// The paint test treats each arrow as a bar_width square at its end of the bar, so with 17 and 200
// the down arrow covers rows 183 to 199, and probes at y = 195 or y = 5 land on an arrow.
constexpr int bar_width = 17;
constexpr int bar_height = 200;

// Each test gets a fresh popup parent and a skinned child bar. The parent's procedure appends the
// code of every WM_VSCROLL it receives to steps_, so tests read what the bar did from that list,
// in order of arrival.
class ScrollBar : public ::testing::Test {
protected:
    // The skin is read once for the whole suite, before any SetUp, because skinning a bar paints
    // from program_skin().
    static void SetUpTestSuite() { ASSERT_TRUE(program_skin().read_skin_file(QOR_DATA_DIR, skin_file_name, true)); }

    void SetUp() override {
        suffix_ = std::to_string(++count_);
        register_class("bar_parent_" + suffix_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            if (m == WM_VSCROLL) steps_.push_back(low_word(wp));
            return def_window_proc(w, m, wp, l);
        });
        register_class("bar_" + suffix_, def_window_proc);
        create_struct spec;
        spec.class_name = "bar_parent_" + suffix_;
        spec.style = WS_POPUP | WS_VISIBLE;
        spec.x = 20;
        spec.y = 30;
        spec.width = 100;
        spec.height = 260;
        // The parent sits at (20, 30) on the screen and the bar at (40, 10) inside it; the paint
        // test looks for the bar at those client offsets in the parent's picture.
        parent_ = create_window(spec);
        spec.class_name = "bar_" + suffix_;
        spec.style = WS_CHILD | WS_VISIBLE;
        spec.parent = parent_;
        spec.x = 40;
        spec.y = 10;
        spec.width = bar_width;
        spec.height = bar_height;
        bar_ = create_window(spec);
        // The capture spans only the first skin call, so the expected log line has to come from
        // skinning this bar.
        qor_test::log_capture log;
        record_ = skin_scrollbar::skin(bar_);
        ASSERT_NE(record_, nullptr);
        EXPECT_TRUE(log.has({"skining scrool"}));
        EXPECT_EQ(skin_scrollbar::skin(bar_), record_);  // once
        // Every test starts from range 0 to 1000 and position 0; tests needing 32-bit values widen
        // the range themselves.
        send_message(bar_, SBM_SETRANGE, 0, 1000);
    }

    void TearDown() override {
        // Guarded by is_window so teardown leaves alone a parent that is already gone; pump then
        // lets queued messages run before their classes are unregistered.
        if (is_window(parent_)) destroy_window(parent_);
        pump();
        unregister_class("bar_" + suffix_);
        unregister_class("bar_parent_" + suffix_);
    }

    static lparam at(int x, int y) { return point_to_lparam({x, y}); }
    std::size_t count_of(std::uint32_t code) const { return static_cast<std::size_t>(std::count(steps_.begin(), steps_.end(), code)); }

    // Shared by all fixture instances, so the suffixes run 1, 2, 3 and so on across the tests of
    // one process.
    static inline int count_ = 0;
    std::string suffix_;
    hwnd parent_ = 0;
    hwnd bar_ = 0;
    skin_scrollbar* record_ = nullptr;
    std::vector<std::uint32_t> steps_;
};

TEST_F(ScrollBar, KeepsItsOwnRangeAndThirtyTwoBitPosition) {
    // Both start at -1, so the checks show that SBM_GETRANGE wrote through the two pointers.
    std::int32_t low = -1, high = -1;
    send_message(bar_, SBM_GETRANGE, reinterpret_cast<wparam>(&low), reinterpret_cast<lparam>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1000);
    // 5000 lies above the 0 to 1000 range: the call answers 0 and stores 1000.
    EXPECT_EQ(send_message(bar_, SBM_SETPOS, 5000, 0), 0);  // answers the previous position
    EXPECT_EQ(send_message(bar_, SBM_GETPOS, 0, 0), 1000);  // clamped to the range
    // 300000 and 250000 do not fit in 16 bits, so reading them back unchanged needs full 32-bit
    // range and position.
    send_message(bar_, SBM_SETRANGEREDRAW, 0, 300000);
    send_message(bar_, SBM_SETPOS, 250000, 1);
    scroll_info info;
    EXPECT_EQ(send_message(bar_, SBM_GETSCROLLINFO, 0, reinterpret_cast<lparam>(&info)), 1);
    EXPECT_EQ(info.pos, 250000);
    EXPECT_EQ(info.track_pos, 250000);
    EXPECT_EQ(info.max, 300000);
    scroll_info page;
    // Only SIF_PAGE is set in the mask, so the other fields of page, left at their defaults, must
    // not touch the stored position.
    page.mask = SIF_PAGE;
    page.page = 4000;
    send_message(bar_, SBM_SETSCROLLINFO, 1, reinterpret_cast<lparam>(&page));
    EXPECT_EQ(record_->info().page, 4000u);
    EXPECT_EQ(record_->info().pos, 250000);  // only the page changed
}

// With 250 ms and 50 ms, ticks is (1000 - 250) / 50 = 15. Together with the next test this fixes
// the 16 as 15 repeat ticks plus the release, with the delay tick itself stepping nothing.
TEST_F(ScrollBar, HoldingAnArrowForOneSecondRepeatsLineSteps) {
    // Held 1 s: the delay timer once after 250 ms, then a repeat tick every
    // 50 ms, and one more step on release over the arrow.
    const int ticks = (1000 - static_cast<int>(scroll_delay_ms)) / static_cast<int>(scroll_repeat_ms);
    const struct {
        int y;
        std::uint32_t code;
    } arrows[] = {{bar_height - 5, SB_LINEDOWN}, {5, SB_LINEUP}};
    for (const auto& arrow : arrows) {
        steps_.clear();
        send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, arrow.y));
        EXPECT_EQ(get_capture(), bar_);
        EXPECT_TRUE(steps_.empty());  // pressing alone steps nothing
        // A repeat tick before the delay tick is ignored, so the delay timer has to fire first;
        // ticks are sent directly, so nothing here depends on the clock.
        send_message(bar_, WM_TIMER, scroll_repeat_timer, 0);
        EXPECT_TRUE(steps_.empty());  // no repeats before the delay ran out
        send_message(bar_, WM_TIMER, scroll_delay_timer, 0);
        for (int i = 0; i < ticks; ++i) send_message(bar_, WM_TIMER, scroll_repeat_timer, 0);
        send_message(bar_, WM_LBUTTONUP, 0, at(8, arrow.y));
        EXPECT_EQ(steps_.size(), 16u);
        EXPECT_EQ(count_of(arrow.code), 16u);
        EXPECT_EQ(get_capture(), 0u);
        send_message(bar_, WM_TIMER, scroll_repeat_timer, 0);  // released: ticks step no more
        EXPECT_EQ(steps_.size(), 16u);
    }
}

// The delay tick and one repeat tick over the arrow give the single step; the two ticks after
// leaving it and the release off the arrow add none.
TEST_F(ScrollBar, AnArrowStepsOnlyWhileThePointerStaysOnIt) {
    send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, bar_height - 5));
    send_message(bar_, WM_TIMER, scroll_delay_timer, 0);
    send_message(bar_, WM_TIMER, scroll_repeat_timer, 0);
    send_message(bar_, WM_MOUSEMOVE, MK_LBUTTON, at(8, 100));  // off the arrow
    send_message(bar_, WM_TIMER, scroll_repeat_timer, 0);
    send_message(bar_, WM_TIMER, scroll_repeat_timer, 0);
    send_message(bar_, WM_LBUTTONUP, 0, at(8, 100));  // released elsewhere: no last step
    EXPECT_EQ(steps_, (std::vector<std::uint32_t>{SB_LINEDOWN}));
}

TEST_F(ScrollBar, TheRealTimersRepeatWhileAnArrowIsHeld) {
    send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, bar_height - 5));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // pump delivers the real WM_TIMER messages; the loop stops at three steps, and the release
    // over the arrow adds a fourth, hence at least 4.
    while (steps_.size() < 3 && std::chrono::steady_clock::now() < give_up) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    send_message(bar_, WM_LBUTTONUP, 0, at(8, bar_height - 5));
    EXPECT_GE(count_of(SB_LINEDOWN), 4u);
    EXPECT_EQ(count_of(SB_LINEDOWN), steps_.size());
}

TEST_F(ScrollBar, TheTrackPagesTowardsThePointer) {
    // Position 500 of 0 to 1000 puts the thumb mid-track, leaving track both above and below it to
    // click.
    send_message(bar_, SBM_SETPOS, 500, 0);
    const rect thumb = record_->thumb_rect();
    ASSERT_FALSE(thumb.empty());
    // Each press and release 10 pixels past the thumb gives one page step towards the pointer,
    // recorded in click order.
    send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, thumb.bottom + 10));
    send_message(bar_, WM_LBUTTONUP, 0, at(8, thumb.bottom + 10));
    send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, thumb.top - 10));
    send_message(bar_, WM_LBUTTONUP, 0, at(8, thumb.top - 10));
    EXPECT_EQ(steps_, (std::vector<std::uint32_t>{SB_PAGEDOWN, SB_PAGEUP}));
}

TEST_F(ScrollBar, DraggingTheThumbTracksAndEndsWithItsPosition) {
    send_message(bar_, SBM_SETRANGE, 0, 100000);
    const rect thumb = record_->thumb_rect();
    EXPECT_EQ(record_->part_at({8, thumb.top + 2}), scroll_part::thumb);
    send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, thumb.top + 2));
    // Row 100 is the middle of the 200-row bar, so the track position should land near 50000; the
    // 30000 to 70000 window allows for the thumb size and the arrows.
    send_message(bar_, WM_MOUSEMOVE, MK_LBUTTON, at(8, bar_height / 2));
    ASSERT_FALSE(steps_.empty());
    EXPECT_EQ(steps_.back(), SB_THUMBTRACK);
    const std::int32_t middle = record_->info().track_pos;
    EXPECT_GT(middle, 30000);
    EXPECT_LT(middle, 70000);
    // Moving 100 pixels below the bar clamps the track position to the range maximum.
    send_message(bar_, WM_MOUSEMOVE, MK_LBUTTON, at(8, bar_height + 100));
    EXPECT_EQ(record_->info().track_pos, 100000);  // beyond 16 bits
    EXPECT_EQ(record_->info().pos, 0);             // the parent sets the position
    send_message(bar_, WM_LBUTTONUP, 0, at(8, bar_height + 100));
    EXPECT_EQ(steps_.back(), SB_THUMBPOSITION);
}

TEST_F(ScrollBar, HitTestIsClientInsideAndTransparentOutside) {
    rect bounds;
    // Hit tests take screen coordinates, so the points come from the window rectangle: 3 pixels
    // inside the left edge is client, 3 pixels right of the right edge is outside.
    get_window_rect(bar_, bounds);
    EXPECT_EQ(send_message(bar_, WM_NCHITTEST, 0, point_to_lparam({bounds.left + 3, bounds.top + 50})), HTCLIENT);
    EXPECT_EQ(send_message(bar_, WM_NCHITTEST, 0, point_to_lparam({bounds.right + 3, bounds.top + 50})),
              HTTRANSPARENT);
}

TEST_F(ScrollBar, PaintsTheTexturesWithThePressedArrow) {
    send_message(bar_, SBM_SETPOS, 500, 0);
    update_window(parent_);
    pump();
    const bitmap normal = window_picture(parent_);
    send_message(bar_, WM_LBUTTONDOWN, MK_LBUTTON, at(8, bar_height - 5));
    update_window(parent_);
    pump();
    const bitmap pressed = window_picture(parent_);
    // Releasing at y = 100, off the arrow, ends the capture only after both pictures were taken.
    send_message(bar_, WM_LBUTTONUP, 0, at(8, 100));
    std::string error;
    EXPECT_TRUE(normal.save_png(QOR_PICTURE_DIR "/scroll_bar.png", error)) << error;
    EXPECT_TRUE(pressed.save_png(QOR_PICTURE_DIR "/scroll_bar_pressed.png", error)) << error;
    // The down arrow changed; the up arrow did not.
    const rect down{40, 10 + bar_height - bar_width, 40 + bar_width, 10 + bar_height};
    const rect up{40, 10, 40 + bar_width, 10 + bar_width};
    // Counts differing pixels over each 17 by 17 arrow square: more than 20 must change for the
    // pressed down arrow and none for the up arrow.
    int down_changed = 0, up_changed = 0;
    for (int y = 0; y < bar_width; ++y) {
        for (int x = 0; x < bar_width; ++x) {
            down_changed += normal.colour_at(down.left + x, down.top + y) != pressed.colour_at(down.left + x, down.top + y);
            up_changed += normal.colour_at(up.left + x, up.top + y) != pressed.colour_at(up.left + x, up.top + y);
        }
    }
    EXPECT_GT(down_changed, 20);
    EXPECT_EQ(up_changed, 0);
    // The bar is drawn (not the parent's background) from top to bottom.
    const colour background = normal.colour_at(5, 5);
    // Samples the bar's centre column, x = 48, every 10 rows from 10 to 200, twenty points in all.
    for (int y = 10; y < 10 + bar_height; y += 10) EXPECT_NE(normal.colour_at(40 + bar_width / 2, y), background) << y;
}

TEST_F(ScrollBar, TheRecordEndsWithItsWindow) {
    // Destroying the bar alone, not its parent, must drop its record, so the lookup by handle
    // finds none.
    destroy_window(bar_);
    EXPECT_EQ(skin_scrollbar::of(bar_), nullptr);
}

}  // namespace
