// The skinned static control in the headless backend: clicking links starts
// $BROWSER (a script that records its argument), a release over another
// link or a link of text from elsewhere that is not http(s) starts nothing,
// a growing text stays scrolled to its end unless scrolled up, right clicks
// reach the parent, and a text taller than a control without a scroll bar
// bounces one pixel per timer tick.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/log_capture.h"
#include "core/util_test_support.h"
#include "display/pixel_checks.h"
#include "platform/wsl/scroll_info.h"
#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/rich_text/rich_link.h"
#include "ui/rich_text/skin_static.h"
#include "ui/skin/skin_data.h"
#include "ui/widgets/scroll_bar.h"

namespace {

using wsl_test::pump;

using namespace wsl;
using namespace qor::ui;

// Returns the file's lines in order; a file that does not exist yet gives an empty vector, which
// the wait below counts as zero lines.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits (pumping messages) until the file has `count` lines; generous,
// it ends as soon as they are there.
std::vector<std::string> wait_for_lines(const std::string& path, std::size_t count) {
    // Gives up after 60 seconds but returns as soon as enough lines exist; on timeout it returns
    // what it has, so the caller's comparison shows the shortfall.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> lines = lines_of(path);
    while (lines.size() < count && std::chrono::steady_clock::now() < give_up) {
        // Messages are pumped while waiting so the windows keep working, and the 20 ms sleep stops
        // the loop spinning between reads.
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = lines_of(path);
    }
    return lines;
}

// Each test gets its own parent and child window classes, a visible 400x300 popup parent that
// records context messages, and a BROWSER variable aimed at a script that logs every address it is
// started with.
class SkinStatic : public ::testing::Test {
protected:
    // The skin is read once for the whole suite, before any test creates a control.
    static void SetUpTestSuite() { ASSERT_TRUE(program_skin().read_skin_file(QOR_DATA_DIR, skin_file_name, true)); }

    void SetUp() override {
        // The counter gives every test fresh class names, so registering a class never collides
        // with one left by an earlier test.
        parent_class_ = "static_parent_" + std::to_string(++count_);
        // The parent's procedure records the wparam and lparam of each skin context message before
        // default handling, for the right-click test.
        register_class(parent_class_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            if (m == skin_context_message) context_messages_.push_back({wp, l});
            return def_window_proc(w, m, wp, l);
        });
        // The child class has only the default procedure; skin_static::create attaches the
        // control's behaviour to a window of this class afterwards.
        register_class(child_class_ + std::to_string(count_), def_window_proc);
        create_struct spec;
        spec.class_name = parent_class_;
        spec.style = WS_POPUP | WS_VISIBLE;
        spec.x = 50;
        spec.y = 60;
        spec.width = 400;
        spec.height = 300;
        parent_ = create_window(spec);
        ASSERT_NE(parent_, 0u);

        browser_script_ = scratch_ / "browser.sh";
        record_ = scratch_ / "opened.txt";
        // The script appends its first argument as one line to the record file, so each opened
        // link adds exactly one line, in the order the links were opened.
        std::ofstream(browser_script_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_ << "'\n";
        // owner_all includes the execute bit, which the script needs to be started.
        std::filesystem::permissions(browser_script_, std::filesystem::perms::owner_all);
        // The earlier BROWSER value, or its absence, is kept so TearDown can restore the
        // environment for later tests.
        const char* old = std::getenv("BROWSER");
        old_browser_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("BROWSER", browser_script_.c_str(), 1);
    }

    void TearDown() override {
        // The parent goes first, taking its children with it, and the pump handles the destruction
        // messages before the classes are unregistered.
        if (is_window(parent_)) destroy_window(parent_);
        pump();
        unregister_class(child_class_ + std::to_string(count_));
        unregister_class(parent_class_);
        if (old_browser_) {
            ::setenv("BROWSER", old_browser_->c_str(), 1);
        } else {
            ::unsetenv("BROWSER");
        }
    }

    // Creates a child with id 1016, which the right-click test expects, turns it into a
    // skin_static, then updates and pumps so pending paint messages are handled before the test
    // looks at link areas.
    skin_static* make_static(const std::string& text, const rect& place, std::uint32_t style = 0) {
        create_struct spec;
        spec.class_name = child_class_ + std::to_string(count_);
        spec.style = WS_CHILD | WS_VISIBLE | style;
        spec.parent = parent_;
        spec.id = 1016;
        spec.text = text;
        spec.x = place.left;
        spec.y = place.top;
        spec.width = place.width();
        spec.height = place.height();
        window_ = create_window(spec);
        skin_static* control = skin_static::create(window_);
        update_window(parent_);
        pump();
        return control;
    }

