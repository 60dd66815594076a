#pragma once
// The side a plugin runs on, as the start-up event "client" says, and the
// peer versions it works with.

#include <atomic>
#include <string>

#include "plugins/host/qorglint_packet.h"

namespace qorglint_examples {

class plugin_role {
public:
    // Takes the value of an event named "client"; true when `name` was that
    // event and its value was read.
    bool take_client_event(const std::string& name, qorglint::packet_reader& packet) {
        bool client = true;
        if (name != "client" || !packet.pop_bool(client)) return false;
        client_ = client;
        return true;
    }
    // Until told, a plugin assumes the client, where it does least.
    bool is_client() const { return client_; }

private:
    std::atomic<bool> client_{true};
};

// `check_peer`: an instance being created (-1) or a twin of this protocol or
// a later one.
inline int works_with(int peer_version, int own_version) {
    return peer_version == -1 || peer_version >= own_version;
}

}  // namespace qorglint_examples
