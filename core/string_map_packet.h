#pragma once
// The string-map packet, the common form of maps in messages: for each entry
// in ascending byte order of the keys, the key and then the value as strings;
// after all entries their number as a uint32_t. The receiver pops the count,
// then per entry the value and then the key.

#include <map>
#include <string>

#include "core/packet.h"

namespace mirn {

// std::less<std::string> compares bytes as unsigned values, so the map's
// order is the ascending byte order of the wire format.
using string_map = std::map<std::string, std::string>;

namespace detail {

// Pushes the entries and the count; throws packetize_too_big_e for a map of
// 2^32 or more entries.
template <>
void packet_codec<string_map>::push(packet& p, const string_map& map);

// Reads a whole map. A count larger than the entries present, a key that
// occurs twice or any malformed string throws; the reader is then left where
// it was. Keys out of order are accepted.
template <>
string_map packet_codec<string_map>::read(packet_reader& reader);

}  // namespace detail
}  // namespace mirn

template <>
struct mirn_packet<mirn::string_map> : mirn::detail::packet_codec<mirn::string_map> {};
