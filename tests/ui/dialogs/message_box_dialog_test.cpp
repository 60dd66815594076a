// The message box dialog in the headless backend: buttons by type, the
// answers of MB_YESNO, the icon control, the text as rich text and the
// arrangement below a wide text.

#include <gtest/gtest.h>

#include "dialog_script.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/dialogs/message_box_dialog.h"
#include "ui/dialogs/message_icon.h"

namespace {

using namespace qor::ui;
using dialog_test::press;
using dialog_test::script;
using dialog_test::scripted;

// Records what the first script step reads from the live dialog before any key is pressed, and the
// value show() returns.
struct seen_box {
  int answer = 0;
  bool icon_visible = false;
  bool second_button_visible = false;
  std::string text;
  std::string first_button;
  wsl::rect first_button_at;
  wsl::rect second_button_at;
  wsl::rect text_at;
};

// Runs a message box on a queue thread with a script whose first step takes the snapshot and whose
// later steps are the given keys. The inner block makes the thread join before seen is returned,
// so every field is filled when the caller reads it.
seen_box run_box(const std::string &text, std::uint32_t type,
                 std::vector<script::step> keys) {
  seen_box seen;
  {
    wsl_test::queue_thread gui([&] {
      // Controls are looked up by their dialog ids: IDOK is the first button and IDCANCEL the
      // second for every type used here, and the icon and text have their own ids.
      std::vector<script::step> steps = {[&](wsl::hwnd d) {
        seen.icon_visible =
            wsl::is_window_visible(wsl::get_dlg_item(d, message_icon_id));
        seen.second_button_visible =
            wsl::is_window_visible(wsl::get_dlg_item(d, wsl::IDCANCEL));
        seen.text = wsl::get_window_text(wsl::get_dlg_item(d, message_text_id));
        seen.first_button =
            wsl::get_window_text(wsl::get_dlg_item(d, wsl::IDOK));
        wsl::get_window_rect(wsl::get_dlg_item(d, wsl::IDOK),
                             seen.first_button_at);
        wsl::get_window_rect(wsl::get_dlg_item(d, wsl::IDCANCEL),
                             seen.second_button_at);
        wsl::get_window_rect(wsl::get_dlg_item(d, message_text_id),
                             seen.text_at);
      }};
      // The keys go after the snapshot step, so the snapshot shows the dialog as it opened, before
      // focus moves or a button is pressed.
      steps.insert(steps.end(), keys.begin(), keys.end());
      script run_script(steps);
      scripted<message_box_dialog> box(run_script, 0, text, "Caption", type);
      // The script is started before show(), which returns the answer only once the dialog has
      // ended, so the steps run while show() waits.
      run_script.start();
      seen.answer = box.show();
      // Checks that every step ran, including the key that closed the dialog.
      EXPECT_TRUE(run_script.finished());
    });
  } // joined: everything seen is recorded
  return seen;
}

// Each step presses one key and ignores the dialog handle it is given.
const script::step enter = [](wsl::hwnd) { press(wsl::VK_RETURN); };
const script::step escape = [](wsl::hwnd) { press(wsl::VK_ESCAPE); };
const script::step tab = [](wsl::hwnd) { press(wsl::VK_TAB); };

// Enter presses the focused first button and Tab moves focus to the second. Escape answers IDNO
// for yes/no but IDCANCEL for MB_OK, and MB_OK leaves the second button hidden.
TEST(MessageBoxDialog, AnswersByTypeAndKey) {
  const struct {
    const char *name;
    std::uint32_t type;
    std::vector<script::step> keys;
    int answer;
    bool second_button;
  } cases[] = {
      {"yes/no, first button", wsl::MB_YESNO, {enter}, wsl::IDYES, true},
      {"yes/no, second button", wsl::MB_YESNO, {tab, enter}, wsl::IDNO, true},
      {"yes/no, Escape", wsl::MB_YESNO, {escape}, wsl::IDNO, true},
      {"OK", wsl::MB_OK, {enter}, wsl::IDOK, false},
      {"OK, Escape", wsl::MB_OK, {escape}, wsl::IDCANCEL, false},
      {"OK/Cancel, second button",
       wsl::MB_OKCANCEL,
       {tab, enter},
       wsl::IDCANCEL,
       true},
  };
  for (const auto &c : cases) {
    const seen_box seen = run_box("text", c.type, c.keys);
    EXPECT_EQ(seen.answer, c.answer) << c.name;
    EXPECT_EQ(seen.second_button_visible, c.second_button) << c.name;
  }
}

TEST(MessageBoxDialog, IconByTypeDrawnInItsColoursAndHiddenWithoutOne) {
  // The colour that most opaque pixels of the picture are near.
  const auto main_colour = [](const wsl::bitmap &picture) {
    // Only fully opaque pixels are counted, each into at most one of three colour bands.
    int amber = 0, blue = 0, red = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.alpha_at(x, y) < 255) continue;
        const wsl::colour c = picture.colour_at(x, y);
        const int r = wsl::red_of(c), g = wsl::green_of(c), b = wsl::blue_of(c);
        if (r > 200 && g > 150 && b < 80) ++amber;
        else if (b > 180 && r < 80) ++blue;
        else if (r > 180 && g < 80 && b < 80) ++red;
      }
    // Amber must beat both other counts strictly. Otherwise blue wins when it beats red, and red
    // needs at least one pixel, so an empty picture with all counts 0 yields "none".
    if (amber > blue && amber > red) return "amber";
    if (blue > red) return "blue";
    return red > 0 ? "red" : "none";
  };
  const struct {
    std::uint32_t type;
    message_icon icon;
    const char *colour;
  } cases[] = {
      {wsl::MB_OK, message_icon::none, "none"},
      {wsl::MB_YESNO, message_icon::question, "blue"},
      {wsl::MB_OK | wsl::MB_ICONEXCLAMATION, message_icon::exclamation, "amber"},
      {wsl::MB_OK | wsl::MB_ICONASTERISK, message_icon::information, "blue"},
      {wsl::MB_YESNO | wsl::MB_ICONHAND, message_icon::error, "red"},
      {wsl::MB_OK | wsl::MB_ICONQUESTION, message_icon::question, "blue"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    // MB_YESNO without an icon flag still maps to the question icon, while MB_OK alone maps to
    // none.
    EXPECT_EQ(message_icon_of(c.type), c.icon);
    const wsl::bitmap picture = draw_message_icon(c.icon, 32);
    // The none icon draws an empty bitmap, on which main_colour's loops run zero times and return
    // "none".
    EXPECT_EQ(picture.empty(), c.icon == message_icon::none);
    EXPECT_STREQ(main_colour(picture), c.colour);
    if (!picture.empty()) {
      EXPECT_EQ(picture.alpha_at(0, 0), 0) << "the corners are transparent";
    }
  }
  // Information and question differ in their sign.
  const wsl::bitmap info = draw_message_icon(message_icon::information, 32);
  const wsl::bitmap question = draw_message_icon(message_icon::question, 32);
  int differing = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      differing += info.colour_at(x, y) != question.colour_at(x, y);
  EXPECT_GT(differing, 10);
  // The icon control is hidden when the type carries no icon.
  EXPECT_FALSE(run_box("t", wsl::MB_OK, {enter}).icon_visible);
  EXPECT_TRUE(
      run_box("t", wsl::MB_OK | wsl::MB_ICONHAND, {enter}).icon_visible);
}

