#pragma once
// The message queue of one thread: posted messages (window and thread
// messages, in arrival order), messages sent from other threads and waiting
// to be answered, the quit request and the thread's window timers.
//
// Any thread may post and send to a queue; only the owner thread takes from
// it. The mutex guards the posted and sent lists, the change counter and the
// closed flag; the quit request and the timers belong to the owner thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/wsl/message_filter.h"
#include "platform/wsl/send_request.h"
#include "platform/wsl/timer_list.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

// What a thread with a display waits in instead of the queue's condition
// variable: the display backend's event wait, which also turns display
// events into messages. `wake` ends a wait from another thread.
class queue_waiter {
public:
    virtual ~queue_waiter() = default;
    virtual void wait(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    virtual void wake() = 0;
};

class message_queue {
public:
    explicit message_queue(thread_id owner) : owner_(owner) {}

    message_queue(const message_queue&) = delete;
    message_queue& operator=(const message_queue&) = delete;

    thread_id owner() const { return owner_; }

    // Any thread. False once the owner thread has ended.
    bool post(const msg& message);
    // Any thread: counts as an arrival without a message (a window of the
    // thread has something to paint, or the display has news).
    void wake();
    // Owner thread: waits through `waiter` from now on (null: the condition
    // variable again).
    void set_waiter(std::shared_ptr<queue_waiter> waiter);
    bool submit(std::shared_ptr<send_request> request);
    // Records the answer to a request whose sender waits on this queue and
    // wakes the sender. Any thread.
    void answer(send_request& request, send_reply reply);

    // Owner thread. The next sent message waiting for an answer, or null.
    std::shared_ptr<send_request> take_request();
    // The first posted message that matches; removed with `remove`.
    std::optional<msg> take_posted(const message_filter& filter, bool remove);
    // How many messages have arrived so far; a wait for a change since a
    // reading of it returns at once when one arrived in between.
    std::uint64_t arrivals() const;
    // Waits until a message arrives after `seen` arrivals, or until `deadline`.
    void wait_for_arrival(std::uint64_t seen,
                          std::optional<timer_list::clock::time_point> deadline);
    // Waits until `request` (sent by the owner) is answered, and returns the
    // answer; returns nothing as soon as a message is sent to the owner, which
    // the owner must answer before waiting again.
    std::optional<send_reply> wait_for_answer(const send_request& request);

    // Owner thread: the quit request and the timers.
    void request_quit(int exit_code);
    std::optional<msg> take_quit(bool remove);
    timer_list& timers() { return timers_; }

    // Called when the owner thread ends: refuses further messages, drops the
    // posted ones and answers every waiting sender with "not delivered".
    void close();

private:
    const thread_id owner_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<msg> posted_;                              // guarded by mutex_
    std::deque<std::shared_ptr<send_request>> requests_;  // guarded by mutex_
    std::uint64_t arrivals_ = 0;                          // guarded by mutex_
    bool closed_ = false;                                 // guarded by mutex_
    std::shared_ptr<queue_waiter> waiter_;                // guarded by mutex_

    // Tells the waiter that something arrived, unless the owner itself posted.
    void wake_waiter();

    bool quit_requested_ = false;  // owner thread only
    int quit_code_ = 0;            // owner thread only
    timer_list timers_;            // owner thread only
};

}  // namespace wsl::detail
