/*
 * Keeps tunnels by id through weak pointers, so the registry never keeps a tunnel alive.
 * find_or_open creates a tunnel after a connection admission and starts its relay connection while
 * the lock is held. The tunnel's on_close calls forget, which erases the entry only when it still
 * names that tunnel or has expired.
 */
#include "relay/tunnel_registry.h"

#include <vector>

#include "relay/relay_connection.h"

namespace relay {

std::shared_ptr<tunnel> tunnel_registry::find(std::uint64_t id) {
    std::lock_guard guard(lock_);
    const auto found = tunnels_.find(id);
    return found == tunnels_.end() ? nullptr : found->second.lock();
}

std::size_t tunnel_registry::open_count() {
    std::lock_guard guard(lock_);
    return tunnels_.size();
}

std::shared_ptr<tunnel> tunnel_registry::find_or_open(std::uint64_t id, const std::string& peer,
                                                      std::string& why) {
    std::shared_ptr<tunnel> opened;
    {
        std::lock_guard guard(lock_);
        // operator[] adds an empty slot for an unknown id, and an expired slot is reused; a
        // refused admission erases the slot again.
        auto& slot = tunnels_[id];
        if (auto open = slot.lock()) return open;
        connection_quota::refusal refusal{};
        auto admission = context_.connections->admit(peer, refusal);
        if (!admission) {
            tunnels_.erase(id);
            why = refusal == connection_quota::refusal::total
                      ? "the relay holds as many connections as it may"
                      : "this address holds as many connections as it may";
            return nullptr;
        }
        // The close callback holds the registry only weakly, so a tunnel that closes after the
        // registry is gone does nothing.
        std::weak_ptr<tunnel_registry> registry = weak_from_this();
        opened = std::make_shared<tunnel>(asio::make_strand(io_), id, peer,
                                          [registry, id](const tunnel* closed) {
                                              if (const auto self = registry.lock()) {
                                                  self->forget(id, closed);
                                              }
                                          });
        slot = opened;
        auto connection = std::make_shared<relay_connection>(context_, make_tunnel_stream(opened),
                                                             std::move(admission));
        connection->start();
    }
    return opened;
}

void tunnel_registry::close_all() {
    std::vector<std::shared_ptr<tunnel>> open;
    {
        std::lock_guard guard(lock_);
        for (const auto& [id, weak] : tunnels_) {
            if (auto one = weak.lock()) open.push_back(std::move(one));
        }
    }
    // Tunnels are closed outside the lock, because close runs on_close, which calls forget, and
    // forget takes the lock again.
    for (const auto& one : open) one->close();
}

void tunnel_registry::forget(std::uint64_t id, const tunnel* which) {
    std::lock_guard guard(lock_);
    const auto found = tunnels_.find(id);
    if (found == tunnels_.end()) return;
    const auto open = found->second.lock();
    // A live entry of a newer tunnel with the same id is kept.
    if (!open || open.get() == which) tunnels_.erase(found);
}

}  // namespace relay
