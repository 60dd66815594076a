/*
 * Keeps the process's single socket poller behind an atomic pointer. start_network creates it
 * under a mutex. socket_poller reads the pointer without locking and throws code 20003 until a
 * poller has been stored.
 */
#include "rpt/network.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/exception.h"

namespace mirn {
namespace {

std::mutex g_start_lock;
std::atomic<rptModule*> g_poller{nullptr};

}  // namespace

void start_network() {
    std::lock_guard start(g_start_lock);
    // Checked under g_start_lock, so two concurrent calls cannot both create a poller; the later
    // one throws.
    if (g_poller.load()) {
        throw exception("mirn::start_network", 20003, nullptr, {"socket layer already started"});
    }
    auto poller = std::make_unique<rptModule>();
    poller->detach();
    // Never deleted: sockets may be watched up to the process's end.
    g_poller.store(poller.release());
}

rptModule& socket_poller() {
    rptModule* poller = g_poller.load();
    if (!poller) {
        throw exception("mirn::socket_poller", 20003, nullptr, {"socket layer not started"});
    }
    return *poller;
}

}  // namespace mirn
