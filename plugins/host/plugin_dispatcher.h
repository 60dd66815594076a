#pragma once
// The dispatcher of one plugin instance: hands the bytes that the twin on
// the other side sent to the instance's `receive`. A plugin whose `init`
// returned 2 gets them in arrival order on a thread of its own, through a
// bounded queue; any other plugin gets them on the thread that received them.
//
// The queue is bounded (queue_max_bytes, queue_max_items): when the plugin
// falls behind, the thread that delivers waits for room, which is the safe
// channel's delivery thread holding the library lock. So nothing a plugin
// does on its dispatcher thread may wait for the library lock; the host
// functions keep to that (see plugin_host.h).

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "plugins/host/byte_queue.h"

namespace qor {

class plugin;

// Whether the calling thread is a dispatcher thread: the safe channel's
// delivery thread may be waiting for it, so it must not wait for the
// channel's send thread either.
bool on_dispatcher_thread();

class plugin_dispatcher {
public:
    // Far above what a plugin is sent between two of its receives, and at
    // least one packet of the safe channel's largest size.
    static constexpr std::size_t queue_max_bytes = 32u << 20;
    static constexpr std::size_t queue_max_items = 4096;

    // Starts the dispatcher thread when `queued`.
    plugin_dispatcher(std::shared_ptr<plugin> instance, bool queued);
    // finish().
    ~plugin_dispatcher();

    plugin_dispatcher(const plugin_dispatcher&) = delete;
    plugin_dispatcher& operator=(const plugin_dispatcher&) = delete;

    bool queued() const { return thread_ != nullptr; }

    // Queued: appends the bytes, waiting while the queue is full; false once
    // finishing. Direct: calls the connected instance's `receive` here;
    // throws code 20005 ("plugin::get") when it is not connected.
    bool deliver(std::string bytes);
    // As deliver, without waiting for room in the queue.
    bool deliver_now(std::string bytes);
    // Takes nothing more in and waits until the thread has delivered what is
    // queued and ended. Not from the dispatcher thread itself.
    void finish();

    // Items waiting in the queue and producers waiting for room (tests).
    std::size_t queued_items() const { return queue_.size(); }
    std::size_t waiting_senders() const { return queue_.waiting_producers(); }

private:
    void receive_directly(const std::string& bytes);
    void run();

    const std::shared_ptr<plugin> instance_;
    byte_queue queue_{queue_max_bytes, queue_max_items};
    std::unique_ptr<std::thread> thread_;
};

}  // namespace qor
