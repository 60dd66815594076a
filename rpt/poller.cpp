#include "rpt/poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "core/exception.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"

// epoll_ctl takes effect at once, also for a thread already waiting in
// epoll_wait: a socket that is ready when it is added or switched to a mode
// that watches writability wakes the waiting poller immediately. The eventfd
// wakes the loop when it must stop.

namespace {

constexpr int idle_wait_ms = 100;
constexpr auto error_pause = std::chrono::milliseconds(500);
constexpr int events_per_wait = 256;
constexpr const char* log_category = "socket poller";
// No registered socket has this key: its handle part would be -1.
constexpr std::uint64_t wake_key = ~std::uint64_t{0};

std::uint32_t interest(int mode) {
    switch (mode) {
        case 0:
        case 1:
            return EPOLLIN;
        case 2:
        case 3:
            return EPOLLIN | EPOLLOUT;
        default:
            return 0;
    }
}

// The epoll key of a registration: the generation above the handle.
std::uint64_t key_of(int handle, std::uint32_t generation) {
    return (std::uint64_t{generation} << 32) | static_cast<std::uint32_t>(handle);
}
int handle_of(std::uint64_t key) { return static_cast<int>(static_cast<std::uint32_t>(key)); }
std::uint32_t generation_of(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

[[noreturn]] void throw_polling_error(const char* call, int error) {
    throw mirn::exception("rptModule", 22021, nullptr, {call, error});
}

std::string not_registered(int handle) {
    return (mirn::format("socket handle %1% is not registered") % handle).str();
}

}  // namespace

rptModule::rptModule() : mirn::thread(false, "socket poller") {
    epoll_handle_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_handle_ < 0) throw_polling_error("epoll_create1", errno);
    wake_handle_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_handle_ < 0) {
        const int error = errno;
        ::close(epoll_handle_);
        throw_polling_error("eventfd", error);
    }
    epoll_event wake_event{};
    wake_event.events = EPOLLIN;
    wake_event.data.u64 = wake_key;
    if (epoll_ctl(epoll_handle_, EPOLL_CTL_ADD, wake_handle_, &wake_event) != 0) {
        const int error = errno;
        ::close(wake_handle_);
        ::close(epoll_handle_);
        throw_polling_error("epoll_ctl", error);
    }
}

rptModule::~rptModule() {
    {
        mirn::library_guard guard;
        running_ = false;
    }
    wake();
    synchronize();
    ::close(wake_handle_);
    ::close(epoll_handle_);
}

void rptModule::add(int handle, mirn::object<rptModuleSink> owner, int mode) {
    entry new_entry;
    new_entry.owner = std::move(owner);
    new_entry.mode = mode;
    add_entry(handle, std::move(new_entry));
}

void rptModule::add(int handle, rptModuleSink* owner, int mode) {
    entry new_entry;
    new_entry.plain_owner = owner;
    new_entry.mode = mode;
    add_entry(handle, std::move(new_entry));
}

void rptModule::add_entry(int handle, entry&& new_entry) {
    mirn::library_guard guard;
    if (registry_.contains(handle)) {
        MIRN_THROW_LOCATION_BECAUSE(
            "rptModule::add",
            (mirn::format("socket handle %1% is registered already") % handle).str());
    }
    new_entry.generation = next_generation_++;
    watch(handle, new_entry, -1, new_entry.mode);
    registry_.emplace(handle, std::move(new_entry));
}

void rptModule::change(int handle, int mode) {
    mirn::library_guard guard;
    entry& e = find(handle, "rptModule::change");
    if (e.mode == mode) return;
    watch(handle, e, e.mode, mode);
    e.mode = mode;
}

void rptModule::remove(int handle) {
    // The owner is let go after the lock has been left.
    mirn::object<rptModuleSink> released;
    mirn::library_guard guard;
    const auto it = registry_.find(handle);
    if (it == registry_.end()) MIRN_THROW_LOCATION_BECAUSE("rptModule::remove", not_registered(handle));
    if (interest(it->second.mode) != 0) {
        // Fails only when the handle was closed before its removal, which has
        // taken it out of the epoll set already.
        epoll_ctl(epoll_handle_, EPOLL_CTL_DEL, handle, nullptr);
    }
    const std::uint64_t key = key_of(handle, it->second.generation);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), key), pending_.end());
    released = std::move(it->second.owner);
    registry_.erase(it);
    if (!running_ && registry_.empty()) wake();
}

