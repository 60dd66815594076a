#pragma once
// How a relay proves to another relay that it is one of the cluster when it
// opens a link to carry a program's session stream there. The link's
// opening is the multiplexer opening with two more headers:
//
//   Relay-Link: <session id> <desk|client> <program's address> <unix seconds> <nonce>
//   Relay-Proof: <HMAC-SHA256 of the Relay-Link value under the shared secret, hex>
//
// A program cannot make the proof without the secret; the time bounds how
// long an opening is valid, and the holding relay takes each opening once
// within that time (link_opening_memory), so a captured one cannot be
// replayed. What the link then carries is
// still an ordinary session handshake, which the holding relay checks as
// it checks its own programs' handshakes. Pure: no sockets, no clocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "relay/stream_end.h"

namespace relay {

struct link_claim {
    std::string session_id;
    side which = side::client;
    std::string peer;  // the program's address: joins are limited by it
    std::int64_t time_s = 0;
    std::string nonce;
};

// How far the clocks of two relays may differ; an opening older than this
// (or as far in the future) is refused, so a captured one soon goes stale.
inline constexpr std::int64_t link_clock_skew_s = 60;

inline constexpr const char* link_claim_header = "Relay-Link";
inline constexpr const char* link_proof_header = "Relay-Proof";

// The value of the Relay-Link header.
std::string link_claim_text(const link_claim& claim);
// The value of the Relay-Proof header for `claim_text`.
std::string link_proof(std::string_view claim_text, const std::string& secret);
// The whole opening of a link that carries `claim`.
std::string link_opening(const link_claim& claim, const std::string& secret);

// The claim in a Relay-Link value; empty with `why` set when it is damaged.
std::optional<link_claim> parse_link_claim(std::string_view text, std::string& why);
// The claim of a link opening, when `proof` matches under `secret` and its
// time is within link_clock_skew_s of `now_s`; empty with `why` otherwise.
std::optional<link_claim> verified_link_claim(std::string_view claim_text, std::string_view proof,
                                              const std::string& secret, std::int64_t now_s,
                                              std::string& why);

}  // namespace relay
