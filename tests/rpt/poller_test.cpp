#include "rpt/poller.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "socket_test_support.h"

namespace {

using namespace socket_test;

constexpr int mode_unwatched = 9;

// A connected pair of local stream sockets, closed at the end.
class socket_pair {
public:
    socket_pair() {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) {
            throw std::runtime_error("socketpair failed");
        }
    }
    ~socket_pair() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    socket_pair(const socket_pair&) = delete;
    socket_pair& operator=(const socket_pair&) = delete;

    int watched() const { return ends_[0]; }
    // Makes the watched end readable.
    void poke() const { ASSERT_EQ(::write(ends_[1], "!", 1), 1); }

private:
    int ends_[2];
};

// Counts its events. Each event drains the socket and switches it to
// `next_mode`, so a level-triggered socket does not fire again by itself.
class counting_owner : public rptModuleSink {
public:
    counting_owner(rptModule& poller, int next_mode = mode_unwatched,
                   std::function<void(int)> also = {})
        : poller_(poller), next_mode_(next_mode), also_(std::move(also)) {}

    void event(int handle) override {
        char buffer[256];
        while (recv(handle, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        poller_.change(handle, next_mode_);
        // Counted when the whole event is over, also when `also_` throws.
        struct count_on_exit {
            std::atomic<int>& count;
            ~count_on_exit() { count.fetch_add(1); }
        } counted{count_};
        if (also_) also_(handle);
    }
    int count() const { return count_.load(); }

private:
    rptModule& poller_;
    const int next_mode_;
    std::function<void(int)> also_;
    std::atomic<int> count_{0};
};

// A private poller; what a test leaves registered is removed before the
// poller is destroyed, since its destructor waits for the last removal.
class poller_test : public ::testing::Test {
protected:
    poller_test() { poller.detach(); }
    ~poller_test() override {
        for (const auto& pair : pairs) {
            if (poller.registered(pair->watched())) poller.remove(pair->watched());
        }
    }

    const socket_pair& new_pair() { return *pairs.emplace_back(std::make_unique<socket_pair>()); }
    mirn::object<counting_owner> new_owner(int next_mode = mode_unwatched,
                                           std::function<void(int)> also = {}) {
        return mirn::object<counting_owner>(new counting_owner(poller, next_mode, std::move(also)));
    }
    // Gives a wrong event the chance to arrive.
    static void settle() { std::this_thread::sleep_for(200ms); }

    rptModule poller;
    std::vector<std::unique_ptr<socket_pair>> pairs;
};

TEST_F(poller_test, the_mode_decides_what_is_watched) {
    struct mode_case {
        int mode;
        bool readable;
        bool event_expected;
    };
    // A fresh pair is writable at once and readable only when poked.
    const mode_case cases[] = {
        {0, false, false}, {0, true, true}, {1, true, true},  {2, false, true},
        {3, false, true},  {3, true, true}, {7, true, false}, {-1, true, false},
    };
    for (const mode_case& c : cases) {
        const socket_pair& pair = new_pair();
        if (c.readable) pair.poke();
        auto owner = new_owner();
        poller.add(pair.watched(), owner, c.mode);
        if (c.event_expected) {
            EXPECT_TRUE(eventually([&] { return owner->count() == 1; })) << "mode " << c.mode;
        } else {
            settle();
            EXPECT_EQ(owner->count(), 0) << "mode " << c.mode << " readable " << c.readable;
        }
        poller.remove(pair.watched());
    }
}

TEST_F(poller_test, misuse_gives_20005_and_changes_nothing) {
    const socket_pair& pair = new_pair();
    auto first = new_owner();
    auto second = new_owner();
    poller.add(pair.watched(), first, 0);

    struct misuse_case {
        const char* function;
        std::function<void()> call;
    };
    const int unknown = pair.watched() + 1000;
    const misuse_case cases[] = {
        {"rptModule::add", [&] { poller.add(pair.watched(), second, 0); }},
        {"rptModule::change", [&] { poller.change(unknown, 3); }},
        {"rptModule::remove", [&] { poller.remove(unknown); }},
        {"rptModule::mode", [&] { poller.mode(unknown); }},
    };
    for (const misuse_case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.function << ": no error";
        } catch (const mirn::exception& e) {
            EXPECT_EQ(e.code(), 20005) << e.full_text();
            EXPECT_EQ(e.where(), c.function);
        }
    }
    EXPECT_EQ(poller.size(), 1u);
    EXPECT_EQ(poller.mode(pair.watched()), 0);
    pair.poke();
    EXPECT_TRUE(eventually([&] { return first->count() == 1; }));
    settle();
    EXPECT_EQ(second->count(), 0);
}

TEST_F(poller_test, an_unusable_handle_is_refused_by_the_system) {
    try {
        poller.add(-5, new_owner(), 0);
        FAIL() << "a negative handle was registered";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 22021);
        EXPECT_EQ(e.description(), "polling system function epoll_ctl failed with error code 9");
    }
    EXPECT_FALSE(poller.registered(-5));
}

