#pragma once
// The "module_plugin_" messages the two sides exchange on the control
// channel: a fixed prefix, then a packet whose lists the receiver pops as a
// count followed by the elements, each element's fields in the order shown.
// Reading a malformed payload throws a packet error; nothing is built from a
// message that cannot be read whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::plugin_messages {

inline constexpr std::string_view request_prefix = "module_plugin_req ";
inline constexpr std::string_view accept_prefix = "module_plugin_accept ";
inline constexpr std::string_view channels_prefix = "module_plugin_channels ";
inline constexpr std::string_view init_ok_prefix = "module_plugin_init_ok ";
inline constexpr std::string_view down_prefix = "module_plugin_down ";
inline constexpr std::string_view check_prefix = "module_plugin_check ";

// An element of a request: the plugin and its protocol number.
struct request {
    std::string name;
    std::int32_t protocol = 0;
    bool operator==(const request&) const = default;
};
// An element of an accept: the answering side's protocol number and whether
// it can work with the requester's.
struct acceptance {
    std::string name;
    std::int32_t protocol = 0;
    bool accepted = false;
    bool operator==(const acceptance&) const = default;
};
// An element of "channels", "init_ok" and "down": -1 for no channel.
struct channel {
    std::string name;
    std::int32_t number = -1;
    bool operator==(const channel&) const = default;
};

std::string encode_requests(const std::vector<request>& elements);
std::string encode_acceptances(const std::vector<acceptance>& elements);
// With the prefix of "channels", "init_ok" or "down".
std::string encode_channels(std::string_view prefix, const std::vector<channel>& elements);
std::string encode_check(const std::vector<std::string>& names);

// The payloads, the prefix taken off already.
std::vector<request> decode_requests(std::string payload);
std::vector<acceptance> decode_acceptances(std::string payload);
std::vector<channel> decode_channels(std::string payload);
std::vector<std::string> decode_check(std::string payload);

}  // namespace qor::plugin_messages
