// Markup dialogs in the headless backend: initial values, what the person
// changes, and the results as a string-map packet and a results document.

#include <gtest/gtest.h>

#include "core/string_map_packet.h"
#include "dialog_script.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/dialogs/markup_dialog.h"

namespace {

using namespace qor::ui;
using dialog_test::press;
using dialog_test::script;
using dialog_test::scripted;

// %USER% appears in Edit text and %HOST% in data text. Only the data text is replaced, so user
// stays "%USER%" while endpoint becomes "relay h1". The checkbox texts "true" and "no" read back
// as "true" and "false".
constexpr const char *login_form = R"(
<dialog width="220" height="90" title="Log in" style="WS_CAPTION WS_SYSMENU WS_POPUP" result="answer">
  <Static title="User" left="5" top="5" width="40" height="10"/>
  <Edit result="user" left="50" top="5" width="100" height="12">%USER%</Edit>
  <Edit result="password" style="ES_PASSWORD" left="50" top="20" width="100" height="12"></Edit>
  <Button result="remember" style="BS_AUTOCHECKBOX" title="Remember" left="50" top="35" width="100" height="12">true</Button>
  <Button result="spam" style="BS_AUTOCHECKBOX" title="News" left="50" top="50" width="100" height="12">no</Button>
  <data result="endpoint">relay %HOST%</data>
  <Button id="IDOK" title="OK" style="1" left="50" top="70" width="50" height="14"/>
  <Button id="IDCANCEL" title="Cancel" left="110" top="70" width="50" height="14"/>
</dialog>)";

// Holds everything that is read from the dialog, so it can be checked after the GUI thread has
// joined.
struct run_outcome {
  wsl::lresult result = 0;
  mirn::string_map values;
  std::string packet_name;
  mirn::string_map packet_map;
  markup_node document;
};

// Shows login_form with both replacements on a GUI thread. The packet must yield the map, then the
// name, and then be empty.
run_outcome run_form(std::vector<script::step> steps) {
  run_outcome outcome;
  {
    wsl_test::queue_thread gui([&] {
      script run_script(std::move(steps));
      scripted<markup_dialog> dialog(run_script);
      run_script.start();
      outcome.result =
          dialog.show(login_form, {{"%USER%", "ann"}, {"%HOST%", "h1"}});
      EXPECT_TRUE(run_script.finished());
      outcome.values = dialog.results();
      mirn::packet p = dialog.results_packet();
      outcome.packet_map = mirn::pop<mirn::string_map>(p);
      outcome.packet_name = mirn::pop<std::string>(p);
      EXPECT_TRUE(p.empty());
      outcome.document = dialog.results_document();
    });
  } // joined: the outcome is complete
  return outcome;
}

// at() throws when the index passes the child count. In login_form index 0 is the Static and index
// 1 is the user field.
wsl::hwnd item_of(wsl::hwnd dialog, int index) {
  return wsl::child_windows(dialog).at(index);
}

// Enter with focus in the user field ends with 1.
TEST(MarkupDialog, UntouchedFormReturnsItsInitialValues) {
  const run_outcome outcome =
      run_form({[](wsl::hwnd) { press(wsl::VK_RETURN); }});
  EXPECT_EQ(outcome.result, 1);
  const mirn::string_map expected = {{"endpoint", "relay h1"},
                                     {"password", ""},
                                     {"remember", "true"},
                                     {"spam", "false"},
                                     {"user", "%USER%"}};
  EXPECT_EQ(outcome.values, expected)
      << "replacements apply to data texts only";
  EXPECT_EQ(outcome.packet_map, expected);
  EXPECT_EQ(outcome.packet_name, "answer");
  EXPECT_EQ(outcome.document.name, "answer");
  // Only the five elements with a result attribute become children. The Static and both buttons
  // without one are left out.
  ASSERT_EQ(outcome.document.children.size(), 5u);
  EXPECT_EQ(outcome.document.children[0].name, "user")
      << "in the order of the markup";
  EXPECT_EQ(outcome.document.children[4].name, "endpoint");
  EXPECT_EQ(outcome.document.children[4].text, "relay h1");
}

// Trace: End and "-b" turn "%USER%" into "%USER%-b". Tab moves to the password, which gets
// "s3cret". Tab then Space unchecks remember, Tab then Space checks spam, and Enter ends with 1.
TEST(MarkupDialog, WhatThePersonTypesAndTogglesIsReturned) {
  const run_outcome outcome = run_form({
      [](wsl::hwnd d) {
        EXPECT_EQ(wsl::get_focus(), item_of(d, 1))
            << "the first field has the focus";
        press(wsl::VK_END);
        wsl::input_text("-b");
        press(wsl::VK_TAB);
      },
      // Keys go to the focus of the moment they are pressed: one focus
      // change per step.
      [](wsl::hwnd) {
        wsl::input_text("s3cret");
        press(wsl::VK_TAB);
      },
      [](wsl::hwnd) {
        press(wsl::VK_SPACE); // unchecks "remember"
        press(wsl::VK_TAB);
      },
      [](wsl::hwnd) { press(wsl::VK_SPACE); }, // checks "spam"
      [](wsl::hwnd) { press(wsl::VK_RETURN); },
  });
  EXPECT_EQ(outcome.result, 1);
  const mirn::string_map expected = {{"endpoint", "relay h1"},
                                     {"password", "s3cret"},
                                     {"remember", "false"},
                                     {"spam", "true"},
                                     {"user", "%USER%-b"}};
  EXPECT_EQ(outcome.values, expected);
}

