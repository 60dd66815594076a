#include "platform/wsl/headless_backend.h"

#include <iomanip>
#include <sstream>
#include <string>

#include "core/format.h"
#include "core/log.h"
#include "core/person_output.h"
#include "platform/wsl/message_box_answer.h"

namespace wsl {

int headless_backend::message_box(hwnd owner, const std::string& text, const std::string& caption,
                                  std::uint32_t type) {
    std::ostringstream flags;
    flags << "0x" << std::hex << type;
    const int answer = default_answer(type);
    const std::string box = mirn::format("message box \"%1%\" (\"%2%\", owner %3%, type %4%)") %
                            caption % text % owner % flags.str();
    if (answer == 0) {
        mirn::log({"wsl"}, box + " not shown: the type names no button set");
    } else {
        mirn::log({"wsl"}, box + " answered " + std::to_string(answer) + " without a display");
    }
    // Without a display the terminal is where the person sees the box.
    mirn::tell_person(caption.empty() ? text : caption + ": " + text);
    return answer;
}

}  // namespace wsl