    // The screen point at the centre of a link area.
    point screen_centre(const rich_link_area& link) const {
        // The centre is taken in the control's client coordinates and converted, because the input
        // calls take screen points.
        point p{(link.area.left + link.area.right) / 2, (link.area.top + link.area.bottom) / 2};
        client_to_screen(window_, p);
        return p;
    }

    // Press and release may fall on different points; each is pumped separately so the control
    // handles them as two distinct events.
    void click(point press, point release) {
        input_mouse_button(mouse_button::left, true, press);
        pump();
        input_mouse_button(mouse_button::left, false, release);
        pump();
    }

    // Shared by every test of the fixture and only ever increased, which keeps the class names
    // unique.
    static inline int count_ = 0;
    std::string parent_class_;
    std::string child_class_ = "test_static_";
    hwnd parent_ = 0;
    hwnd window_ = 0;
    qor_test::scratch_directory scratch_{"skin_static"};
    std::string browser_script_;
    std::string record_;
    std::optional<std::string> old_browser_;
    std::vector<std::pair<wparam, lparam>> context_messages_;
};

// Two links on one line, so their areas differ and a press on one can be released on the other.
constexpr const char* two_links = "see <a href=\"http://one.example/\">one</a> and <a href=\"http://two.example/\">two</a>";

TEST_F(SkinStatic, ALinkClickStartsTheBrowserAndAReleaseOverAnotherLinkNothing) {
    skin_static* control = make_static(two_links, {10, 10, 390, 100});
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->link_areas().size(), 2u);
    const point one = screen_centre(control->link_areas()[0]);
    const point two = screen_centre(control->link_areas()[1]);

    qor_test::log_capture log;
    // The log counts every attempt to open, so an empty count proves a release over a different
    // link opened nothing.
    click(one, two);  // pressed on one, released on two: nothing
    EXPECT_EQ(log.count("opening the link"), 0u);
    click(two, two);
    EXPECT_EQ(log.count("opening the link"), 1u);
    // The script writes its line outside the test's control, so the record is awaited instead of
    // read at once.
    EXPECT_EQ(wait_for_lines(record_, 1), (std::vector<std::string>{"http://two.example/"}));
    click(one, one);
    EXPECT_EQ(log.count("opening the link"), 2u);
    // The record keeps click order: link two was opened first, then link one.
    EXPECT_EQ(wait_for_lines(record_, 2), (std::vector<std::string>{"http://two.example/", "http://one.example/"}));
}

TEST_F(SkinStatic, TextFromElsewhereOpensOnlyWebLinks) {
    skin_static* control =
        make_static("<a href=\"file:///etc/passwd\">file</a> <a href=\"https://web.example/\">web</a>", {10, 10, 390, 100});
    // A new control treats its text as coming from elsewhere, so each link still gets an area even
    // when it will be refused.
    ASSERT_EQ(control->link_areas().size(), 2u);  // text from elsewhere unless said otherwise
    const point file = screen_centre(control->link_areas()[0]);
    const point web = screen_centre(control->link_areas()[1]);
    qor_test::log_capture log;
    click(file, file);
    // A refusal is logged with the address and the allowed schemes, and nothing is started.
    EXPECT_TRUE(log.has({"refusing to open the link 'file:///etc/passwd'", "only http, https and mailto"}));
    EXPECT_EQ(log.count("opening the link"), 0u);
    click(web, web);
    EXPECT_EQ(wait_for_lines(record_, 1), (std::vector<std::string>{"https://web.example/"}));

    // Our own text may name other schemes.
    control->set_text_from_elsewhere(false);
    // Once the text counts as the program's own, the same file link is opened and becomes the
    // second recorded line.
    click(file, file);
    EXPECT_EQ(wait_for_lines(record_, 2), (std::vector<std::string>{"https://web.example/", "file:///etc/passwd"}));
}

