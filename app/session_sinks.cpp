/*
 * Turns the library threads' callbacks into work for the session. Each sink holds the session's
 * shared gate and does its work only inside the gate's visit. The control sink forwards server
 * calls. The message sink only logs. The download sink feeds the session's download records. The
 * peer sink sorts the other side's packets by logical channel into requests, chat and plugin
 * traffic. server_request_text unwraps the body of a server call.
 */
#include "app/session_sinks.h"

#include <string>
#include <utility>

#include "app/session_controller.h"
#include "app/session_plugins.h"
#include "core/packet.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/rpc_wrapper.h"
#include "rpt/safe_channel_sink.h"

namespace qor {
namespace {

// The logical channel the peer sink hands to the host as chat. It and peer_request_channel are
// checked before any other channel number goes to the plugins.
constexpr int chat_channel = 2;

// The common part of every sink: the gate to the session.
class gated {
public:
    explicit gated(std::shared_ptr<session_gate> gate) : gate_(std::move(gate)) {}

protected:
    template <class Action>
    void with_session(Action&& action) {
        gate_->visit(std::forward<Action>(action));
    }

private:
    std::shared_ptr<session_gate> gate_;
};

class control_sink : public rpcWrapperSink, private gated {
public:
    using gated::gated;
    // Each server call refreshes the control activity time and is posted for the GUI thread as its
    // request text. The result is set to "ok" whether or not the gate let the action run, so the
    // answer never waits for the GUI thread.
    void handle(std::string& result, const std::string& request) override {
        with_session([&](session_controller& session) {
            session.control_activity();
            session.post_network_request(server_request_text(request), "the server");
        });
        result = "ok";
    }
    // An answer nobody asked for still counts as activity on the control link.
    void unexpected_answer(int) override {
        with_session([](session_controller& session) { session.control_activity(); });
    }
};

class message_sink : public rptMsgSink, private gated {
public:
    using gated::gated;
    void broken() override {
        with_session([](session_controller& session) {
            session.host().log("Post data connection closed.");
        });
    }
    void message(mirn::object<rptMsg>, const std::string& name, mirn::packet& payload) override {
        std::string line = "Post message function [" + name + "]:";
        // Values are appended until the packet is empty. The first value that is not a string
        // stops the loop, and the values read before it are kept, e.g. "Post message function [f]:
        // [a] (and values that are not texts)".
        try {
            while (!payload.empty()) line += " [" + mirn::pop<std::string>(payload) + "]";
        } catch (const mirn::exception&) {
            line += " (and values that are not texts)";
        }
        with_session([&](session_controller& session) { session.host().log(line); });
    }
    void ready() override {}
};

class download_sink : public SRDownloaderSink, private gated {
public:
    using gated::gated;
    void data(const std::string& file_name, const std::string& bytes) override {
        with_session([&](session_controller& session) {
            session.plugins().downloads().data(file_name, bytes);
        });
    }
    void error(const std::string& file_name, const std::string& text) override {
        with_session([&](session_controller& session) {
            session.host().log("download of " + file_name + " failed: " + text);
            session.plugins().downloads().error(file_name, text);
        });
    }
    void cancelled(const std::string& file_name) override {
        with_session([&](session_controller& session) {
            session.host().log("download of " + file_name + " cancelled");
            session.plugins().downloads().cancelled(file_name);
        });
    }
    void complete(const std::string& file_name) override {
        with_session([&](session_controller& session) {
            session.host().log("download of " + file_name + " complete");
            session.plugins().downloads().complete(file_name);
        });
    }
};

class peer_sink : public rptSafeChannelSink, private gated {
public:
    using gated::gated;
    void raw_received(const std::string&) override {
        // Only a legacy peer sends unframed bytes; they mean it answered.
        with_session([](session_controller& session) {
            session.peer_activity();
            // Statuses up to waiting (idle, desk_connecting, closing, connecting, waiting) are not
            // connected states. Unframed bytes then post the request "my_intern_connected_old". In
            // a connected state they only refresh peer activity.
            if (session.status() <= session_status::waiting) {
                session.post_network_request("my_intern_connected_old", "the other side");
            }
        });
    }
    void packet_received(int channel, const std::string& data) override {
        with_session([&](session_controller& session) {
            session.peer_activity();
            // Channel -1 carries session requests and channel 2 carries chat. Every other number
            // is a plugin channel and goes to the plugin host's routing.
            if (channel == peer_request_channel) {
                session.post_network_request(data, "the other side");
            } else if (channel == chat_channel) {
                session.host().chat_received(data);
            } else {
                session.plugins().route(channel, data);
            }
        });
    }
    void channel_status(const std::string& status) override {
        with_session([&](session_controller& session) {
            // The status becomes a request such as "channel_status_" plus the status text. It is
            // posted with post_request, without the sender label the network requests get.
            session.post_request("channel_status_" + status);
        });
    }
    void ready() override {}
};

}  // namespace

// Example: a body that packs exactly the one string "hello" gives "hello". A body whose first
// value is not a string, or that holds more after that string, is returned whole.
std::string server_request_text(const std::string& body) {
    mirn::packet packet = body;
    try {
        std::string text = mirn::pop<std::string>(packet);
        if (packet.empty()) return text;
    } catch (const mirn::exception&) {
    }
    return body;
}

// Each factory wraps a new sink in a mirn::object. Sinks made with the same gate all go quiet
// together once it closes.
mirn::object<rpcWrapperSink> make_control_sink(std::shared_ptr<session_gate> gate) {
    return mirn::object<rpcWrapperSink>(new control_sink(std::move(gate)));
}
mirn::object<rptMsgSink> make_message_sink(std::shared_ptr<session_gate> gate) {
    return mirn::object<rptMsgSink>(new message_sink(std::move(gate)));
}
mirn::object<SRDownloaderSink> make_download_sink(std::shared_ptr<session_gate> gate) {
    return mirn::object<SRDownloaderSink>(new download_sink(std::move(gate)));
}
mirn::object<rptSafeChannelSink> make_peer_sink(std::shared_ptr<session_gate> gate) {
    return mirn::object<rptSafeChannelSink>(new peer_sink(std::move(gate)));
}

}  // namespace qor
