/*
 * Copies a hiredis reply tree into a self-contained redis_value, recursing into arrays, and reads
 * a number from integer or text replies.
 */
#include "relay/redis_value.h"

#include <hiredis/hiredis.h>

#include <charconv>

namespace relay {

redis_value redis_value::from(const redisReply& reply) {
    redis_value value;
    // A nil reply, and any type not listed, falls to default and stays kind::nil with no text.
    switch (reply.type) {
        case REDIS_REPLY_INTEGER:
            value.type = kind::integer;
            value.integer = reply.integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
            value.type = reply.type == REDIS_REPLY_STRING   ? kind::text
                         : reply.type == REDIS_REPLY_STATUS ? kind::status
                                                            : kind::error;
            value.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_ARRAY:
            value.type = kind::array;
            value.elements.reserve(reply.elements);
            for (std::size_t i = 0; i < reply.elements; ++i) {
                value.elements.push_back(from(*reply.element[i]));
            }
            break;
        default:
            break;
    }
    return value;
}

// Only a whole decimal text counts: "42" and "-7" parse, while "", "4x", "1.5" or a value past the
// range of long long give no value. from_chars must consume every character and report no error.
std::optional<long long> redis_value::number() const {
    if (type == kind::integer) return integer;
    if (type != kind::text || text.empty()) return std::nullopt;
    long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return parsed;
}

}  // namespace relay
