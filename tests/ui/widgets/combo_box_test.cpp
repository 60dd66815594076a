// The drop-down list in the headless backend: the list messages, the window
// text that follows the selection, keys that step through the items with
// CBN_SELCHANGE to the parent, and the item model with its markup split.

#include "ui/widgets/combo_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/wsl/wsl.h"
#include "child_control_test.h"
#include "ui/widgets/combo_box_items.h"

namespace {

using namespace wsl;
using namespace qor::ui;

// The text given at creation is not added as an item, so the list holds only the three items added
// here, at indices 0 to 2.
class ComboBox : public widget_test::child_control_test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_combo_box_class());
        create_control(combo_box_class_name, CBS_DROPDOWNLIST, "a title is no item");
        box_ = control_;
        for (const char* item : {"red", "green", "blue"})
            send_message(box_, CB_ADDSTRING, 0, reinterpret_cast<lparam>(item));
    }
    lresult selected() { return send_message(box_, CB_GETCURSEL, 0, 0); }

    hwnd box_ = 0;
};

TEST_F(ComboBox, ListMessagesAndTheTextOfTheSelection) {
    EXPECT_EQ(send_message(box_, CB_GETCOUNT, 0, 0), 3);
    // No item is selected until one is chosen by a message or a key.
    EXPECT_EQ(selected(), combo_box_error) << "nothing selected at first";
    EXPECT_EQ(get_window_text(box_), "") << "the title is not shown as an item";

    // Each row's expectations follow from the rows before it: index 3 is refused and keeps
    // "green". Index -1 clears the selection and empties the text, yet still answers
    // combo_box_error.
    const struct {
        wparam index;
        lresult answer;
        lresult selected_after;
        const char* text_after;
    } cases[] = {
        {1, 1, 1, "green"},
        {3, combo_box_error, 1, "green"},  // past the last: nothing changes
        {static_cast<wparam>(-1), combo_box_error, combo_box_error, ""},
        {2, 2, 2, "blue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(send_message(box_, CB_SETCURSEL, c.index, 0), c.answer);
        EXPECT_EQ(selected(), c.selected_after);
        EXPECT_EQ(get_window_text(box_), c.text_after);
    }
    // A drop-down list's window text always mirrors the selected item, so "typed" is refused and
    // "blue" stays.
    set_window_text(box_, "typed");
    EXPECT_EQ(get_window_text(box_), "blue") << "a drop-down list takes no other text";
    EXPECT_TRUE(notes_.empty()) << "the program's own changes are not reported";

    // Clearing the items also drops the selection and the text shown.
    EXPECT_EQ(send_message(box_, CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(send_message(box_, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(selected(), combo_box_error);
    EXPECT_EQ(get_window_text(box_), "");
}

// Each step starts with an empty notes_, so it is checked on its own, and the selection carries
// from step to step. Down from no selection goes to index 0. Down on the last item and Up on the
// first change nothing and send nothing. Right steps like Down, and 'X', which starts no item,
// leaves the selection alone.
TEST_F(ComboBox, KeysStepThroughTheItemsAndTellTheParent) {
    const struct {
        std::uint32_t key;
        lresult selected_after;
        bool reported;
    } steps[] = {
        {VK_DOWN, 0, true},   // from none to the first
        {VK_DOWN, 1, true},  {VK_END, 2, true}, {VK_DOWN, 2, false},  // stays on the last
        {VK_UP, 1, true},    {VK_HOME, 0, true}, {VK_UP, 0, false}, {VK_RIGHT, 1, true},
        {'X', 1, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        notes_.clear();
        key(s.key);
        EXPECT_EQ(selected(), s.selected_after);
        EXPECT_EQ(notes_, s.reported ? std::vector<std::uint16_t>{CBN_SELCHANGE} : std::vector<std::uint16_t>{});
    }
    // The last step left index 1 selected, so the text is the second item.
    EXPECT_EQ(get_window_text(box_), "green");
}

// Any character of the delimiter set ends an item, so "a b;c;" splits at both the space and the
// semicolons. Only the empty item after a final delimiter is dropped: ";" still gives one empty
// item, and an empty text gives none. With no delimiters the whole text is one item.
TEST(ComboBoxItems, MarkupTextSplitsAtAnyDelimiterDroppingATrailingEmptyItem) {
    const struct {
        const char* text;
        const char* delimiters;
        std::vector<std::string> items;
    } cases[] = {
        {"a;b;c", " ;", {"a", "b", "c"}},
        {"a b;c;", " ;", {"a", "b", "c"}},
        {"a;;b", " ;", {"a", "", "b"}},
        {"", " ;", {}},
        {";", " ;", {""}},
        {"one two,three", ",", {"one two", "three"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_combo_items(c.text, c.delimiters), c.items);
    }
}

}  // namespace
