#pragma once
// The chat's way out through the running session: chat bytes on channel 2
// of the peer channel, the peer's version, and "proxylog" texts as control
// call 13. Without a session, lines stay on this side. GUI thread: the
// chat calls its link only for lines typed or noticed here.

#include <string>

#include <memory>

#include "app/chat.h"
#include "app/session_gate.h"

namespace qor {

class session_controller;

class session_chat_link : public chat_link {
public:
    // The session lines go through; null when there is none. GUI thread.
    void set_session(session_controller* session) { session_ = session; }

    void send_to_peer(const std::string& bytes) override;
    std::string peer_version() const override;
    bool old_peer() const override;
    void send_proxy_log(const std::string& text) override;

private:
    session_controller* session_ = nullptr;
};

// Hands every chat line to the session's recording plugin, through the
// session's gate (so a line after the session's end goes nowhere). Any
// thread.
class session_chat_recorder : public chat_recorder {
public:
    explicit session_chat_recorder(std::shared_ptr<session_gate> gate) : gate_(std::move(gate)) {}
    void record(const std::string& line, const std::string& sender) override;

private:
    const std::shared_ptr<session_gate> gate_;
};

}  // namespace qor
