// Input without a display: mouse messages by hit test and capture, leave
// tracking, activation and focus, keys with their key state, and text as
// UTF-16 WM_CHAR units.

#include <gtest/gtest.h>

#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "wsl_test_support.h"

namespace {

using namespace wsl;

// One recorded message with its target window and both parameters; the defaulted equality lets a
// test compare whole vectors of them with EXPECT_EQ.
struct seen_message {
    hwnd window;
    std::uint32_t message;
    wparam w;
    lparam l;
    bool operator==(const seen_message&) const = default;
};

// A window class recording the input messages it is handed.
class recorder {
public:
    recorder() {
        name_ = wsl_test::class_with([this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            // The three ranges cover client mouse, key and non-client mouse messages. The single
            // messages add leave, capture change, focus and activation, so a test can check where
            // these fall among the input messages.
            const bool input = (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_KEYFIRST && m <= WM_KEYLAST) ||
                               (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP) || m == WM_MOUSELEAVE ||
                               m == WM_NCMOUSELEAVE || m == WM_CAPTURECHANGED || m == WM_SETFOCUS ||
                               m == WM_KILLFOCUS || m == WM_ACTIVATE;
            if (input) seen.push_back({w, m, wp, l});
            // The key state is read while the key-down is being handled, so it reflects the state
            // as of that message.
            if (m == WM_KEYDOWN) key_state_at_keydown = get_key_state(static_cast<std::uint32_t>(wp));
            // Every message, recorded or not, still gets default handling; the focus test relies
            // on it, since the activated window's default handling is what moves the focus.
            return def_window_proc(w, m, wp, l);
        });
    }
    // Every window made here uses this recorder's class, so all of them report into the same seen
    // list.
    hwnd create(rect r, std::uint32_t style, hwnd parent = 0, std::uint32_t ex_style = 0) {
        return wsl_test::create_at(name_, r, style, parent, ex_style);
    }
    // Dispatches what is queued and returns what was seen since the last call.
    std::vector<seen_message> take() {
        // Input calls only queue messages, so nothing from them is recorded until this loop
        // dispatches them; tests act first and then call take(), and an early take() throws away
        // what creating and showing produced.
        msg m;
        while (peek_message(m, {}, PM_REMOVE)) dispatch_message(m);
        // Emptying seen makes each call return only what arrived since the previous one.
        return std::exchange(seen, {});
    }
    std::vector<seen_message> seen;
    std::int16_t key_state_at_keydown = 0;

private:
    std::string name_;
};

TEST(wsl_input, mouse_messages_follow_the_hit_test) {
    recorder r;
    // A captioned window at (2000, 100): 3-pixel frame, 19-pixel caption.
    const hwnd window = r.create(rect_of_size(2000, 100, 200, 100), WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // Drops the messages from creating and showing, so the first case sees only its own.
    r.take();
    struct mouse_case {
        const char* name;
        std::function<void()> act;
        std::vector<seen_message> expected;
    };
    // With the 3-pixel frame and 19-pixel caption the client origin is (2003, 122), so screen
    // (2013, 132) becomes client (10, 10). Client messages carry client coordinates; non-client
    // ones carry screen coordinates with the hit-test code in wparam. y = 110 lies between 103 and
    // 122, so it hits the caption; x = 2001 lies in the frame, so it hits the border. The release
    // reports wparam 0 because no button is held any more, and (1990, 90) is outside every window,
    // so nothing is delivered.
    const mouse_case cases[] = {
        {"client move", [] { input_mouse_move({2013, 132}); },
         {{window, WM_MOUSEMOVE, 0, point_to_lparam({10, 10})}}},
        {"client press", [] { input_mouse_button(mouse_button::left, true, {2013, 132}); },
         {{window, WM_LBUTTONDOWN, MK_LBUTTON, point_to_lparam({10, 10})}}},
        {"client release", [] { input_mouse_button(mouse_button::left, false, {2014, 133}); },
         {{window, WM_LBUTTONUP, 0, point_to_lparam({11, 11})}}},
        {"caption move", [] { input_mouse_move({2050, 110}); },
         {{window, WM_NCMOUSEMOVE, HTCAPTION, point_to_lparam({2050, 110})}}},
        {"caption right press", [] { input_mouse_button(mouse_button::right, true, {2050, 110}); },
         {{window, WM_NCRBUTTONDOWN, HTCAPTION, point_to_lparam({2050, 110})}}},
        {"border release", [] { input_mouse_button(mouse_button::right, false, {2001, 150}); },
         {{window, WM_NCRBUTTONUP, HTBORDER, point_to_lparam({2001, 150})}}},
        {"wheel", [] { input_mouse_wheel(-WHEEL_DELTA, {2013, 132}); },
         {{window, WM_MOUSEWHEEL, make_wparam(0, static_cast<std::uint16_t>(-WHEEL_DELTA)),
           point_to_lparam({2013, 132})}}},
        {"nowhere", [] { input_mouse_move({1990, 90}); }, {}},
    };
    // Each take() dispatches and returns only that case's messages, so a failure names the case.
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(r.take(), c.expected) << c.name;
    }
    destroy_window(window);
}

TEST(wsl_input, the_capture_gets_every_mouse_message_in_client_coordinates) {
    recorder r;
    const hwnd left = r.create(rect_of_size(2000, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    const hwnd right = r.create(rect_of_size(2200, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    r.take();
    // set_capture returns the previous owner, 0 when nobody held the capture.
    EXPECT_EQ(set_capture(left), 0u);
    EXPECT_EQ(get_capture(), left);
    // The pointer is over right, but the capture sends the messages to left, measured from left's
    // origin (2000, 0): (2250, 50) becomes (250, 50).
    input_mouse_move({2250, 50});
    input_mouse_button(mouse_button::left, true, {2250, 50});
    EXPECT_EQ(r.take(), (std::vector<seen_message>{
                            {left, WM_MOUSEMOVE, 0, point_to_lparam({250, 50})},
                            {left, WM_LBUTTONDOWN, MK_LBUTTON, point_to_lparam({250, 50})}}));
    // Moving the capture returns the old owner and tells it so with WM_CAPTURECHANGED, carrying
    // the new owner in lparam.
    EXPECT_EQ(set_capture(right), left);
    EXPECT_EQ(r.take(), (std::vector<seen_message>{{left, WM_CAPTURECHANGED, 0, static_cast<lparam>(right)}}));
    input_mouse_button(mouse_button::left, false, {2050, 50});
    // (2050, 50) is over left, yet right holds the capture, so the point is taken relative to
    // right's origin at x = 2200 and becomes (-150, 50).
    EXPECT_EQ(r.take(), (std::vector<seen_message>{{right, WM_LBUTTONUP, 0, point_to_lparam({-150, 50})}}));
    EXPECT_TRUE(release_capture());
    // Releasing sends the same notice with lparam 0, because no window takes over.
    EXPECT_EQ(r.take(), (std::vector<seen_message>{{right, WM_CAPTURECHANGED, 0, 0}}));
    EXPECT_EQ(get_capture(), 0u);
    input_mouse_move({2050, 50});
    // With no capture the hit test chooses the window again.
    EXPECT_EQ(r.take(), (std::vector<seen_message>{{left, WM_MOUSEMOVE, 0, point_to_lparam({50, 50})}}));
    set_capture(left);
    destroy_window(left);
    EXPECT_EQ(get_capture(), 0u) << "a destroyed window loses the capture";
    destroy_window(right);
}

TEST(wsl_input, leave_tracking_posts_one_mouse_leave) {
    recorder r;
    const hwnd window = r.create(rect_of_size(2000, 0, 100, 100), WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // The pointer is put inside the window before tracking starts; tracking a window the pointer
    // is outside of answers at once.
    input_mouse_move({2050, 50});
    r.take();
    ASSERT_TRUE(track_mouse_event(TME_LEAVE, window));
    input_mouse_move({2060, 60});
    // Only one leave is expected over all four moves, so after it is posted the tracking is over,
    // and the later move out to (2500, 50) posts no second one.
    input_mouse_move({2050, 5});  // into the caption: the client area is left
    input_mouse_move({2050, 50});
    input_mouse_move({2500, 50});
    const auto seen = r.take();
    const auto leaves = std::count_if(seen.begin(), seen.end(), [](const seen_message& m) { return m.message == WM_MOUSELEAVE; });
    EXPECT_EQ(leaves, 1);
    // seen[0] is the move to (2060, 60), and the leave comes before the non-client move into the
    // caption.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].message, WM_MOUSELEAVE) << "after the move inside, at the move into the caption";
    // Tracking a window the pointer is not over answers at once.
    ASSERT_TRUE(track_mouse_event(TME_LEAVE | TME_NONCLIENT, window));
    EXPECT_EQ(r.take(), (std::vector<seen_message>{{window, WM_NCMOUSELEAVE, 0, 0}}));
    // Tracking is refused for a handle no window here was created with.
    EXPECT_FALSE(track_mouse_event(TME_LEAVE, 0xDEAD));
    destroy_window(window);
}

TEST(wsl_input, a_click_activates_and_keys_go_to_the_focus_window) {
    recorder r;
    const hwnd first = r.create(rect_of_size(2000, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    const hwnd second = r.create(rect_of_size(2200, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    const hwnd edit = r.create(rect_of_size(10, 10, 50, 20), WS_CHILD | WS_VISIBLE, second);
    // The tip is shown last but has WS_EX_NOACTIVATE, so second stays active; activation gives the
    // focus to the top-level window itself, not to its child edit.
    const hwnd tip = r.create(rect_of_size(2400, 0, 50, 20), WS_POPUP | WS_VISIBLE, 0, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
    ASSERT_EQ(get_active_window(), second) << "showing activates (the tip does not take it)";
    EXPECT_EQ(get_focus(), second);
    r.take();

    // (2050, 50) is inside first.
    input_mouse_button(mouse_button::left, true, {2050, 50});
    input_mouse_button(mouse_button::left, false, {2050, 50});
    EXPECT_EQ(get_foreground_window(), first);
    EXPECT_EQ(get_focus(), first);
    const auto seen = r.take();
    ASSERT_GE(seen.size(), 4u);
    // The old window is deactivated first, with the new one in lparam; then the new one is
    // activated as WA_CLICKACTIVE, with the old one in lparam. Only after that does the focus
    // move: WM_KILLFOCUS names the new focus in wparam, and WM_SETFOCUS names the old one.
    EXPECT_EQ(seen[0], (seen_message{second, WM_ACTIVATE, WA_INACTIVE, static_cast<lparam>(first)}));
    EXPECT_EQ(seen[1], (seen_message{first, WM_ACTIVATE, WA_CLICKACTIVE, static_cast<lparam>(second)}));
    // The activated window's default handling takes the focus.
    EXPECT_EQ(seen[2], (seen_message{second, WM_KILLFOCUS, first, 0}));
    EXPECT_EQ(seen[3], (seen_message{first, WM_SETFOCUS, second, 0}));

    // (2425, 10) lands on the tip.
    input_mouse_button(mouse_button::left, true, {2425, 10});
    EXPECT_EQ(get_foreground_window(), first) << "WS_EX_NOACTIVATE windows are not activated by a click";
    input_mouse_button(mouse_button::left, false, {2425, 10});
    r.take();

    // set_focus returns the window that had the focus before, and it activates second, the edit's
    // top-level window, as its existing message states.
    EXPECT_EQ(set_focus(edit), first);
    EXPECT_EQ(get_active_window(), second) << "focusing a child activates its top-level window";
    r.take();
    // While VK_MENU is held, the key messages become WM_SYSKEYDOWN and WM_SYSKEYUP, Alt's own down
    // and up included; the plain 'A' before it gives ordinary key messages.
    input_key('A', true);
    input_key('A', false);
    input_key(VK_MENU, true);
    input_key(VK_F1 + 3, true);
    input_key(VK_F1 + 3, false);
    input_key(VK_MENU, false);
    const auto keys = r.take();
    const std::vector<std::pair<hwnd, std::uint32_t>> expected = {
        {edit, WM_KEYDOWN}, {edit, WM_KEYUP}, {edit, WM_SYSKEYDOWN},
        {edit, WM_SYSKEYDOWN}, {edit, WM_SYSKEYUP}, {edit, WM_SYSKEYUP}};
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(std::make_pair(keys[i].window, keys[i].message), expected[i]) << i;
    }
    // In the keystroke lparam, bit 30 is the previous key state and bit 31 is the transition
    // state: both are clear on a first press and both are set on a release. Bit 29 is set while
    // Alt is down.
    EXPECT_EQ(keys[0].l & 0xC0000000, 0) << "a first press";
    EXPECT_EQ(static_cast<std::uint32_t>(keys[1].l) & 0xC0000000u, 0xC0000000u) << "a release";
    EXPECT_NE(keys[3].l & (1 << 29), 0) << "Alt was held";
    for (const hwnd w : {first, second, tip}) destroy_window(w);
}

TEST(wsl_input, key_state_follows_the_messages_taken_and_text_becomes_utf16_chars) {
    recorder r;
    const hwnd window = r.create(rect_of_size(2000, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    r.take();
    input_key(VK_SHIFT, true);
    // The async state's sign bit is set the moment input arrives, while get_key_state changes only
    // once the thread dispatches the key message in take().
    EXPECT_LT(get_async_key_state(VK_SHIFT), 0) << "the input's state is current at once";
    EXPECT_EQ(get_key_state(VK_SHIFT), 0) << "the thread has not taken the message yet";
    r.take();
    EXPECT_LT(get_key_state(VK_SHIFT), 0);
    input_key(VK_SHIFT, false);
    input_key(VK_CAPITAL, true);
    input_key(VK_CAPITAL, false);
    r.take();
    EXPECT_EQ(get_key_state(VK_SHIFT), 0);
    // A press and release of Caps Lock leaves the low toggle bit at 1 with the pressed bit clear;
    // a second press and release toggles it back to 0.
    EXPECT_EQ(get_key_state(VK_CAPITAL), 1) << "toggled, not pressed";
    input_key(VK_CAPITAL, true);
    input_key(VK_CAPITAL, false);
    r.take();
    EXPECT_EQ(get_key_state(VK_CAPITAL), 0);

    input_text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF");  // a, e-acute, euro, an emoji, a bad byte
    std::vector<wparam> units;
    for (const auto& m : r.take()) {
        if (m.message == WM_CHAR) units.push_back(m.w);
    }
    // Each code point up to 0xFFFF arrives as one WM_CHAR. The one above it arrives as two, high
    // surrogate first, and the byte that cannot be decoded arrives as U+FFFD.
    EXPECT_EQ(units, (std::vector<wparam>{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xFFFD}));
    destroy_window(window);
}

// This is the time the input code reads once the clock is installed, so each press happens at a
// time the test chooses.
std::uint32_t fake_now = 0;
std::uint32_t fake_clock() { return fake_now; }

// Presses of the left button on a client area and on a caption, with the
// clock set by the test: which of them are double clicks.
TEST(wsl_input, a_second_press_soon_and_near_on_the_same_window_is_a_double_click) {
    // set_input_clock(nullptr) at the end undoes this, so other tests see the normal clock again.
    detail::set_input_clock(fake_clock);
    std::vector<std::uint32_t> seen;
    const std::string clicks = wsl_test::unique_class_name("clicks");
    register_class(clicks, [&seen](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_NCLBUTTONDOWN ||
            m == WM_NCLBUTTONDBLCLK || m == WM_RBUTTONDOWN)
            seen.push_back(m);
        return def_window_proc(w, m, wp, l);
    }, class_traits{CS_DBLCLKS});
    const hwnd with = wsl_test::create_at(clicks, rect_of_size(2000, 100, 200, 100),
                                          WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // The press and the release share the same point and time, so only press-to-press time and
    // distance matter.
    const auto press = [](point at, std::uint32_t time, mouse_button button = mouse_button::left) {
        fake_now = time;
        input_mouse_button(button, true, at);
        input_mouse_button(button, false, at);
    };
    const auto take = [&seen] {
        msg m;
        while (peek_message(m, {}, PM_REMOVE)) dispatch_message(m);
        return std::exchange(seen, {});
    };
    const point client{2050, 150}, caption{2050, 110};
    const struct {
        const char* name;
        std::vector<std::pair<point, std::uint32_t>> presses;  // where, when
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"two soon", {{client, 1000}, {client, 1400}}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"a third starts over",
         {{client, 3000}, {client, 3100}, {client, 3200}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
        {"too late", {{client, 5000}, {client, 5501}}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"too far", {{client, 7000}, {{2053, 150}, 7100}}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"near enough", {{client, 9000}, {{2052, 148}, 9100}}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"on the caption", {{caption, 11000}, {caption, 11100}},
         {WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK}},
    };
    for (const auto& c : cases) {
        for (const auto& [at, time] : c.presses) press(at, time);
        EXPECT_EQ(take(), c.expected) << c.name;
    }
    // Another button in between breaks the pair.
    press(client, 13000);
    press(client, 13050, mouse_button::right);
    press(client, 13100);
    EXPECT_EQ(take(), (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDOWN}));

    // A class without CS_DBLCLKS gets a second press instead.
    std::vector<std::uint32_t> plain_seen;
    const std::string no_clicks = wsl_test::class_with([&plain_seen](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) plain_seen.push_back(m);
        return def_window_proc(w, m, wp, l);
    });
    // with is destroyed before without is created over the same rectangle, so the presses reach
    // the new window.
    destroy_window(with);
    const hwnd without = wsl_test::create_at(no_clicks, rect_of_size(2000, 100, 200, 100),
                                             WS_POPUP | WS_CAPTION | WS_VISIBLE);
    press(client, 20000);
    press(client, 20100);
    take();
    EXPECT_EQ(plain_seen, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    destroy_window(without);
    detail::set_input_clock(nullptr);
}

// The cursor over each part of a resizable window, and over a child whose
// class shows a text cursor.
TEST(wsl_input, the_cursor_follows_the_hit_test_and_the_class) {
    const std::string frame_class = wsl_test::class_with(def_window_proc);
    const std::string text_class = wsl_test::unique_class_name("text");
    // The traits give no class style bits and an I-beam cursor.
    register_class(text_class, def_window_proc, class_traits{0, cursor_shape::ibeam});
    const hwnd window = wsl_test::create_at(frame_class, rect_of_size(2000, 100, 200, 100),
                                            WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
    const hwnd text = wsl_test::create_at(text_class, rect_of_size(0, 40, 50, 20),
                                          WS_CHILD | WS_VISIBLE, window);
    // The points are taken from the outer screen rectangle, so they fall on the frame whatever the
    // frame's width.
    rect outer;
    get_window_rect(window, outer);
    const struct {
        const char* name;
        point at;
        cursor_shape expected;
    } cases[] = {
        {"left edge", {outer.left + 1, outer.top + 50}, cursor_shape::size_we},
        {"right edge", {outer.right - 2, outer.top + 50}, cursor_shape::size_we},
        {"top edge", {outer.left + 100, outer.top + 1}, cursor_shape::size_ns},
        {"bottom edge", {outer.left + 100, outer.bottom - 2}, cursor_shape::size_ns},
        {"top-left corner", {outer.left + 1, outer.top + 1}, cursor_shape::size_nwse},
        {"bottom-right corner", {outer.right - 2, outer.bottom - 2}, cursor_shape::size_nwse},
        {"top-right corner", {outer.right - 2, outer.top + 1}, cursor_shape::size_nesw},
        {"bottom-left corner", {outer.left + 1, outer.bottom - 2}, cursor_shape::size_nesw},
        {"caption", {outer.left + 100, outer.top + 12}, cursor_shape::arrow},
        {"text child", {0, 0}, cursor_shape::ibeam},
        {"client", {outer.left + 150, outer.bottom - 20}, cursor_shape::arrow},
    };
    for (const auto& c : cases) {
        point at = c.at;
        // The placeholder point of the text child is replaced by client (10, 10) of text, turned
        // into screen coordinates.
        if (std::string(c.name) == "text child") {
            at = {10, 10};
            client_to_screen(text, at);
        }
        // The cursor is set to a shape no case expects, so a move that fails to update it cannot
        // pass by chance.
        set_cursor(cursor_shape::no);
        input_mouse_move(at);
        EXPECT_EQ(current_cursor(), c.expected) << c.name;
    }
    destroy_window(window);
}

}  // namespace
