// The single-line edit field in the headless backend: typing through the
// input (WM_CHAR units, pairs included), keys with Shift and Ctrl, the
// clipboard, EN_CHANGE only for the person's changes, read-only fields, the
// selection messages and the mouse.

#include <gtest/gtest.h>

#include <vector>

#include "platform/wsl/wsl.h"
#include "child_control_test.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/widgets/edit_control.h"
#include "ui/widgets/multi_line_edit.h"
#include "ui/widgets/text_lines.h"

namespace {

using wsl_test::pump;

using namespace wsl;
using namespace qor::ui;

// The field is a single-line edit holding "12", with the focus, created by create_control; notes_
// starts empty.
class EditField : public widget_test::child_control_test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_edit_class());
        create_control(edit_class_name, 0, "12");
        edit_ = control_;
    }
    // The modifier stays down for the whole press and release of vk, so the control sees, for
    // example, Shift+Right rather than two separate keys.
    void chord(std::uint32_t modifier, std::uint32_t vk) {
        input_key(modifier, true);
        key(vk);
        input_key(modifier, false);
        pump();
    }
    // EM_GETSEL writes the start and end through the two pointers passed as wparam and lparam.
    std::pair<std::uint32_t, std::uint32_t> selection() {
        std::uint32_t start = 0, end = 0;
        send_message(edit_, EM_GETSEL, reinterpret_cast<wparam>(&start), reinterpret_cast<lparam>(&end));
        return {start, end};
    }

    hwnd edit_ = 0;
};

// The caret goes to position 2, after "12", so typing appends. The emoji arrives as two WM_CHAR
// surrogate units.
TEST_F(EditField, TypedTextIncludingPairsAndBackspaceEndUpInTheText) {
    send_message(edit_, EM_SETSEL, 2, 2);
    input_text("34\xF0\x9F\x98\x80");  // "34" and U+1F600 as two units
    pump();
    EXPECT_EQ(get_window_text(edit_), "1234\xF0\x9F\x98\x80");
    key(VK_BACK);
    EXPECT_EQ(get_window_text(edit_), "1234") << "backspace takes the whole pair";
    // There are four notes: '3', '4', the pair and the backspace. The pair's two units therefore
    // make a single change.
    EXPECT_EQ(notes_, (std::vector<std::uint16_t>{EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE}));
}

TEST_F(EditField, KeysMoveAndSelectAndTheClipboardCopiesCutsAndPastes) {
    set_window_text(edit_, "hello world");
    EXPECT_TRUE(notes_.empty()) << "a program's change is no EN_CHANGE";
    // Home and two Shift+Right presses select "he", positions 0 to 2, which Ctrl+C then copies.
    key(VK_HOME);
    chord(VK_SHIFT, VK_RIGHT);
    chord(VK_SHIFT, VK_RIGHT);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 2}));
    chord(VK_CONTROL, 'C');
    EXPECT_EQ(get_clipboard_text(), std::optional<std::string>("he"));
    key(VK_END);
    chord(VK_CONTROL, 'V');
    EXPECT_EQ(get_window_text(edit_), "hello worldhe");
    chord(VK_CONTROL, 'A');
    chord(VK_CONTROL, 'X');
    EXPECT_EQ(get_window_text(edit_), "");
    EXPECT_EQ(get_clipboard_text(), std::optional<std::string>("hello worldhe"));
    // Only the text up to the first line break is pasted into a single-line field.
    set_clipboard_text("line one\r\nline two");
    send_message(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(get_window_text(edit_), "line one") << "one line is pasted";
    // From the start of "line one", Ctrl+Right stops at 5, the start of the next word after the
    // space. Delete then removes the 'o'.
    key(VK_HOME);
    chord(VK_CONTROL, VK_RIGHT);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{5, 5}));
    key(VK_DELETE);
    EXPECT_EQ(get_window_text(edit_), "line ne");
}