TEST_F(SkinStatic, LinksAreFoundThroughTheWorldTransform) {
    skin_static* control = make_static(two_links, {10, 10, 390, 100});
    // A six-float transform whose last value moves the drawing 40 pixels down.
    const float shifted[6] = {1, 0, 0, 1, 0, 40};  // 40 pixels down
    EXPECT_TRUE(set_static_transform(window_, shifted));
    // The parent has no skin_static, so the call returns false for it.
    EXPECT_FALSE(set_static_transform(parent_, shifted));
    invalidate_rect(window_, nullptr, false);
    update_window(parent_);
    pump();
    ASSERT_EQ(control->link_areas().size(), 2u);
    point two = screen_centre(control->link_areas()[1]);
    // Where link two shows: 40 pixels below its untransformed place.
    two.y += 40;
    const bitmap picture = window_picture(parent_);
    point in_parent = two;
    screen_to_client(parent_, in_parent);
    // Ink must show in a 16-pixel square around the moved position of link two, proving the
    // drawing really moved.
    EXPECT_FALSE(display_test::ink_boxes(picture, {in_parent.x - 8, in_parent.y - 8, in_parent.x + 8, in_parent.y + 8},
                                         0xFFFFFF).empty());
    // Clicking where link two is drawn opens it, so hit testing maps points through the same
    // transform.
    click(two, two);
    EXPECT_EQ(wait_for_lines(record_, 1), (std::vector<std::string>{"http://two.example/"}));
    // A null transform restores the untransformed drawing.
    control->set_transform(nullptr);
}

TEST(RichLink, OnlyWebAddressesOfTextFromElsewhereMayOpen) {
    // For text from elsewhere, schemes match in any case, a scheme with nothing after it is
    // refused, and other or look-alike schemes are refused.
    const std::pair<const char*, bool> cases[] = {
        {"http://a.example/", true}, {"HTTPS://a.example/", true}, {"https://", false},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"mailto:a@b", true},
        {"mailto:", false}, {"MAILTO:a@b", true},
        {"httpx://a", false}, {"", false},
    };
    for (const auto& [url, may] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(link_may_open(url, true), may);
    }
    // With text that is not from elsewhere, mailto still opens and an empty address is still
    // refused.
    EXPECT_TRUE(link_may_open("mailto:a@b", false));
    EXPECT_FALSE(link_may_open("", false));
}

std::string chat_line(int i) {
    // Each line begins by resetting the style and breaking the line, then shows a coloured
    // timestamp at 89 percent, resets again and writes a bold name before the numbered text.
    return "<cl><br><font size=89><font color=aaaaaa>12:00:00<cl> <b>Desk : </b>line number " + std::to_string(i);
}

scroll_info info_of(hwnd bar) {
    // The bar fills in the scroll_info passed by address and answers its position, range and page.
    scroll_info info;
    send_message(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<lparam>(&info));
    return info;
}

