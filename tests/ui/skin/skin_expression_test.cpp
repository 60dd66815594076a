/*
 * Checks how text expressions from skin lines become numbers and anchor flags, and how a
 * destination built from four of them is placed in a window. evaluate_expression is checked one
 * case at a time for plain and anchored kinds. evaluate_list is checked for padding missing
 * values. place_step is checked for turning the four values into a rectangle measured against a
 * 200 x 100 window, or against control 1001. The expected flags show Left as 0x01, Right as 0x04,
 * Bottom as 0x08, Width as 0x10, Height as 0x20 and ABS as 0x80, with a control id shifted left by
 * 16.
 */
#include "ui/skin/skin_expression.h"

#include <gtest/gtest.h>

#include <climits>

#include "ui/skin/skin_rect.h"

namespace {

using qor::ui::expression_kind;
using qor::ui::skin_value;
using qor::ui::skin_variables;

constexpr auto plain = expression_kind::plain;
constexpr auto anchored = expression_kind::anchored;

// One expression with its kind, and the number and flags it must evaluate to.
struct expression_case {
    const char* text;
    expression_kind kind;
    int number;
    std::uint32_t flags;
};

void PrintTo(const expression_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// Variables as a texture line and a Blt line leave them, and defines whose
// names begin like others.
const skin_variables variables = {{"Width", 90},   {"Height", 20},  {"bmWidth", 7}, {"bmHeight", 5},
                                  {"corner", 10},  {"cornerx", 3},  {"bm", 1000}};

class SkinExpression : public ::testing::TestWithParam<expression_case> {};

// The flags record which anchor keywords appeared. The number keeps only the arithmetic on the
// values.
TEST_P(SkinExpression, ValueAndFlags) {
    const expression_case& c = GetParam();
    const skin_value value = qor::ui::evaluate_expression(c.text, variables, c.kind);
    EXPECT_EQ(value.number, c.number);
    EXPECT_EQ(value.flags, c.flags);
}

// Worked cases: "8/0" leaves 8, so division by zero is skipped. "12/2*3" is 12 / (2 × 3) = 2.
// "7/-2" divides by a missing divisor of 1 and then subtracts 2, giving 5. "cornery" reads
// "corner" (10) and ignores the trailing "y". Results beyond the int range are clamped to INT_MAX
// or INT_MIN. In "Bottom-Height", both flags are ORed together (0x28) and the number is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinExpression,
    ::testing::Values(
        expression_case{"2*3+4", plain, 10, 0},
        expression_case{"8/0", plain, 8, 0},
        expression_case{"Right-10", anchored, -10, 0x04},
        expression_case{"Width/3", plain, 30, 0},
        expression_case{"Height", plain, 20, 0},
        // In destinations Width and Height are anchors, not the variables.
        expression_case{"Width-20", anchored, -20, 0x10},
        expression_case{"Height", anchored, 0, 0x20},
        // The longest name wins: bmWidth is not "bm" followed by Width.
        expression_case{"bmWidth", plain, 7, 0},
        expression_case{"bmWidth", anchored, 7, 0},
        expression_case{"Width-bmWidth", anchored, -7, 0x10},
        expression_case{"bmHeight*2", plain, 10, 0},
        // "*" and "/" take the rest up to the next "+" or "-".
        expression_case{"12/2*3", plain, 2, 0},
        expression_case{"2*3*4", plain, 24, 0},
        expression_case{"10-2*3", plain, 4, 0},
        expression_case{"7/-2", plain, 5, 0},  // the divisor before "-" is missing: 1
        expression_case{"-5+-3", plain, -8, 0},
        expression_case{"corner*2", plain, 20, 0},
        expression_case{"cornerx", plain, 3, 0},   // the longer of two names
        expression_case{"cornery", plain, 10, 0},  // a name, then text that is no number
        expression_case{"bmx", plain, 1000, 0},
        expression_case{"12px", plain, 12, 0},
        expression_case{"abc", plain, 0, 0},
        expression_case{"", plain, 0, 0},
        expression_case{"Left+Top", plain, 0, 0},  // keywords only in destinations
        expression_case{"Right-5+ABS", anchored, -5, 0x84},
        expression_case{"Bottom-Height", anchored, 0, 0x28},
        expression_case{"1001.Right-5", anchored, -5, (1001u << 16) | 0x04},
        expression_case{"1001.Left+3", anchored, 3, (1001u << 16) | 0x01},
        expression_case{"2147483647+1", plain, INT_MAX, 0},
        expression_case{"99999999999", plain, INT_MAX, 0},
        expression_case{"-2147483647-2", plain, INT_MIN, 0}));

// The list has two items but four values were asked for, so the last two are default skin_values:
// number 0 with no flags.
TEST(SkinExpressionList, MissingValuesAreZero) {
    const auto values = qor::ui::evaluate_list("Right-7,3", 4, variables, anchored);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], (skin_value{-7, 0x04}));
    EXPECT_EQ(values[1], (skin_value{3, 0}));
    EXPECT_EQ(values[2], (skin_value{}));
    EXPECT_EQ(values[3], (skin_value{}));
}