TEST_F(EditField, ReadOnlyFieldsRefuseChangesAndTheLimitHolds) {
    // While read-only, typing, Backspace and Ctrl+V all leave "12" unchanged and send no
    // EN_CHANGE.
    send_message(edit_, EM_SETREADONLY, 1, 0);
    input_text("x");
    key(VK_BACK);
    chord(VK_CONTROL, 'A');
    set_clipboard_text("pasted");
    chord(VK_CONTROL, 'V');
    EXPECT_EQ(get_window_text(edit_), "12");
    EXPECT_TRUE(notes_.empty());
    send_message(edit_, EM_SETREADONLY, 0, 0);
    // With the limit at 4 and the caret at 2, only "34" of "3456" fits.
    send_message(edit_, EM_LIMITTEXT, 4, 0);
    send_message(edit_, EM_SETSEL, 2, 2);
    input_text("3456");
    pump();
    EXPECT_EQ(get_window_text(edit_), "1234");
    // An end of -1 selects to the end of the text, here 4.
    send_message(edit_, EM_SETSEL, 0, -1);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 4}));
    send_message(edit_, EM_REPLACESEL, 0, reinterpret_cast<lparam>("ab"));
    EXPECT_EQ(get_window_text(edit_), "ab");
}

TEST_F(EditField, APressPlacesTheCaretAndADragSelects) {
    set_window_text(edit_, "abcdefgh");
    rect r;
    // The field's rectangle gives the coordinates for the mouse input below. The press and drag
    // points sit on the middle line of the field.
    get_window_rect(edit_, r);
    const int y = (r.top + r.bottom) / 2;
    input_mouse_move({r.left + 1, y});
    EXPECT_EQ(current_cursor(), cursor_shape::ibeam) << "the text cursor over the field";
    // A press just inside the left edge, before 'a', places the caret at 0 without a selection.
    input_mouse_button(mouse_button::left, true, {r.left + 1, y});
    pump();
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    // Dragging to just inside the right edge and releasing there extends the selection over all 8
    // characters.
    input_mouse_move({r.right - 2, y});
    pump();
    input_mouse_button(mouse_button::left, false, {r.right - 2, y});
    pump();
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 8}));
}

// Pixels of the field: the parent's background colour (none set: the
// window colour), dark ink for the text, the highlight behind a selection.
TEST_F(EditField, TheSelectionIsPaintedInTheHighlightColour) {
    // count repaints through the parent before taking the field's picture, so each call sees the
    // current state. It counts only pixels exactly equal to c.
    const auto count = [&](colour c) {
        update_window(parent_);
        pump();
        const bitmap picture = window_picture(edit_);
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.colour_at(x, y) == c) ++n;
        return n;
    };
    set_window_text(edit_, "WWWW");
    // The caret sits at the end with nothing selected, so no highlight may show.
    send_message(edit_, EM_SETSEL, 4, 4);
    const colour highlight = get_sys_color(COLOR_HIGHLIGHT);
    EXPECT_EQ(count(highlight), 0);
    EXPECT_GT(count(get_sys_color(COLOR_WINDOW)), 0);
    send_message(edit_, EM_SETSEL, 0, -1);
    EXPECT_GT(count(highlight), 50) << "the selected text lies on the highlight";
    // Moving the focus to the parent takes it from the field.
    set_focus(parent_);
    EXPECT_EQ(count(highlight), 0) << "a field without the focus hides its selection";
}

