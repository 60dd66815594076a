#pragma once
// Packets handed to the safe channel by the application, waiting to be taken
// into its send queues. The inbox has a lock of its own: an application
// thread queues a packet without waiting for the library lock, which the send
// thread holds while it writes to the transport, so the two work in parallel
// instead of taking turns. Only the holder of the library lock takes packets
// out; the inbox's lock is never held while the library lock is taken.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace rpt {

class send_inbox {
public:
    struct packet {
        int channel = 0;
        std::string bytes;
    };

    void push(int channel, std::string bytes);
    // Replaces the contents of `into` with every packet, in the order pushed;
    // the inbox is empty afterwards (and keeps the capacity `into` had).
    void take(std::vector<packet>& into);
    // Bytes of the packets waiting.
    std::size_t bytes() const { return bytes_.load(std::memory_order_acquire); }
    bool empty() const { return count_.load(std::memory_order_acquire) == 0; }

private:
    std::mutex lock_;
    std::vector<packet> packets_;  // guarded by lock_
    // Written under lock_; read without it for a quick look.
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> bytes_{0};
};

}  // namespace rpt
