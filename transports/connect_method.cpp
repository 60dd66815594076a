/*
 * Serialises a connect_method into a packet and back. The reader pops values from the end of the
 * packet, so unpack reads the fields in the reverse of pack's push order. Each list's count,
 * pushed after its elements, is therefore read first. Priority is not written, so it comes back as
 * 0.
 */
#include "transports/connect_method.h"

#include <algorithm>

#include "core/packet.h"

namespace {

constexpr const char* unpack_function = "connect_method::unpack";

void push_value(mirn::packet& p, const std::string& text) { mirn::push(p, text); }
void push_value(mirn::packet& p, std::uint32_t value) { mirn::push(p, value); }
void push_value(mirn::packet& p, std::uint16_t value) { mirn::push(p, value); }
// Address then port; read_value<ip_endpoint> pops them in the opposite order.
void push_value(mirn::packet& p, const ip_endpoint& endpoint) {
    mirn::push(p, endpoint.address);
    mirn::push(p, endpoint.port);
}

template <class T>
void push_list(mirn::packet& p, const std::vector<T>& list) {
    for (const T& element : list) push_value(p, element);
    // The count goes last so that a reader popping from the end meets it before the elements.
    mirn::push(p, static_cast<std::uint32_t>(list.size()));
}

template <class T>
T read_value(mirn::packet_reader& reader) {
    return reader.pop<T>();
}

template <>
ip_endpoint read_value<ip_endpoint>(mirn::packet_reader& reader) {
    ip_endpoint endpoint;
    endpoint.port = reader.pop<std::uint16_t>();
    endpoint.address = reader.pop<std::uint32_t>();
    return endpoint;
}

// Reads a list pushed by push_list: the count, then the elements backwards.
template <class T>
std::vector<T> read_list(mirn::packet_reader& reader) {
    const std::uint32_t count = reader.pop<std::uint32_t>();
    // Every element takes at least one byte: a larger count cannot be met.
    if (count > reader.unread()) MIRN_THROW_NAMED(mirn::packet_parse_e, unpack_function);
    std::vector<T> list;
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) list.push_back(read_value<T>(reader));
    // Elements come off last-first, and reversing restores push order: ports {7615, 443} are
    // popped as 443, 7615 and end up as 7615, 443 again.
    std::reverse(list.begin(), list.end());
    return list;
}

}  // namespace

std::string connect_method::pack() const {
    mirn::packet p;
    mirn::push(p, name);
    push_list(p, hosts);
    push_list(p, addresses);
    push_list(p, values);
    push_list(p, ports);
    return p;
}

connect_method connect_method::unpack(const std::string& packed) {
    mirn::packet_reader reader(packed);
    connect_method method;
    method.ports = read_list<std::uint16_t>(reader);
    method.values = read_list<std::uint32_t>(reader);
    method.addresses = read_list<ip_endpoint>(reader);
    method.hosts = read_list<std::string>(reader);
    method.name = reader.pop<std::string>();
    // Unread bytes left after the name mean the text is not exactly one packed method.
    if (reader.unread() != 0) MIRN_THROW_NAMED(mirn::packet_parse_e, unpack_function);
    return method;
}