TEST_F(poller_test, remove_stops_events_and_lets_the_owner_go) {
    const socket_pair& pair = new_pair();
    std::weak_ptr<int> owner_alive;
    {
        // The owner's life is tracked through a shared token it holds.
        struct token_owner : counting_owner {
            token_owner(rptModule& p, std::shared_ptr<int> t) : counting_owner(p), token(std::move(t)) {}
            std::shared_ptr<int> token;
        };
        auto token = std::make_shared<int>(0);
        owner_alive = token;
        poller.add(pair.watched(), mirn::object<rptModuleSink>(new token_owner(poller, token)), 0);
    }
    EXPECT_FALSE(owner_alive.expired());
    poller.remove(pair.watched());
    EXPECT_TRUE(owner_alive.expired());
    EXPECT_FALSE(poller.registered(pair.watched()));
    pair.poke();
    settle();
}

TEST_F(poller_test, a_plain_pointer_owner_is_called) {
    const socket_pair& pair = new_pair();
    counting_owner owner(poller);
    poller.add(pair.watched(), &owner, 0);
    pair.poke();
    EXPECT_TRUE(eventually([&] { return owner.count() == 1; }));
    poller.remove(pair.watched());
}

TEST_F(poller_test, thousands_of_sockets_are_watched_at_once) {
    constexpr int sockets = 2000;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < sockets + 200) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, sockets + 500);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < sockets + 200) GTEST_SKIP() << "descriptor limit " << limit.rlim_max;

    auto owner = new_owner();
    for (int i = 0; i < sockets / 2; ++i) {
        const socket_pair& pair = new_pair();
        poller.add(pair.watched(), owner, 0);
    }
    EXPECT_EQ(poller.size(), static_cast<std::size_t>(sockets / 2));
    for (const auto& pair : pairs) pair->poke();
    EXPECT_TRUE(eventually([&] { return owner->count() == sockets / 2; })) << owner->count();
}

TEST_F(poller_test, a_mode_change_reaches_a_waiting_poller_at_once) {
    // Each round switches an idle, writable socket to "output pending" while
    // the poller waits; the event must not wait for the poller's time-out.
    constexpr int rounds = 20;
    const socket_pair& pair = new_pair();
    auto owner = new_owner(0);
    poller.add(pair.watched(), owner, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 1; round <= rounds; ++round) {
        poller.change(pair.watched(), 3);
        ASSERT_TRUE(eventually([&] { return owner->count() == round; }));
        std::this_thread::sleep_for(1ms);  // the poller is back in its wait
    }
    // Waiting for the time-out would take some 50 ms a round.
    EXPECT_LT(std::chrono::steady_clock::now() - start, rounds * 50ms);
}

TEST_F(poller_test, an_owner_that_throws_does_not_stop_the_poller) {
    const socket_pair& failing = new_pair();
    const socket_pair& healthy = new_pair();
    auto thrower = new_owner(mode_unwatched, [](int) { throw std::runtime_error("owner failed"); });
    auto counter = new_owner(0);
    poller.add(failing.watched(), thrower, 0);
    poller.add(healthy.watched(), counter, 0);
    failing.poke();
    ASSERT_TRUE(eventually([&] { return thrower->count() == 1; }));
    healthy.poke();
    EXPECT_TRUE(eventually([&] { return counter->count() == 1; }));
    healthy.poke();
    EXPECT_TRUE(eventually([&] { return counter->count() == 2; }));
}

TEST_F(poller_test, a_socket_removed_during_a_pass_gets_no_stale_event) {
    // The first owner removes the second socket, closes it and registers a
    // new one that the system may give the same number: the new owner must
    // not get the old socket's event.
    auto victim = std::make_unique<socket_pair>();
    const socket_pair& remover_pair = new_pair();
    auto victim_owner = new_owner();
    auto newcomer_owner = new_owner();
    auto remover = new_owner(mode_unwatched, [&](int) {
        if (!victim) return;
        if (poller.registered(victim->watched())) poller.remove(victim->watched());
        victim.reset();
        const socket_pair& newcomer = new_pair();
        poller.add(newcomer.watched(), newcomer_owner, 0);
    });
    poller.add(remover_pair.watched(), remover, 0);
    poller.add(victim->watched(), victim_owner, 0);
    // The victim is poked first: once the remover is poked, the poller thread
    // may destroy the victim at any moment.
    victim->poke();
    remover_pair.poke();
    ASSERT_TRUE(eventually([&] { return remover->count() == 1; }));
    settle();
    EXPECT_LE(victim_owner->count(), 1);
    EXPECT_EQ(newcomer_owner->count(), 0);
}

TEST(poller, destruction_waits_for_the_last_socket) {
    auto* poller = new rptModule;
    poller->detach();
    socket_pair pair;
    counting_owner owner(*poller);
    poller->add(pair.watched(), &owner, 0);
    std::atomic<bool> removing{false};
    std::thread remover([&] {
        std::this_thread::sleep_for(100ms);
        removing = true;
        poller->remove(pair.watched());
    });
    delete poller;  // returns only after the removal
    EXPECT_TRUE(removing.load());
    remover.join();
}

}  // namespace
