#pragma once
// A reply of the Redis server, copied out of hiredis' reply tree so that it
// outlives the callback that hiredis gives it to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct redisReply;

namespace relay {

struct redis_value {
    enum class kind { nil, integer, text, status, error, array };
    kind type = kind::nil;
    long long integer = 0;
    std::string text;  // of a text, status or error reply
    std::vector<redis_value> elements;

    static redis_value from(const redisReply& reply);
    bool is_nil() const { return type == kind::nil; }
    // The integer of an integer reply, or a text reply that holds a decimal
    // number; empty otherwise.
    std::optional<long long> number() const;
};

}  // namespace relay
