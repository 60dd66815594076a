/*
 * Turns packet bytes and object addresses into short printable text for the safe channel's log
 * lines.
 */
#include "rpt/safe_channel_log.h"

#include <cstdio>

namespace rpt {

std::string bytes_excerpt(std::string_view bytes) {
    constexpr std::size_t shown = 64;
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so a literal backslash in a packet cannot be mistaken
        // for the start of an \xNN escape.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    if (bytes.size() > shown) text += "...";
    return text;
}

std::string object_id(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

}  // namespace rpt