bool rptModule::registered(int handle) const {
    mirn::library_guard guard;
    return registry_.contains(handle);
}

int rptModule::mode(int handle) const {
    mirn::library_guard guard;
    const auto it = registry_.find(handle);
    if (it == registry_.end()) MIRN_THROW_LOCATION_BECAUSE("rptModule::mode", not_registered(handle));
    return it->second.mode;
}

std::size_t rptModule::size() const {
    mirn::library_guard guard;
    return registry_.size();
}

rptModule::entry& rptModule::find(int handle, const char* function) {
    const auto it = registry_.find(handle);
    if (it == registry_.end()) MIRN_THROW_LOCATION_BECAUSE(function, not_registered(handle));
    return it->second;
}

void rptModule::watch(int handle, const entry& e, int from, int to) {
    const std::uint32_t before = interest(from);
    const std::uint32_t after = interest(to);
    if (before == after) return;
    epoll_event event{};
    event.events = after;
    event.data.u64 = key_of(handle, e.generation);
    const int operation = before == 0 ? EPOLL_CTL_ADD : after == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (epoll_ctl(epoll_handle_, operation, handle, &event) != 0) {
        throw_polling_error("epoll_ctl", errno);
    }
}

void rptModule::run() {
    epoll_event events[events_per_wait];
    // Owners called in this pass; released after the lock has been left.
    std::vector<mirn::object<rptModuleSink>> called;
    for (;;) {
        {
            mirn::library_guard guard;
            if (!running_ && registry_.empty()) return;
        }
        const int count = epoll_wait(epoll_handle_, events, events_per_wait, idle_wait_ms);
        if (count < 0) {
            if (errno == EINTR) continue;
            mirn::log({log_category},
                      (mirn::format("general error, waiting a bit... (last system error: %1%)") %
                       errno)
                          .str());
            std::this_thread::sleep_for(error_pause);
            continue;
        }
        {
            mirn::library_guard guard;
            for (int i = 0; i < count; ++i) {
                if (events[i].data.u64 == wake_key) {
                    std::uint64_t wakes = 0;
                    [[maybe_unused]] const auto drained = ::read(wake_handle_, &wakes, sizeof wakes);
                } else {
                    pending_.push_back(events[i].data.u64);
                }
            }
            deliver_pending(called);
        }
        called.clear();
    }
}

void rptModule::deliver_pending(std::vector<mirn::object<rptModuleSink>>& called) {
    while (!pending_.empty()) {
        std::vector<std::uint64_t> batch;
        batch.swap(pending_);
        for (const std::uint64_t key : batch) {
            const int handle = handle_of(key);
            const auto it = registry_.find(handle);
            // Removed (or removed and its number reused) by an earlier owner of this pass.
            if (it == registry_.end() || it->second.generation != generation_of(key)) continue;
            // The copy keeps an owner that removes itself alive through its call.
            called.push_back(it->second.owner);
            rptModuleSink* owner = called.back() ? called.back().raw() : it->second.plain_owner;
            call_owner(*owner, handle);
        }
    }
}

void rptModule::call_owner(rptModuleSink& owner, int handle) {
    // Owners report their own failures; whatever still escapes is logged, and
    // the poller goes on with the other sockets.
    try {
        owner.event(handle);
    } catch (const mirn::exception& e) {
        mirn::log({log_category}, "exception in event handler: " + e.full_text());
    } catch (const std::exception& e) {
        mirn::log({log_category}, std::string("exception in event handler: ") + e.what());
    } catch (...) {
        mirn::log({log_category}, "unknown exception in event handler");
    }
}

void rptModule::wake() {
    const std::uint64_t one = 1;
    // Can fail only when the counter is saturated, and then a wake is pending anyway.
    [[maybe_unused]] const auto written = ::write(wake_handle_, &one, sizeof one);
}