// Escape ends with 2, yet the results are still collected from the controls.
TEST(MarkupDialog, EscapeGivesTwoAndStillCollects) {
  const run_outcome outcome =
      run_form({[](wsl::hwnd) { press(wsl::VK_ESCAPE); }});
  EXPECT_EQ(outcome.result, 2);
  EXPECT_EQ(outcome.values.at("remember"), "true");
}

// The Edit is child 0 here, and its text comes from the element body, not the title attribute.
TEST(MarkupDialog, InitialEditTextComesFromTheElementText) {
  wsl_test::queue_thread gui([] {
    std::string seen;
    script run_script({[&](wsl::hwnd d) {
      seen = wsl::get_window_text(item_of(d, 0));
      press(wsl::VK_ESCAPE);
    }});
    scripted<markup_dialog> dialog(run_script);
    run_script.start();
    dialog.show(
        R"(<dialog width="100" height="40"><Edit title="title" result="r">body</Edit></dialog>)");
    EXPECT_EQ(seen, "body");
    EXPECT_EQ(dialog.results().at("r"), "body");
  });
}

// The dialog has no result attribute, so the results document is named "results".
TEST(MarkupDialog, DefaultResultsNameAndPartlyParsedMarkup) {
  wsl_test::queue_thread gui([] {
    script run_script({[](wsl::hwnd) { press(wsl::VK_ESCAPE); }});
    scripted<markup_dialog> dialog(run_script);
    run_script.start();
    // The second data item is cut off: the first one is still returned.
    const wsl::lresult result = dialog.show(
        R"(<dialog width="100" height="40"><data result="a">1</data><data result="b">2</dtaa></dialog>)");
    // 2 comes from the Escape step.
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(dialog.document().complete());
    EXPECT_EQ(dialog.results_document().name, "results");
    EXPECT_EQ(dialog.results().count("a"), 1u);
  });
}

// "a b c;" splits on spaces and ';' and skips the empty tail. With delimiters=",", "one two" stays
// a single item. Down from a gives b, Up from c gives b. selected="9" is out of range and gives
// "", and an empty box gives "".
TEST(MarkupDialog, ComboBoxItemsSelectionAndResult) {
  // The element's text split into items; "selected", else the last item;
  // keys step through the items while the box has the focus.
  const struct {
    const char *element;
    std::uint32_t key;  // 0: none
    const char *result;
    int count;
  } cases[] = {
      {R"(<ComboBox result="r">a;b;c</ComboBox>)", 0, "c", 3},
      {R"(<ComboBox result="r">a b c;</ComboBox>)", 0, "c", 3},
      {R"(<ComboBox result="r" selected="0">a;b;c</ComboBox>)", 0, "a", 3},
      {R"(<ComboBox result="r" delimiters=",">one two,three</ComboBox>)", 0, "three", 2},
      {R"(<ComboBox result="r" selected="0">a;b;c</ComboBox>)", wsl::VK_DOWN, "b", 3},
      {R"(<ComboBox result="r">a;b;c</ComboBox>)", wsl::VK_UP, "b", 3},
      {R"(<ComboBox result="r">a;b;c</ComboBox>)", wsl::VK_HOME, "a", 3},
      {R"(<ComboBox result="r" selected="9">a;b</ComboBox>)", 0, "", 2},
      {R"(<ComboBox result="r"></ComboBox>)", wsl::VK_DOWN, "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.element);
    wsl_test::queue_thread gui([&] {
      int count = -1;
      script run_script({
          [&](wsl::hwnd d) {
            const wsl::hwnd box = item_of(d, 0);
            // The count is read before any key is pressed. Focus is set so that the key goes to
            // the box.
            count = static_cast<int>(wsl::send_message(box, wsl::CB_GETCOUNT, 0, 0));
            wsl::set_focus(box);
            if (c.key != 0) press(c.key);
          },
          [](wsl::hwnd) { press(wsl::VK_RETURN); },
      });
      scripted<markup_dialog> dialog(run_script);
      run_script.start();
      const wsl::lresult result = dialog.show(
          std::string(R"(<dialog width="100" height="40">)") + c.element + "</dialog>");
      // Enter is pressed in a separate step, after the box has handled its key.
      EXPECT_EQ(result, 1);
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(dialog.results().at("r"), c.result);
    });
  }
}

} // namespace
