#pragma once
// The system-information plugin's messages between the twins, packets of the
// plugin headers' encoding: "request" (the desk asks the client to offer its
// description) and "info" with the description's text.

#include <cstddef>
#include <optional>
#include <string>

namespace system_info {

// Longer descriptions are not ours.
inline constexpr std::size_t max_description_bytes = 16384;

struct system_info_message {
    bool is_request = false;
    std::string text;  // "info": the description
};

std::optional<system_info_message> parse_system_info_message(const char* data, std::size_t length);
std::string request_message();
std::string info_message(const std::string& description);

}  // namespace system_info
