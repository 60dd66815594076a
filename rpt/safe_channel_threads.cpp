/*
 * Runs the channel's send loop and its stop attempts on separate threads, each holding a handle to
 * the channel so that it stays alive while the loop runs.
 */
#include "rpt/safe_channel_threads.h"

#include <chrono>
#include <thread>
#include <utility>

#include "rpt/safe_channel.h"
#include "rpt/safe_channel_limits.h"

sc_thread::sc_thread(mirn::object<rptSafeChannel> channel)
    : mirn::thread(true, "sc_thread"), channel_(std::move(channel)) {}

void sc_thread::run() {
    while (channel_->serve()) {
    }
    // Reached only after serve has returned false, once the loop has ended for good.
    channel_->send_thread_ended();
}

rsc_stop::rsc_stop(mirn::object<rptSafeChannel> channel, std::uint64_t deadline_ms)
    : mirn::thread(true), channel_(std::move(channel)), deadline_ms_(deadline_ms) {}

void rsc_stop::run() {
    while (!channel_->try_stop(deadline_ms_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(rpt::stop_attempt_interval_ms));
    }
}

void start_auto_delete(mirn::thread* thread) {
    try {
        thread->detach();
    } catch (...) {
        delete thread;
        throw;
    }
}