TEST(MessageBoxDialog, TextAsRichTextAndButtonsCentredBelowIt) {
  const seen_box seen =
      run_box("first line\r\nsecond line", wsl::MB_YESNO, {enter});
  // The CR-LF pair in the message becomes a "<br>" break in the rich text.
  EXPECT_EQ(seen.text, "first line<br>second line");
  EXPECT_EQ(seen.first_button, "Yes") << "no language texts are loaded";
  // Both buttons start at or below the text's bottom edge, on one row, with the first entirely
  // left of the second.
  EXPECT_GE(seen.first_button_at.top, seen.text_at.bottom);
  EXPECT_EQ(seen.first_button_at.top, seen.second_button_at.top);
  EXPECT_LT(seen.first_button_at.right, seen.second_button_at.left);

  // 400 characters cannot fit on one line, so the text control's width stays near
  // message_text_width, with a 2-pixel allowance.
  const std::string wide(400, 'w');
  const seen_box wide_box = run_box(wide, wsl::MB_OK, {enter});
  EXPECT_LE(wide_box.text_at.width(), message_text_width + 2)
      << "the text wraps at 500 pixels";
  // The wrapped text must still be comparable in height to the two-line text, rather than
  // collapsed into a single short line.
  EXPECT_GT(wide_box.text_at.height(), seen.text_at.height() / 2);
}

} // namespace
