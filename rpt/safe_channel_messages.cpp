/*
 * Builds and reads control messages with mirn::packet, whose fields are popped in the reverse of
 * the order they were pushed. The command name is pushed last, so it is read first, and it decides
 * which fields follow.
 */
#include "rpt/safe_channel_messages.h"

#include "core/packet.h"

namespace rpt {

std::string make_init(std::uint64_t received, bool fragmenter) {
    mirn::packet p;
    mirn::push(p, fragmenter);
    mirn::push(p, received);
    mirn::push(p, "init");
    return p;
}

std::string make_rcount(std::uint64_t received) {
    mirn::packet p;
    mirn::push(p, received);
    mirn::push(p, "rcount");
    return p;
}

control_message parse_control(std::string_view bytes) {
    mirn::packet_reader reader(bytes);
    control_message message;
    message.name = reader.pop<std::string>();
    // Only the fields of a known command are read; any other name leaves received at zero and
    // fragmenter false.
    if (message.name == "rcount") {
        message.type = control_message::kind::rcount;
        message.received = reader.pop<std::uint64_t>();
    } else if (message.name == "init") {
        message.type = control_message::kind::init;
        message.received = reader.pop<std::uint64_t>();
        message.fragmenter = reader.pop<bool>();
    }
    return message;
}

}  // namespace rpt
