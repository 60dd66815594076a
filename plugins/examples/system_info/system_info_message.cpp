/*
 * Encodes and decodes the plugin's two messages. The builders push the text before the name
 * because the parser pops the name first. The parser accepts only "request" alone, or "info" with
 * one text of at most max_description_bytes.
 */
#include "plugins/examples/system_info/system_info_message.h"

#include "plugins/host/qorglint_packet.h"

namespace system_info {

std::optional<system_info_message> parse_system_info_message(const char* data, std::size_t length) {
    // Refuses an oversized packet before any reading, allowing 64 bytes above the largest text for
    // the name and its encoding.
    if (length > max_description_bytes + 64) return std::nullopt;
    qorglint::packet_reader reader(data, static_cast<int>(length));
    std::string name;
    system_info_message message;
    if (!reader.pop_string(name)) return std::nullopt;
    if (name == "request") {
        message.is_request = true;
    } else if (name != "info" || !reader.pop_string(message.text) ||
               message.text.size() > max_description_bytes) {
        return std::nullopt;
    }
    // Bytes left after the expected strings make the whole message malformed.
    if (!reader.empty()) return std::nullopt;
    return message;
}

std::string request_message() {
    qorglint::packet_builder packet;
    packet.push_string("request");
    return packet.bytes();
}

std::string info_message(const std::string& description) {
    qorglint::packet_builder packet;
    // Cut to the limit the parser enforces, so a long description still arrives as a valid "info".
    packet.push_string(description.substr(0, max_description_bytes));
    packet.push_string("info");
    return packet.bytes();
}

}  // namespace system_info
