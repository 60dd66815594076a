#pragma once
// What an answer to the session handshake means for the stream: a "Location"
// header sends the next attempt to another server; otherwise status class 2
// (2xx) means the stream now reaches the other side; anything else is a
// refusal.

#include <string>

#include "rpt/http_response_head.h"

namespace mirn {

struct session_verdict {
    enum class outcome { joined, redirected, refused };
    outcome result = outcome::refused;
    std::string location;  // the server to try next, when redirected
};

session_verdict judge_session_response(const http_resp& response);

}  // namespace mirn
