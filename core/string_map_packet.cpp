#include "core/string_map_packet.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace mirn::detail {
namespace {
constexpr const char* push_name = "mirn_packet<string_map>::push";
constexpr const char* pop_name = "mirn_packet<string_map>::pop";
// The smallest entry: an empty key and an empty value, one length byte each.
constexpr std::size_t smallest_entry_size = 2;
}  // namespace

template <>
void packet_codec<string_map>::push(packet& p, const string_map& map) {
    if (map.size() > std::numeric_limits<std::uint32_t>::max()) {
        MIRN_THROW_NAMED(packetize_too_big_e, push_name);
    }
    for (const auto& [key, value] : map) {
        push_text(p, key);
        push_text(p, value);
    }
    mirn::push(p, static_cast<std::uint32_t>(map.size()));
}

template <>
string_map packet_codec<string_map>::read(packet_reader& reader) {
    packet_reader probe = reader;
    const auto count = probe.pop<std::uint32_t>();
    // The count is untrusted: reject one that the remaining bytes cannot hold
    // before reading any entry.
    if (count > probe.unread() / smallest_entry_size) MIRN_THROW_NAMED(packet_parse_e, pop_name);
    string_map map;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string value = probe.pop<std::string>();
        std::string key = probe.pop<std::string>();
        // A repeated key would silently drop one of the values.
        if (!map.try_emplace(std::move(key), std::move(value)).second) {
            MIRN_THROW_NAMED(packet_parse_e, pop_name);
        }
    }
    reader = probe;
    return map;
}

}  // namespace mirn::detail
