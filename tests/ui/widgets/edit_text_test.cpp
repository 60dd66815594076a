// The edit field's text model as tables: typing over selections, the limit,
// erasing and moving by character and word, never splitting a surrogate
// pair.

#include <gtest/gtest.h>

#include <functional>

#include "ui/widgets/edit_text.h"

namespace {

using qor::ui::edit_text;

// U+1F600 as a surrogate pair.
const std::u16string smile = u"\U0001F600";

// Each case starts from a fresh edit_text with the given text and selection, so the cases do not
// share state.
TEST(EditText, OperationsFromAStartingState) {
    struct step_case {
        const char* name;
        std::u16string start;
        std::size_t from, to;  // the selection before
        std::function<void(edit_text&)> act;
        std::u16string text;
        std::size_t sel_start, sel_end;
    };
    // "delete a selection" gives its ends in reverse order (3 to 1) and still removes "bc". In
    // "select into a pair", the end at 2 falls inside the pair at positions 1 and 2. It is moved
    // back to 1, so only "a" is removed.
    const step_case cases[] = {
        {"type at the end", u"ab", 2, 2, [](edit_text& t) { t.insert(u"c"); }, u"abc", 3, 3},
        {"type over a selection", u"abcd", 1, 3, [](edit_text& t) { t.insert(u"X"); }, u"aXd", 2, 2},
        {"backspace", u"abc", 2, 2, [](edit_text& t) { t.erase_back(); }, u"ac", 1, 1},
        {"backspace at the start", u"abc", 0, 0, [](edit_text& t) { EXPECT_FALSE(t.erase_back()); }, u"abc", 0, 0},
        {"delete", u"abc", 1, 1, [](edit_text& t) { t.erase_forward(); }, u"ac", 1, 1},
        {"delete a selection", u"abcd", 3, 1, [](edit_text& t) { t.erase_forward(); }, u"ad", 1, 1},
        {"backspace a pair", u"a" + smile, 3, 3, [](edit_text& t) { t.erase_back(); }, u"a", 1, 1},
        {"delete a pair", smile + u"b", 0, 0, [](edit_text& t) { t.erase_forward(); }, u"b", 0, 0},
        {"left over a pair", u"a" + smile, 3, 3, [](edit_text& t) { t.move_left(false); }, u"a" + smile, 1, 1},
        {"right over a pair", smile + u"b", 0, 0, [](edit_text& t) { t.move_right(false); }, smile + u"b", 2, 2},
        {"shift right extends", u"abc", 0, 0, [](edit_text& t) { t.move_right(true); t.move_right(true); }, u"abc", 0, 2},
        {"left collapses a selection", u"abcd", 1, 3, [](edit_text& t) { t.move_left(false); }, u"abcd", 1, 1},
        {"home and end", u"abc", 1, 1, [](edit_text& t) { t.move_end(false); t.move_home(true); }, u"abc", 0, 3},
        {"word right", u"one two", 0, 0, [](edit_text& t) { t.move_word_right(false); }, u"one two", 4, 4},
        {"word left", u"one two", 7, 7, [](edit_text& t) { t.move_word_left(false); }, u"one two", 4, 4},
        {"select into a pair moves off it", u"a" + smile + u"b", 0, 2, [](edit_text& t) { t.insert(u""); }, smile + u"b", 0, 0},
        {"select all", u"abc", 1, 1, [](edit_text& t) { t.select_all(); }, u"abc", 0, 3},
    };
    for (const auto& c : cases) {
        edit_text t;
        t.set_text(c.start);
        t.select(c.from, c.to);
        c.act(t);
        EXPECT_EQ(t.text(), c.text) << c.name;
        EXPECT_EQ(t.selection_start(), c.sel_start) << c.name;
        EXPECT_EQ(t.selection_end(), c.sel_end) << c.name;
    }
}

// The limit is counted in UTF-16 units. A pair is let in only when both of its units fit, so with
// a limit of 4 and "abc" there is room for one unit and the pair is dropped.
TEST(EditText, TheLimitLetsInWholeCharactersOnly) {
    const struct {
        const char* name;
        std::size_t limit;
        std::u16string start, typed, text;
    } cases[] = {
        {"room for two", 4, u"ab", u"cdef", u"abcd"},
        {"no room", 2, u"ab", u"c", u"ab"},
        {"half a pair is dropped", 4, u"abc", smile, u"abc"},
        {"a whole pair fits", 5, u"abc", smile, u"abc" + smile},
    };
    for (const auto& c : cases) {
        edit_text t;
        t.set_limit(c.limit);
        t.set_text(c.start);
        t.insert(c.typed);
        EXPECT_EQ(t.text(), c.text) << c.name;
    }
    // set_text obeys the limit too. "a" plus the pair is 3 units, and the limit of 2 falls between
    // the pair's two units, so the whole pair goes.
    edit_text cut;
    cut.set_limit(2);
    cut.set_text(u"a" + smile);
    EXPECT_EQ(cut.text(), u"a") << "the limit falls inside the pair: the pair goes";
    // A limit of 0 stands for default_limit rather than for an empty field.
    cut.set_limit(0);
    EXPECT_EQ(cut.limit(), edit_text::default_limit);
}

}  // namespace
