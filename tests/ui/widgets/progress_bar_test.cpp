// The progress bar in the headless backend: its range and position
// messages, the share of the bar that is painted as done, smooth and in
// blocks.

#include <gtest/gtest.h>

#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/widgets/progress_bar.h"

namespace {

using wsl_test::pump;
using namespace wsl;
using namespace qor::ui;

// Packs low and high into one lparam with high in the upper 16 bits. make_lparam(0, 100) is 100 <<
// 16.
lparam make_lparam(std::uint16_t low, std::uint16_t high) {
    return static_cast<lparam>((static_cast<std::uint32_t>(high) << 16) | low);
}

TEST(ProgressFill, CoversTheShareOfTheRangeInWholeBlocks) {
    struct fill_case {
        int width, bottom, top, position, block, expected;
    };
    const fill_case cases[] = {
        {200, 0, 100, 0, 0, 0},       {200, 0, 100, 50, 0, 100},   {200, 0, 100, 100, 0, 200},
        {200, 0, 15625, 15625, 0, 200}, {200, -50, 50, 0, 0, 100},  {200, 0, 100, 150, 0, 200},
        {200, 0, 100, -5, 0, 0},      {200, 0, 0, 0, 0, 0},        {200, 10, 5, 7, 0, 0},
        {200, 0, 100, 50, 10, 96},    {200, 0, 100, 100, 10, 200}, {0, 0, 100, 50, 0, 0},
    };
    for (const fill_case& c : cases) {
        EXPECT_EQ(progress_fill_width(c.width, c.bottom, c.top, c.position, c.block), c.expected)
            << c.width << " wide, range " << c.bottom << ".." << c.top << ", position " << c.position
            << ", block " << c.block;
    }
}

class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_progress_class());
        // The parent only needs the default handling, since the bar's notifications are not
        // checked here.
        register_class("progress_parent", def_window_proc);
        create_struct spec;
        spec.class_name = "progress_parent";
        spec.style = WS_POPUP | WS_VISIBLE;
        spec.x = 3000;
        spec.y = 100;
        spec.width = 260;
        spec.height = 60;
        parent_ = create_window(spec);
        ASSERT_NE(parent_, 0u);
    }
    void TearDown() override {
        destroy_window(parent_);
        pump();
    }
    // Every bar gets the same place and id, so a test destroys one bar before making the next.
    hwnd make_bar(std::uint32_t style) {
        create_struct bar;
        bar.class_name = progress_class_name;
        bar.style = WS_CHILD | WS_VISIBLE | style;
        bar.parent = parent_;
        bar.x = 10;
        bar.y = 10;
        bar.width = 204;  // 200 inside the border
        bar.height = 20;
        bar.id = 1002;
        return create_window(bar);
    }
    // The columns of the bar's middle line that show the highlight colour.
    int done_columns(hwnd bar) {
        // The pump lets the bar paint after the messages that changed it.
        pump();
        const bitmap picture = window_picture(bar);
        int done = 0;
        for (int x = 0; x < picture.width(); ++x)
            if (picture.colour_at(x, picture.height() / 2) == get_sys_color(COLOR_HIGHLIGHT)) ++done;
        return done;
    }

    hwnd parent_ = 0;
};

TEST_F(ProgressBar, KeepsItsPositionInsideTheRangeAndAnswersThePreviousValues) {
    const hwnd bar = make_bar(PBS_SMOOTH);
    ASSERT_NE(bar, 0u);
    // PBM_SETRANGE answers the previous range, packed as bottom and top the way make_lparam builds
    // it.
    EXPECT_EQ(send_message(bar, PBM_SETRANGE, 0, make_lparam(0, 15625)), make_lparam(0, 100))
        << "a new bar's range is 0 to 100";
    // wparam 1 asks for the bottom of the range and 0 for the top.
    EXPECT_EQ(send_message(bar, PBM_GETRANGE, 1, 0), 0);
    EXPECT_EQ(send_message(bar, PBM_GETRANGE, 0, 0), 15625);
    // PBM_SETPOS and PBM_DELTAPOS answer the position before the change. 5000 + 20000 is then
    // clamped to 15625.
    EXPECT_EQ(send_message(bar, PBM_SETPOS, 5000, 0), 0);
    EXPECT_EQ(send_message(bar, PBM_DELTAPOS, 20000, 0), 5000);
    EXPECT_EQ(send_message(bar, PBM_GETPOS, 0, 0), 15625) << "the top of the range at most";
    // Narrowing the range to 100..200 pulls the stored 15625 down to 200.
    send_message(bar, PBM_SETRANGE32, 100, 200);
    EXPECT_EQ(send_message(bar, PBM_GETPOS, 0, 0), 200);
    send_message(bar, PBM_SETPOS, static_cast<wparam>(-4), 0);
    EXPECT_EQ(send_message(bar, PBM_GETPOS, 0, 0), 100) << "the bottom of the range at least";
}

TEST_F(ProgressBar, PaintsTheDoneShareSmoothlyOrInBlocks) {
    const hwnd smooth = make_bar(PBS_SMOOTH);
    ASSERT_NE(smooth, 0u);
    send_message(smooth, PBM_SETRANGE32, 0, 1000);
    EXPECT_EQ(done_columns(smooth), 0);
    // 250 of 1000 over the 200 inner columns gives 200 x 250 / 1000 = 50.
    send_message(smooth, PBM_SETPOS, 250, 0);
    EXPECT_EQ(done_columns(smooth), 50);
    send_message(smooth, PBM_SETPOS, 1000, 0);
    EXPECT_EQ(done_columns(smooth), 200);
    destroy_window(smooth);

    const hwnd blocks = make_bar(0);
    ASSERT_NE(blocks, 0u);
    // With the default range 0..100, position 50 is 100 pixels. A block and its gap take 12
    // pixels, so 8 blocks fit (96) and a ninth (108) does not. Only the 8 x 10 block pixels show
    // the highlight.
    send_message(blocks, PBM_SETPOS, 50, 0);
    // Blocks of 10 pixels (two thirds of the inner height) with gaps of 2.
    EXPECT_EQ(done_columns(blocks), 80);
}

}  // namespace