TEST_F(SkinStatic, AGrowingTextStaysAtItsEndUnlessScrolledUp) {
    skin_static* control = make_static("", {10, 10, 210, 110});
    control->set_scrollable(true);
    std::string text;
    for (int i = 0; i < 5; ++i) text += chat_line(i);
    set_window_text(window_, text);
    // While the text fits, the control has no scroll bar at all.
    EXPECT_EQ(control->scroll_bar(), 0u);  // five lines fit

    for (int i = 5; i < 30; ++i) {
        text += chat_line(i);
        set_window_text(window_, text);
        pump();
    }
    const hwnd bar = control->scroll_bar();
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(get_dlg_item(window_, static_scroll_bar_id), bar);
    rect bounds;
    get_window_rect(window_, bounds);
    // Adding the bar widens the window by static_bar_margin, so the text area keeps its 200
    // pixels.
    EXPECT_EQ(bounds.width(), 200 + static_bar_margin);
    scroll_info info = info_of(bar);
    EXPECT_GT(info.max, 0);
    EXPECT_EQ(info.pos, info.max);
    EXPECT_EQ(control->offset(), info.max);
    rect client;
    get_client_rect(window_, client);
    // The range end is the text height minus the visible height plus the margin, and position,
    // range end and offset all agree while the view is at the end.
    EXPECT_EQ(info.max, control->text_height() - client.height() + static_bar_margin);

    text += chat_line(30);
    set_window_text(window_, text);
    const scroll_info grown = info_of(bar);
    EXPECT_GT(grown.max, info.max);
    EXPECT_EQ(grown.pos, grown.max);  // still at the end

    send_message(window_, WM_VSCROLL, SB_PAGEUP, 0);
    const int scrolled = control->offset();
    // One page up moves the offset from the end by exactly the bar's page size.
    EXPECT_EQ(scrolled, grown.max - static_cast<int>(grown.page));
    text += chat_line(31);
    set_window_text(window_, text);
    // Because the view is no longer at the end, new text keeps the offset where the user left it.
    EXPECT_EQ(control->offset(), scrolled);  // scrolled up: stays where it is
    EXPECT_EQ(info_of(bar).pos, scrolled);
    send_message(window_, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(control->offset(), 0);
    // Scrolling never changes the window text, which stays the complete markup.
    EXPECT_EQ(get_window_text(window_), text);

    // The text fits again: the bar goes and the control is as wide as before.
    set_window_text(window_, "short");
    EXPECT_EQ(control->scroll_bar(), 0u);
    EXPECT_FALSE(is_window(bar));
    get_window_rect(window_, bounds);
    EXPECT_EQ(bounds.width(), 200);
    EXPECT_EQ(control->offset(), 0);

    // Final paint after the bar is gone, so drawing without it is exercised too.
    update_window(parent_);
    pump();
}

TEST_F(SkinStatic, ThumbPositionsBeyondSixteenBitsScroll) {
    skin_static* control = make_static("", {10, 10, 210, 110});
    control->set_scrollable(true);
    std::string text;
    for (int i = 0; i < 30; ++i) text += chat_line(i);
    set_window_text(window_, text);
    const hwnd bar = control->scroll_bar();
    ASSERT_NE(bar, 0u);
    // A bar whose range is far beyond 16 bits, as a long chat's would be.
    scroll_info wide;
    // Only the range and position are set; the new range end of 200000 does not fit in 16 bits.
    wide.mask = SIF_RANGE | SIF_POS;
    wide.max = 200000;
    wide.pos = 0;
    send_message(bar, SBM_SETSCROLLINFO, 0, reinterpret_cast<lparam>(&wide));
    rect thumb = skin_scrollbar::of(bar)->thumb_rect();
    rect bar_client;
    get_client_rect(bar, bar_client);
    // The press lands 2 pixels inside the thumb and the move goes 50 pixels below the bar's client
    // area, which drags the thumb to the very end of the range.
    send_message(bar, WM_LBUTTONDOWN, MK_LBUTTON, point_to_lparam({thumb.left + 2, thumb.top + 2}));
    send_message(bar, WM_MOUSEMOVE, MK_LBUTTON, point_to_lparam({thumb.left + 2, bar_client.bottom + 50}));
    EXPECT_EQ(control->offset(), 200000);  // SB_THUMBTRACK read as 32 bits
    send_message(bar, WM_LBUTTONUP, 0, point_to_lparam({thumb.left + 2, bar_client.bottom + 50}));
    EXPECT_EQ(control->offset(), 200000);
    EXPECT_EQ(info_of(bar).pos, 200000);
}

TEST_F(SkinStatic, TheWindowTextBecomesTheRichTextWithItsLineBreaks) {
    // CR LF pairs in the window text become <br> tags in the rich text, as the expected string
    // shows.
    skin_static* control = make_static("first\r\nsecond <b>bold</b>\r\n", {10, 10, 210, 110});
    EXPECT_EQ(control->text(), "first<br>second <b>bold</b><br>");
    // A second create on the same window returns the existing control instead of making another.
    EXPECT_EQ(skin_static::create(window_), control);  // once
    EXPECT_EQ(skin_static::of(parent_), nullptr);
    destroy_window(window_);
    // After the window is destroyed, of() no longer finds a control for its handle.
    EXPECT_EQ(skin_static::of(window_), nullptr);
}

TEST_F(SkinStatic, ARightClickPostsTheIdAndScreenPositionToTheParent) {
    make_static("text", {10, 10, 210, 110});
    point at{30, 40};
    client_to_screen(window_, at);
    // Right button down and up at one screen point; a single pump then handles both.
    input_mouse_button(mouse_button::right, true, at);
    input_mouse_button(mouse_button::right, false, at);
    pump();
    ASSERT_EQ(context_messages_.size(), 1u);
    // wparam carries the control id given in make_static and lparam the screen point, x in the low
    // word and y in the high word.
    EXPECT_EQ(context_messages_[0].first, 1016u);
    EXPECT_EQ(low_word(static_cast<std::uintptr_t>(context_messages_[0].second)), at.x);
    EXPECT_EQ(high_word(static_cast<std::uintptr_t>(context_messages_[0].second)), at.y);
}

TEST_F(SkinStatic, ATallTextWithoutAScrollBarBouncesOnePixelPerTick) {
    std::string text = "one<br>two<br>three<br>four<br>five";
    // Five lines in a control 30 pixels tall, created without a scroll bar, so the text can only
    // move by bouncing.
    skin_static* control = make_static(text, {10, 10, 110, 40});
    ASSERT_EQ(control->scroll_bar(), 0u);
    rect client;
    get_client_rect(window_, client);
    // end is how far the text can scroll; it must exceed 2 so that the turn back is visible.
    const int end = control->text_height() - client.height();
    ASSERT_GT(end, 2);
    const std::uintptr_t timer = control->bounce_timer_id();
    // Each tick of the control's own timer moves the offset one pixel down, reaching end after end
    // ticks.
    for (int tick = 1; tick <= end; ++tick) {
        send_message(window_, WM_TIMER, timer, 0);
        EXPECT_EQ(control->offset(), tick);
    }
    send_message(window_, WM_TIMER, timer, 0);  // at the end it turns
    EXPECT_EQ(control->offset(), end - 1);
    // A timer with any other id is ignored, so the offset stays where the turn left it.
    send_message(window_, WM_TIMER, timer + 1, 0);  // another timer moves nothing
    EXPECT_EQ(control->offset(), end - 1);
}

TEST_F(SkinStatic, ATransparentStaticShowsWhatLiesBelow) {
    skin_static* control = make_static("<b>on the parent</b>", {10, 10, 210, 60});
    // A control that is not opaque leaves its background unpainted and draws only its text.
    control->set_opaque(false);
    // The parent paints itself light green; the static draws only its text over it.
    set_window_proc(parent_, [](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        if (m != WM_PAINT) return def_window_proc(w, m, wp, l);
        paint_struct paint;
        // The replacement procedure fills the whole parent with rgb(120, 230, 120), which 0x78E678
        // in the checks below also spells.
        if (dc* context = begin_paint(w, paint)) context->fill_rect({0, 0, 400, 300}, rgb(120, 230, 120));
        end_paint(w, paint);
        return 0;
    });
    invalidate_rect(parent_, nullptr, false);
    update_window(parent_);
    pump();
    const bitmap picture = window_picture(parent_);
    std::string error;
    EXPECT_TRUE(picture.save_png(QOR_PICTURE_DIR "/skin_static_transparent.png", error)) << error;
    // The sampled box lies inside the control but below its text, so over 95 percent of it must
    // show the parent's green.
    EXPECT_GT(display_test::near_share(picture, {150, 40, 200, 60}, 0x78E678), 0.95);
    // The text row must still hold ink, so the text is drawn over the green.
    EXPECT_FALSE(display_test::ink_boxes(picture, {10, 10, 210, 30}, rgb(120, 230, 120)).empty());
    control->set_opaque(true);
    update_window(parent_);
    pump();
    // Opaque again, the same box must be mostly white.
    EXPECT_GT(display_test::near_share(window_picture(parent_), {150, 40, 200, 60}, 0xFFFFFF), 0.95);
}

TEST_F(SkinStatic, PaintsItsTextOnItsColourWithTheScrollBar) {
    skin_static* control = make_static("", {10, 10, 210, 110});
    control->set_scrollable(true);
    // The colour word's bytes come out reversed in the picture, checked below against 0xFFFFE1.
    control->set_colour(0xE1FFFF);  // pale yellow as a colour word
    std::string text;
    for (int i = 0; i < 30; ++i) text += chat_line(i);
    text += "<cl><br><font color=ff0000><b>last red line</b>";
    set_window_text(window_, text);
    update_window(parent_);
    pump();
    const bitmap picture = window_picture(parent_);
    std::string error;
    EXPECT_TRUE(picture.save_png(QOR_PICTURE_DIR "/skin_static_scrolled.png", error)) << error;
    // Scrolled to the end: the last line, red, shows at the bottom.
    rect client;
    get_client_rect(window_, client);
    // The box is in the parent's coordinates, since the control sits at 10,10: the bottom 20
    // pixels of the visible text, 120 pixels wide.
    const rect bottom_line{10, 10 + client.height() - 20, 10 + 120, 10 + client.height()};
    std::map<std::string, int> classes;
    for (int y = bottom_line.top; y < bottom_line.bottom; ++y) {
        for (int x = bottom_line.left; x < bottom_line.right; ++x) {
            ++classes[display_test::colour_class(picture.colour_at(x, y))];
        }
    }
    // More than 20 red pixels show that the last, red line is drawn at the bottom, so the view
    // ends scrolled to the end.
    EXPECT_GT(classes["red"], 20);
    // The background is the control's colour.
    EXPECT_GT(display_test::near_share(picture, {12, 12, 20, 14}, 0xFFFFE1), 0.9);
}

}  // namespace
