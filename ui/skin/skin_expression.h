#pragma once
// The expression language of skin files, used for every number in them.
//
// An expression is split into tokens at the operators "+", "-", "*", "/",
// "." and at known names; where several names start at one place the longest
// one is taken ("bmWidth" is one name, not "bm" and "Width"). It is a sum of
// terms, "+" and "-" setting the sign of the next term (terms written next
// to each other add). A term is a variable's value, a decimal number (read
// up to its first other character; no digits give 0) or, in destination
// values, one of the anchor keywords "Left", "Top", "Right", "Bottom",
// "Width", "Height", "ABS", which add their flag and count 0 ("Width" and
// "Height" are keywords there, not the variables). "*" and "/" take the
// value of the rest of the expression up to the next "+" or "-" ("12/2*3" is
// 12 / 6); a divisor of 0 counts as 1. A term followed by "." is a dialog
// control id: it goes into bits 16-31 of the flags and counts 0, so
// "1001.Right-5" is 5 left of the right edge of control 1001. Arithmetic is
// on integers, kept within the range of int.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qor::ui {

using skin_variables = std::map<std::string, int, std::less<>>;

enum anchor_flag : std::uint32_t {
    anchor_left = 0x01,
    anchor_top = 0x02,
    anchor_right = 0x04,
    anchor_bottom = 0x08,
    anchor_width = 0x10,
    anchor_height = 0x20,
    anchor_absolute = 0x80,  // "ABS"
};
inline constexpr int control_id_shift = 16;

// A number from the file and, for destination values, its anchor flags.
struct skin_value {
    int number = 0;
    std::uint32_t flags = 0;

    int control_id() const { return static_cast<int>(flags >> control_id_shift); }
    bool operator==(const skin_value&) const = default;
};

enum class expression_kind {
    plain,      // sizes, steps, source positions, defines
    anchored,   // destination values: anchor keywords collected
};

skin_value evaluate_expression(std::string_view text, const skin_variables& variables,
                               expression_kind kind);

// The parts of `text` between the separators; always at least one part.
std::vector<std::string_view> split_at(std::string_view text, char separator);

// Evaluates each comma-separated expression; missing values are 0, so the
// result has exactly `count` values.
std::vector<skin_value> evaluate_list(std::string_view text, std::size_t count,
                                      const skin_variables& variables, expression_kind kind);

}  // namespace qor::ui
