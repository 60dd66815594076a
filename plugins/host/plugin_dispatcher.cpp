/*
 * Delivers the other side's bytes to one plugin instance. With a thread, deliveries go through the
 * bounded queue and run pops and calls receive. Without one, receive runs on the caller's thread.
 */
#include "plugins/host/plugin_dispatcher.h"

#include <utility>

#include "plugins/host/plugin.h"

namespace qor {
namespace {

// Set only inside run, so it marks exactly the dispatcher threads.
thread_local bool dispatcher_thread = false;

}  // namespace

bool on_dispatcher_thread() { return dispatcher_thread; }

plugin_dispatcher::plugin_dispatcher(std::shared_ptr<plugin> instance, bool queued)
    : instance_(std::move(instance)) {
    // queue_ is declared before thread_, so it exists before run starts using it.
    if (queued) thread_ = std::make_unique<std::thread>([this] { run(); });
}

plugin_dispatcher::~plugin_dispatcher() { finish(); }

bool plugin_dispatcher::deliver(std::string bytes) {
    if (thread_) return queue_.push(std::move(bytes));
    receive_directly(bytes);
    return true;
}

bool plugin_dispatcher::deliver_now(std::string bytes) {
    if (thread_) return queue_.push_now(std::move(bytes));
    receive_directly(bytes);
    return true;
}

void plugin_dispatcher::finish() {
    // Closing first makes pop end once drained, letting join return, and makes blocked deliver
    // calls return false.
    queue_.close();
    if (thread_ && thread_->joinable()) thread_->join();
}

void plugin_dispatcher::receive_directly(const std::string& bytes) {
    instance_->get(true).receive(bytes.data(), static_cast<int>(bytes.size()));
}

void plugin_dispatcher::run() {
    dispatcher_thread = true;
    // Stops only when the queue is closed and empty.
    while (std::optional<std::string> bytes = queue_.pop()) {
        try {
            receive_directly(*bytes);
        } catch (...) {
            // An instance that is not connected (or a failing delivery) loses
            // this item only; the loop serves the next.
        }
    }
}

}  // namespace qor