using qor::ui::drawing_step;
using qor::ui::placed_rect;
using qor::ui::skin_rect;

// expected is empty when place_step must refuse the destination, as happens for an unknown
// control.
struct anchor_case {
    const char* name;
    const char* destination;  // x,y,w,h as in a Blt line
    std::optional<placed_rect> expected;
};

void PrintTo(const anchor_case& c, std::ostream* out) { *out << c.name; }

class SkinAnchor : public ::testing::TestWithParam<anchor_case> {};

// A window 200 x 100 at (0, 0); control 1001 at (20, 30)-(70, 50); no other control.
TEST_P(SkinAnchor, MeasuredAgainstTheReferenceOrAControl) {
    // The four evaluated values become the step's x, y, width and height. Only control 1001 is
    // known to the lookup.
    const anchor_case& c = GetParam();
    const auto values = qor::ui::evaluate_list(c.destination, 4, variables, anchored);
    drawing_step step;
    step.x = values[0];
    step.y = values[1];
    step.width = values[2];
    step.height = values[3];
    const qor::ui::control_rect_lookup controls = [](int id) -> std::optional<skin_rect> {
        if (id == 1001) return skin_rect{20, 30, 70, 50};
        return std::nullopt;
    };
    EXPECT_EQ(qor::ui::place_step(step, skin_rect{0, 0, 200, 100}, controls), c.expected);
}

// Worked cases: Right-10 gives x = 200 - 10 = 190. For "Right-5+ABS" used as a width, the right
// edge is absolute at 195, so the width from x = 10 is 185. A bare "7+ABS" x becomes -7. In
// "Left+Width" the higher Width flag wins, giving 200. Control edges use the control's left/top of
// 20/30 and its size 50 x 20, so the results are 18, 28, 54 and 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinAnchor,
    ::testing::Values(
        anchor_case{"right_minus_10", "Right-10,0,10,5", placed_rect{190, 0, 10, 5}},
        anchor_case{"sizes", "10,28,Width-20,Height-38", placed_rect{10, 28, 180, 62}},
        anchor_case{"bottom", "0,Bottom-10,Width,10", placed_rect{0, 90, 200, 10}},
        anchor_case{"absolute_width_ends_before_the_edge", "10,0,Right-5+ABS,Bottom+ABS",
                    placed_rect{10, 0, 185, 100}},
        anchor_case{"absolute_x_leaves_the_negated_number", "7+ABS,Top+3,1,1",
                    placed_rect{-7, 3, 1, 1}},
        anchor_case{"highest_flag_wins", "Left+Width,0,1,1", placed_rect{200, 0, 1, 1}},
        anchor_case{"control_edges", "1001.Left-2,1001.Top-2,1001.Width+4,1001.Height+4",
                    placed_rect{18, 28, 54, 24}},
        anchor_case{"control_right", "1001.Right,0,Width,1", placed_rect{70, 0, 200, 1}},
        anchor_case{"unknown_control", "1002.Left,0,1,1", std::nullopt}));

}  // namespace
