#pragma once
// Reads the session handshake that opens sub-channel 1: the request head
// "QORL / HTTP/1.0" with "ID" and "Key" (form-encoded session id and key
// digest) or "Port" (the session number). Header names are matched in any
// letter case and the values decoded, so any correct encoder is understood.
// Pure: no sockets.

#include <optional>
#include <string>
#include <string_view>

#include "rpt/http_message.h"

namespace relay {

struct session_handshake {
    std::string id;           // the decoded "ID" header, or empty
    std::string key_digest;   // the decoded "Key" header (raw digest bytes), or empty
    std::optional<int> port;  // the "Port" header, when it is a number 0..65535
    bool by_id() const { return !id.empty() && !key_digest.empty(); }
};

class handshake_reader {
public:
    // Takes stream bytes. Returns the request once its head is complete;
    // `rest` then receives the bytes that followed the head. A head that is
    // not a QORL request, or is damaged, throws code 20005 saying why.
    std::optional<session_handshake> push(std::string_view bytes, std::string& rest);
    // Starts over for the next request.
    void reset() { head_ = xstd::http(); }

private:
    xstd::http head_;
};

}  // namespace relay
