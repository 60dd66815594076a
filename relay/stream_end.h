#pragma once
// One side's end of a session pipe: a connection whose sub-channel 1 has
// passed the session handshake. The session registry pairs two of them.

#include <memory>
#include <string>

namespace relay {

enum class side { desk = 0, client = 1 };

// "desk" or "client", as logs and admin answers name the side.
constexpr const char* side_name(side which) { return which == side::desk ? "desk" : "client"; }

class stream_end {
public:
    virtual ~stream_end() = default;
    // From now on this end's stream bytes go to `partner`; bytes held while
    // it waited go first.
    virtual void join(const std::shared_ptr<stream_end>& partner) = 0;
    // Forgets the partner: from now on this end's stream bytes are dropped,
    // and closing it no longer closes the partner.
    virtual void leave_pipe() = 0;
    // Closes the connection of this end (its pipe is gone).
    virtual void close_stream(const char* why) = 0;
    // Calls the program at this end with a text request on its RPC link; the
    // answer is logged. False when too many of these calls wait for answers.
    virtual bool call_peer(const std::string& text) = 0;
};

}  // namespace relay
