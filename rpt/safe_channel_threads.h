#pragma once
// The threads of a safe channel: sc_thread sends from the queues and gets new
// transports; rsc_stop stops the channel once everything is sent or the
// deadline has passed. Both delete themselves when done.

#include <cstdint>

#include "core/object.h"
#include "core/thread.h"

#include "rpt/safe_channel.h"

class sc_thread : public mirn::thread {
public:
    explicit sc_thread(mirn::object<rptSafeChannel> channel);

protected:
    void run() override;

private:
    mirn::object<rptSafeChannel> channel_;
};

class rsc_stop : public mirn::thread {
public:
    rsc_stop(mirn::object<rptSafeChannel> channel, std::uint64_t deadline_ms);

protected:
    void run() override;

private:
    mirn::object<rptSafeChannel> channel_;
    const std::uint64_t deadline_ms_;
};

// Starts an auto-delete thread made with `new`, deleting it when the start fails.
void start_auto_delete(mirn::thread* thread);
