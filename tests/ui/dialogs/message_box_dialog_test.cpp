// The message box dialog in the headless backend: buttons by type, the
// answers of MB_YESNO, the icon control, the text as rich text and the
// arrangement below a wide text.

#include <gtest/gtest.h>

#include "dialog_script.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/dialogs/message_box_dialog.h"

namespace {

using namespace qor::ui;
using dialog_test::press;
using dialog_test::script;
using dialog_test::scripted;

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

seen_box run_box(const std::string &text, std::uint32_t type,
                 std::vector<script::step> keys) {
  seen_box seen;
  {
    wsl_test::queue_thread gui([&] {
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
      steps.insert(steps.end(), keys.begin(), keys.end());
      script run_script(steps);
      scripted<message_box_dialog> box(run_script, 0, text, "Caption", type);
      run_script.start();
      seen.answer = box.show();
      EXPECT_TRUE(run_script.finished());
    });
  } // joined: everything seen is recorded
  return seen;
}

const script::step enter = [](wsl::hwnd) { press(wsl::VK_RETURN); };
const script::step escape = [](wsl::hwnd) { press(wsl::VK_ESCAPE); };
const script::step tab = [](wsl::hwnd) { press(wsl::VK_TAB); };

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

TEST(MessageBoxDialog, IconByTypeAndHiddenWithoutOne) {
  const struct {
    std::uint32_t type;
    const char *glyph;
  } cases[] = {
      {wsl::MB_OK, ""},
      {wsl::MB_YESNO, "?"},
      {wsl::MB_OK | wsl::MB_ICONEXCLAMATION, "!"},
      {wsl::MB_OK | wsl::MB_ICONASTERISK, "i"},
      {wsl::MB_YESNO | wsl::MB_ICONHAND, "X"},
      {wsl::MB_OK | wsl::MB_ICONQUESTION, "?"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(message_icon_glyph(c.type), c.glyph) << c.type;
  EXPECT_FALSE(run_box("t", wsl::MB_OK, {enter}).icon_visible);
  EXPECT_TRUE(
      run_box("t", wsl::MB_OK | wsl::MB_ICONHAND, {enter}).icon_visible);
}

TEST(MessageBoxDialog, TextAsRichTextAndButtonsCentredBelowIt) {
  const seen_box seen =
      run_box("first line\r\nsecond line", wsl::MB_YESNO, {enter});
  EXPECT_EQ(seen.text, "first line<br>second line");
  EXPECT_EQ(seen.first_button, "Yes") << "no language texts are loaded";
  EXPECT_GE(seen.first_button_at.top, seen.text_at.bottom);
  EXPECT_EQ(seen.first_button_at.top, seen.second_button_at.top);
  EXPECT_LT(seen.first_button_at.right, seen.second_button_at.left);

  const std::string wide(400, 'w');
  const seen_box wide_box = run_box(wide, wsl::MB_OK, {enter});
  EXPECT_LE(wide_box.text_at.width(), message_text_width + 2)
      << "the text wraps at 500 pixels";
  EXPECT_GT(wide_box.text_at.height(), seen.text_at.height() / 2);
}

} // namespace