TEST_F(EditField, APasswordShowsADotPerCharacterAndIsNeverCopied) {
    // picture_of changes the text and repaints before taking the picture; same compares two
    // pictures pixel by pixel.
    const auto picture_of = [&](const char* text) {
        set_window_text(edit_, text);
        update_window(parent_);
        pump();
        return window_picture(edit_);
    };
    const auto same = [](const bitmap& a, const bitmap& b) {
        if (a.width() != b.width() || a.height() != b.height()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.colour_at(x, y) != b.colour_at(x, y)) return false;
        return true;
    };
    const bitmap plain_wide = picture_of("WWWW");
    const bitmap plain_narrow = picture_of("iiii");
    // "WWWW" and "iiii" must look different in plain mode, or the password checks below would
    // prove nothing.
    ASSERT_FALSE(same(plain_wide, plain_narrow)) << "a plain field shows its characters";
    // ES_PASSWORD is added to the running field's style, and the pictures after it are taken with
    // that style.
    set_window_long(edit_, GWL_STYLE, get_window_long(edit_, GWL_STYLE) | ES_PASSWORD);
    const bitmap hidden_wide = picture_of("WWWW");
    EXPECT_TRUE(same(hidden_wide, picture_of("iiii"))) << "only the number of characters shows";
    EXPECT_FALSE(same(hidden_wide, picture_of("WWW"))) << "one dot less for one character less";
    EXPECT_FALSE(same(hidden_wide, plain_wide));

    // The clipboard is set first so that a copy or cut that wrote to it would show up as a changed
    // value.
    set_clipboard_text("before");
    set_window_text(edit_, "s3cret");
    send_message(edit_, EM_SETSEL, 0, -1);
    send_message(edit_, WM_COPY, 0, 0);
    send_message(edit_, WM_CUT, 0, 0);
    EXPECT_EQ(get_clipboard_text().value_or(""), "before");
    EXPECT_EQ(get_window_text(edit_), "s3cret") << "cutting a password removes nothing";
}

}  // namespace

// The chat's input: an edit field made multi-line.
TEST_F(EditField, AMultiLineFieldTakesLineBreaksAndMovesBetweenLines) {
    // The existing edit field is made multi-line in place, and the keys below go to the same
    // window.
    ASSERT_NE(multi_line_edit::create(edit_), nullptr);
    set_window_text(edit_, "");
    input_text("first");
    // In "first\n2nd", "first" takes positions 0 to 4, the break 5, and "2nd" 6 to 8, with the
    // caret ending at 9.
    key(VK_RETURN);  // the carriage return of Enter starts a line
    input_text("2nd");
    pump();
    EXPECT_EQ(get_window_text(edit_), "first\n2nd");
    // The caret at 9 is in column 3, so Up lands at 3 on the first line.
    key(VK_UP);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{3, 3})) << "the same column a line up";
    key(VK_END);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{5, 5})) << "the end of the first line";
    // Down from column 5 would go past "2nd", so the caret stops at its end, 9.
    key(VK_DOWN);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{9, 9})) << "the shorter line's end";
    key(VK_HOME);
    EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>{6, 6}));
    // From 6, the start of the second line, Backspace removes the break at 5.
    key(VK_BACK);
    EXPECT_EQ(get_window_text(edit_), "first2nd") << "backspace joins the lines";
    send_message(edit_, EM_SETREADONLY, 1, 0);
    key(VK_RETURN);
    EXPECT_EQ(get_window_text(edit_), "first2nd") << "a read-only field takes no line";
}

TEST(TextLines, LinesOfPositionsAndMovesBetweenThem) {
    // The lines start at 0 ("ab"), 3 (the empty line) and 4 ("cdef"). Each row gives a position,
    // its line, and the positions one line up and one line down.
    const text_lines lines(u"ab\n\ncdef");
    ASSERT_EQ(lines.lines().size(), 3u);
    struct line_case {
        std::size_t position, line, up, down;
    };
    // Up on the first line and down on the last line return the position unchanged. A move onto
    // the empty line lands at 3 whatever the column. From 6, column 2 of "cdef", Up gives 3.
    const line_case cases[] = {
        {0, 0, 0, 3}, {2, 0, 2, 3}, {3, 1, 0, 4}, {4, 2, 3, 4}, {6, 2, 3, 6}, {8, 2, 3, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines.line_of(c.position), c.line) << c.position;
        EXPECT_EQ(lines.moved_by_lines(c.position, -1), c.up) << c.position;
        EXPECT_EQ(lines.moved_by_lines(c.position, 1), c.down) << c.position;
    }
    // An empty text still has one empty line. A final break opens a last line that begins after
    // it, at 2.
    EXPECT_EQ(text_lines(u"").lines().size(), 1u);
    EXPECT_EQ(text_lines(u"x\n").lines().back().begin, 2u);
}
