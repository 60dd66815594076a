/*
 * Answers a message box without a display: it logs the box with its owner and hexadecimal type,
 * tells the person its text on the terminal, and returns the type's default answer at once.
 */
#include "platform/wsl/headless_backend.h"

#include <iomanip>
#include <sstream>
#include <string>

#include "core/format.h"
#include "core/log.h"
#include "core/person_output.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/message_box_answer.h"

namespace wsl {
namespace {

// Maps a button id to the word shown on the terminal; any id without its own case reads "nothing".
const char* button_name(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "nothing";
    }
}

}  // namespace

int headless_backend::message_box(hwnd owner, const std::string& text, const std::string& caption,
                                  std::uint32_t type) {
    std::ostringstream flags;
    flags << "0x" << std::hex << type;
    // A zero answer means the type names no button set; it is logged as not shown but still
    // returned to the caller.
    const int answer = default_answer(type);
    const std::string box = mirn::format("message box \"%1%\" (\"%2%\", owner %3%, type %4%)") %
                            caption % text % owner % flags.str();
    if (answer == 0) {
        mirn::log({"wsl"}, box + " not shown: the type names no button set");
    } else {
        mirn::log({"wsl"}, box + " answered " + std::to_string(answer) + " without a display");
    }
    // Without a display the terminal is where the person sees the box, and
    // the answer given for them when it asked a question.
    std::string seen = caption.empty() ? text : caption + ": " + text;
    // A box with one button asks nothing, so the answer is printed only when there was a choice
    // between two or more buttons.
    if (message_box_buttons(type).size() > 1) {
        seen += (mirn::format(" (answered %1% without a display)") % button_name(answer)).str();
    }
    mirn::tell_person(seen);
    return answer;
}

}  // namespace wsl
