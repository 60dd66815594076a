/*
 * Turns the plugin negotiation lists into a message prefix followed by a mirn::packet, and reads
 * them back from a payload whose prefix is already removed. Two shared templates handle the
 * element count and the element order. Each message type supplies a lambda that pushes its fields
 * in one order, and a decoding lambda that pops the same fields in reverse.
 */
#include "plugins/host/plugin_messages.h"

#include <algorithm>

#include "core/packet.h"

namespace qor::plugin_messages {
namespace {

// Pushes the elements so that the receiver pops the count and then the
// first element: the last element first, the count last.
template <class Element, class PushElement>
std::string encode_list(std::string_view prefix, const std::vector<Element>& elements,
                        PushElement push_element) {
    mirn::packet payload;
    // The list is walked backwards. For [a, b] this pushes b, then a, then the count 2, so the
    // receiver pops 2, then a, then b.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) push_element(payload, *it);
    mirn::push(payload, static_cast<std::uint32_t>(elements.size()));
    // The packet's bytes follow the prefix directly, with nothing between them.
    return std::string(prefix) + payload;
}

// Pops the count and that many elements. Each element takes at least two
// bytes, so a count the payload cannot hold fails before anything is
// reserved for it.
template <class PopElement>
auto decode_list(mirn::packet& payload, PopElement pop_element) {
    const auto count = mirn::pop<std::uint32_t>(payload);
    std::vector<decltype(pop_element(payload))> elements;
    // The reservation is capped by the bytes actually present. A count of 1000000 over a 10-byte
    // payload reserves only 5 elements, and the loop then throws on the first pop that runs out.
    elements.reserve(std::min<std::size_t>(count, payload.size() / 2));
    for (std::uint32_t i = 0; i < count; ++i) elements.push_back(pop_element(payload));
    return elements;
}

}  // namespace

std::string encode_requests(const std::vector<request>& elements) {
    // The name is pushed before the protocol, so `decode_requests` pops the protocol first.
    return encode_list(request_prefix, elements, [](mirn::packet& p, const request& e) {
        mirn::push(p, e.name);
        mirn::push(p, e.protocol);
    });
}

std::string encode_acceptances(const std::vector<acceptance>& elements) {
    return encode_list(accept_prefix, elements, [](mirn::packet& p, const acceptance& e) {
        mirn::push(p, e.name);
        mirn::push(p, e.protocol);
        mirn::push(p, e.accepted);
    });
}

std::string encode_channels(std::string_view prefix, const std::vector<channel>& elements) {
    return encode_list(prefix, elements, [](mirn::packet& p, const channel& e) {
        mirn::push(p, e.name);
        mirn::push(p, e.number);
    });
}

std::string encode_check(const std::vector<std::string>& names) {
    return encode_list(check_prefix, names,
                       [](mirn::packet& p, const std::string& name) { mirn::push(p, name); });
}

std::vector<request> decode_requests(std::string payload) {
    return decode_list(payload, [](mirn::packet& p) {
        request e;
        // The fields are popped in the reverse of the order `encode_requests` pushed them.
        e.protocol = mirn::pop<std::int32_t>(p);
        e.name = mirn::pop<std::string>(p);
        return e;
    });
}

std::vector<acceptance> decode_acceptances(std::string payload) {
    return decode_list(payload, [](mirn::packet& p) {
        acceptance e;
        // `accepted` was pushed last, so it is popped first.
        e.accepted = mirn::pop<bool>(p);
        e.protocol = mirn::pop<std::int32_t>(p);
        e.name = mirn::pop<std::string>(p);
        return e;
    });
}

std::vector<channel> decode_channels(std::string payload) {
    return decode_list(payload, [](mirn::packet& p) {
        channel e;
        // The number is popped before the name, mirroring `encode_channels`.
        e.number = mirn::pop<std::int32_t>(p);
        e.name = mirn::pop<std::string>(p);
        return e;
    });
}

std::vector<std::string> decode_check(std::string payload) {
    // A check element is a bare name with no further fields.
    return decode_list(payload, [](mirn::packet& p) { return mirn::pop<std::string>(p); });
}

}  // namespace qor::plugin_messages
