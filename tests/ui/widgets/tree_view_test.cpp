// The one-level tree view in the headless backend: insertion clamped to the
// items, the selection kept on its item as items come and go, and the parent
// told of a changed selection (by a click, the keys or a call) once.

#include <gtest/gtest.h>

#include <vector>

#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/widgets/tree_view.h"

namespace {

using namespace qor::ui;

class TreeView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_tree_view_class());
        // The parent keeps the value of every TVN_SELCHANGED notification in told_, read from the
        // tree_view_notify that lparam points to.
        const std::string parent_class = wsl_test::class_with([this](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            if (m == wsl::WM_NOTIFY) {
                const auto* notify = reinterpret_cast<const tree_view_notify*>(l);
                if (notify->code == wsl::TVN_SELCHANGED) told_.push_back(notify->value);
            }
            return wsl::def_window_proc(w, m, wp, l);
        });
        parent_ = wsl_test::create_at(parent_class, {3000, 100, 3300, 400}, wsl::WS_POPUP | wsl::WS_VISIBLE);
        // The tree is a 200 by 200 child at the parent's client origin, so row y offsets in
        // messages start at its top.
        tree_ = wsl_test::create_at(tree_view_class_name, {0, 0, 200, 200}, wsl::WS_CHILD | wsl::WS_VISIBLE, parent_);
        ASSERT_NE(tree_, 0u);
    }
    // Destroying the parent also takes its child tree with it.
    void TearDown() override { wsl::destroy_window(parent_); }

    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        // tree_view_text returns an optional that is dereferenced here; the loop stays within
        // tree_view_count, so each index exists.
        for (std::size_t i = 0; i < tree_view_count(tree_); ++i) all.push_back(*tree_view_text(tree_, i));
        return all;
    }

    wsl::hwnd parent_ = 0, tree_ = 0;
    std::vector<std::intptr_t> told_;
};

TEST_F(TreeView, InsertsWhereAskedWithinTheItems) {
    // Insertion positions are clamped to the item count and the actual index is returned: 5 into
    // an empty tree gives 0, 99 with two items gives 2.
    EXPECT_EQ(tree_view_insert(tree_, 5, "b", 2), 0u);
    EXPECT_EQ(tree_view_insert(tree_, 0, "a", 1), 0u);
    EXPECT_EQ(tree_view_insert(tree_, 99, "d", 4), 2u);
    // Position 2 in a, b, d puts c before d.
    EXPECT_EQ(tree_view_insert(tree_, 2, "c", 3), 2u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(tree_view_value(tree_, 2), 3);
    // An index past the end gives no value, and inserting into a window that is not a tree view
    // gives nullopt.
    EXPECT_EQ(tree_view_value(tree_, 4), std::nullopt);
    EXPECT_EQ(tree_view_insert(parent_, 0, "not a tree", 9), std::nullopt);
}

TEST_F(TreeView, TheSelectionStaysOnItsItemAndIsToldOncePerChange) {
    // Appends a, b and c with each text's first character as its value.
    for (const char* text : {"a", "b", "c"}) tree_view_insert(tree_, tree_view_count(tree_), text, text[0]);
    // Selecting b notifies once; selecting it again returns true without a second notice, and
    // index 3 does not exist.
    EXPECT_TRUE(tree_view_select(tree_, 1));
    EXPECT_TRUE(tree_view_select(tree_, 1));   // no change: not told again
    EXPECT_FALSE(tree_view_select(tree_, 3));  // no such item
    // Inserting before the selection shifts it from 1 to 2, so it stays on b; removing a shifts it
    // back to 1.
    tree_view_insert(tree_, 0, "first", 'f');
    EXPECT_EQ(tree_view_selection(tree_), 2u);  // still "b"
    EXPECT_TRUE(tree_view_remove_value(tree_, 'a'));
    EXPECT_EQ(tree_view_selection(tree_), 1u);
    // Removing the selected item clears the selection without a notification, so told_ ends with
    // only 'b'; removing a value no longer present fails.
    EXPECT_TRUE(tree_view_remove_value(tree_, 'b'));
    EXPECT_EQ(tree_view_selection(tree_), std::nullopt);
    EXPECT_FALSE(tree_view_remove_value(tree_, 'b'));
    EXPECT_EQ(texts(), (std::vector<std::string>{"first", "c"}));
    EXPECT_EQ(told_, (std::vector<std::intptr_t>{'b'}));
}

TEST_F(TreeView, ClicksAndArrowKeysSelect) {
    for (const char* text : {"a", "b", "c"}) tree_view_insert(tree_, tree_view_count(tree_), text, text[0]);
    const struct {
        std::uint32_t message;
        wsl::wparam w;
        wsl::lparam l;
        std::size_t selected;
    } steps[] = {
        {wsl::WM_LBUTTONDOWN, 0, (tree_view_row_height * 2 + 5) << 16 | 10, 2},  // a click on "c"
        {wsl::WM_KEYDOWN, wsl::VK_UP, 0, 1},
        {wsl::WM_KEYDOWN, wsl::VK_UP, 0, 0},
        {wsl::WM_KEYDOWN, wsl::VK_UP, 0, 0},  // stays at the top
        {wsl::WM_KEYDOWN, wsl::VK_DOWN, 0, 1},
        {wsl::WM_LBUTTONDOWN, 0, (tree_view_row_height * 9) << 16 | 10, 1},  // below the items
    };
    // Each step's selection is checked right after its message; only the four steps that change it
    // notify, so the top stop and the click below the items add nothing to told_.
    for (const auto& step : steps) {
        wsl::send_message(tree_, step.message, step.w, step.l);
        EXPECT_EQ(tree_view_selection(tree_), step.selected);
    }
    EXPECT_EQ(told_, (std::vector<std::intptr_t>{'c', 'b', 'a', 'b'}));
}

}  // namespace
