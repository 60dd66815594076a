/*
 * Pops the trailing int, then the name, then each value as a string. The first value that is not a
 * string ends the text with a note.
 */
#include "relay/named_message_text.h"

#include "core/exception.h"
#include "core/packet.h"

namespace relay {

std::string named_message_text(std::string_view packet) {
    mirn::packet payload(packet);
    std::string text;
    try {
        mirn::pop<int>(payload);
        text.append("[").append(mirn::pop<std::string>(payload)).append("]:");
        while (!payload.empty()) {
            text.append(" [").append(mirn::pop<std::string>(payload)).append("]");
        }
    } catch (const mirn::exception&) {
        text += " (followed by values that are not strings)";
    }
    return text;
}

}  // namespace relay
