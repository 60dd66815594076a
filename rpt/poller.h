#pragma once
// rptModule: the socket poller. One thread watches every registered socket
// with epoll and calls the socket's owner (an rptModuleSink) with the handle
// when the socket is readable, writable (in the modes that ask for it) or in
// error. Events are delivered on the poller thread with the library lock
// held, so an owner may call add, change, remove or send from its event.
//
// Modes: 0 and 1 watch readability and errors, 2 and 3 also writability; any
// other mode watches nothing. The system uses 0 (idle) and 3 (output pending).

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/object.h"
#include "core/thread.h"
#include "rpt/transport.h"

class rptModule : public mirn::thread {
public:
    // Creates the epoll set and the wake-up eventfd; a failure throws code
    // 22021. The thread starts with detach().
    rptModule();
    // Stops the loop once the last socket has been removed and waits for the
    // thread.
    ~rptModule() override;

    // Registers `handle` with its owner. The poller holds the owner handle
    // until remove. Throws code 20005 ("rptModule::add") when the handle is
    // registered already, code 22021 when the system refuses to watch it.
    void add(int handle, mirn::object<rptModuleSink> owner, int mode);
    // The same with an owner that keeps itself alive until it has removed
    // its handle.
    void add(int handle, rptModuleSink* owner, int mode);
    // Throws code 20005 ("rptModule::change") when `handle` is not registered.
    void change(int handle, int mode);
    // Throws code 20005 ("rptModule::remove") when `handle` is not registered.
    void remove(int handle);

    bool registered(int handle) const;
    // The mode of a registered handle; code 20005 otherwise.
    int mode(int handle) const;
    std::size_t size() const;

protected:
    void run() override;

private:
    struct entry {
        mirn::object<rptModuleSink> owner;
        rptModuleSink* plain_owner = nullptr;
        int mode = 0;
        std::uint32_t generation = 0;  // tells a reused handle number from its predecessor
    };

    void add_entry(int handle, entry&& new_entry);
    entry& find(int handle, const char* function);
    // Brings the epoll interest of `handle` from mode `from` to mode `to`.
    void watch(int handle, const entry& e, int from, int to);
    // Calls the owners of the pending sockets; under the library lock.
    // Calls the owners of the pending sockets under the library lock;
    // `called` keeps them alive until the caller has left the lock.
    void deliver_pending(std::vector<mirn::object<rptModuleSink>>& called);
    static void call_owner(rptModuleSink& owner, int handle);
    void wake();

    int epoll_handle_ = -1;
    int wake_handle_ = -1;
    // Guarded by the library lock.
    std::unordered_map<int, entry> registry_;
    std::vector<std::uint64_t> pending_;  // epoll keys of the sockets found ready
    std::uint32_t next_generation_ = 0;
    bool running_ = true;
};
