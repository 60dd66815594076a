// The report list in the headless backend: columns and rows through its
// messages, texts kept per cell, a press that selects a row and tells the
// parent, and the selected row painted in the highlight colour.

#include <gtest/gtest.h>

#include <vector>

#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/widgets/list_view.h"

namespace {

using wsl_test::pump;
using namespace wsl;
using namespace qor::ui;

// The parent keeps a copy of every list_view_notify it receives. The list fills most of the popup,
// starting at its corner.
class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_list_view_class());
        register_class("list_parent", [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            if (m == WM_NOTIFY) notices_.push_back(*reinterpret_cast<const list_view_notify*>(l));
            return def_window_proc(w, m, wp, l);
        });
        create_struct spec;
        spec.class_name = "list_parent";
        spec.style = WS_POPUP | WS_VISIBLE;
        spec.x = 3000;
        spec.y = 100;
        spec.width = 320;
        spec.height = 120;
        parent_ = create_window(spec);
        create_struct list;
        list.class_name = list_view_class_name;
        list.style = WS_CHILD | WS_VISIBLE;
        list.parent = parent_;
        list.x = 0;
        list.y = 0;
        list.width = 300;
        list.height = 100;
        list.id = 1070;
        list_ = create_window(list);
        ASSERT_NE(list_, 0u);
        // Each column is inserted at index 9, past the last. The cell checks below show they end
        // up in the order Name, Version, State.
        for (const auto& [title, width] : {std::pair{"Name", 150}, {"Version", 50}, {"State", 50}}) {
            const list_view_column column{title, width};
            send_message(list_, LVM_INSERTCOLUMN, 9, reinterpret_cast<lparam>(&column));
        }
    }
    void TearDown() override {
        destroy_window(parent_);
        pump();
        unregister_class("list_parent");
    }
    // The row index returned by LVM_INSERTITEM says where the row actually went, and that row
    // receives the column 1 text. For LVM_SETITEMTEXT the row is passed in wparam.
    int add_row(int at, const std::string& name, const std::string& version) {
        const list_view_item item{at, 0, name};
        const auto row = static_cast<int>(send_message(list_, LVM_INSERTITEM, 0, reinterpret_cast<lparam>(&item)));
        const list_view_item second{0, 1, version};
        send_message(list_, LVM_SETITEMTEXT, static_cast<wparam>(row), reinterpret_cast<lparam>(&second));
        return row;
    }
    std::string text(int row, int column) {
        list_view_item item{0, column, "untouched"};
        const lresult length = send_message(list_, LVM_GETITEMTEXT, static_cast<wparam>(row),
                                            reinterpret_cast<lparam>(&item));
        return length < 0 ? "<none>" : item.text;
    }
    void press(mouse_button button, int row) {
        rect r;
        get_window_rect(list_, r);
        // One line height above the first row is skipped. Row r is pressed 5 pixels below the top
        // of its line, so row 1 is pressed at 2 line heights plus 5.
        const point at{r.left + 20, r.top + list_view_line_height * (row + 1) + 5};
        input_mouse_button(button, true, at);
        input_mouse_button(button, false, at);
        pump();
    }

    hwnd parent_ = 0, list_ = 0;
    std::vector<list_view_notify> notices_;
};

TEST_F(ListView, KeepsTheTextOfEachCellWhereRowsAreInserted) {
    // Inserting at 0 twice puts "recording" before "file_transfer", and index 99 appends as row 2.
    // No text was set for the State column, so its cells stay empty.
    EXPECT_EQ(add_row(0, "file_transfer", "1.0"), 0);
    EXPECT_EQ(add_row(0, "recording", "2.1"), 0) << "inserted before the first row";
    EXPECT_EQ(add_row(99, "system_info", "1.5"), 2) << "past the end: appended";
    EXPECT_EQ(send_message(list_, LVM_GETITEMCOUNT, 0, 0), 3);
    const std::vector<std::vector<std::string>> expected{
        {"recording", "2.1", ""}, {"file_transfer", "1.0", ""}, {"system_info", "1.5", ""}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(text(row, column), expected[row][column]) << row << "," << column;
    // A row past the last one and a column past the last one both have no cell.
    EXPECT_EQ(text(3, 0), "<none>");
    EXPECT_EQ(text(0, 3), "<none>");
    // Setting text in a column that does not exist answers 0.
    const list_view_item outside{0, 5, "x"};
    EXPECT_EQ(send_message(list_, LVM_SETITEMTEXT, 0, reinterpret_cast<lparam>(&outside)), 0);
    send_message(list_, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(send_message(list_, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, APressSelectsTheRowTellsTheParentAndPaintsItHighlighted) {
    add_row(0, "file_transfer", "1.0");
    add_row(1, "recording", "1.0");
    pump();
    // A right press on row 1 selects it and sends NM_RCLICK carrying the row and the list's id.
    press(mouse_button::right, 1);
    EXPECT_EQ(send_message(list_, LVM_GETSELECTIONMARK, 0, 0), 1);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].code, NM_RCLICK);
    EXPECT_EQ(notices_[0].row, 1);
    EXPECT_EQ(notices_[0].id, 1070);
    pump();
    const bitmap picture = window_picture(list_);
    const colour highlight = get_sys_color(COLOR_HIGHLIGHT);
    // Row r's line starts at (r+1) line heights, so 2 pixels into it is inside the row. At x =
    // 280, past the 250 pixels of the three columns, the highlight still covers the selected row.
    const int second_row_y = list_view_line_height * 2 + 2, first_row_y = list_view_line_height + 2;
    EXPECT_EQ(picture.colour_at(280, second_row_y), highlight);
    EXPECT_NE(picture.colour_at(280, first_row_y), highlight);

    // A press on no row clears the selection to -1 and still tells the parent, with row -1.
    press(mouse_button::left, 4);  // below the rows
    EXPECT_EQ(send_message(list_, LVM_GETSELECTIONMARK, 0, 0), -1);
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_EQ(notices_[1].code, NM_CLICK);
    EXPECT_EQ(notices_[1].row, -1);
}

}  // namespace
