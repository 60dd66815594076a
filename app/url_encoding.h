#pragma once
// URL encoding of start actions and session messages, and the splitting of
// "key=value&key=value" texts.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// A-Z, a-z, 0-9 and "_" stay, a space becomes "+", every other byte becomes
// "%" and two lower-case hexadecimal digits.
std::string url_encode(std::string_view bytes);

// "+" becomes a space and "%" with two hexadecimal digits (either case) the
// byte of that value. A "%" not followed by two hexadecimal digits is kept as
// it stands, so "100%" and "%zz" decode to themselves.
std::string url_decode(std::string_view text);

using query_pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" into pairs and each pair at its first "="; keys and values
// are decoded. A pair without "=" has an empty value; empty pieces ("a&&b",
// a trailing "&") give no pair.
query_pairs split_query(std::string_view query);

// The same as a map; a later pair replaces an earlier one with the same key.
std::map<std::string, std::string> query_map(std::string_view query);

}  // namespace qor
