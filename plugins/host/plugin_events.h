#pragma once
// The packets of host events: the values pushed in reverse order and the
// event's name last, so that a plugin pops the name first and then the
// values in the order given here.

#include <map>
#include <string>

#include "core/packet.h"
#include "core/string_map_packet.h"

namespace qor {

namespace detail {
inline void push_reversed(mirn::packet&) {}
template <class First, class... Rest>
void push_reversed(mirn::packet& p, const First& first, const Rest&... rest) {
    push_reversed(p, rest...);
    mirn::push(p, first);
}
}  // namespace detail

// The event `name` with `values` in pop order.
template <class... Values>
mirn::packet make_event(const char* name, const Values&... values) {
    mirn::packet p;
    detail::push_reversed(p, values...);
    mirn::push(p, name);
    return p;
}

// Turns `packet` (values the receiver pops in order) into the event `name`
// followed by those values.
inline mirn::packet prefix_event(const char* name, mirn::packet packet) {
    mirn::push(packet, name);
    return packet;
}

// "handle_options": the phase, then the options as a string map.
inline mirn::packet options_event(const std::string& phase,
                                  const std::map<std::string, std::string>& options) {
    mirn::packet p;
    mirn::push(p, mirn::string_map(options.begin(), options.end()));
    mirn::push(p, phase);
    mirn::push(p, "handle_options");
    return p;
}

}  // namespace qor
