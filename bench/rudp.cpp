// Reliable UDP against TCP on one path with real packet loss: two network
// namespaces joined by a veth pair (MTU 1500), each dropping a share of what
// arrives with an nftables rule on its input hook. For 0, 2 and 10 % loss,
// bulk bytes go from one namespace to the other for a fixed time over a TCP
// connection and over an rptRUDP connection (its receiving end in a child
// process), in interleaved rounds of the same run; the figures are medians. Needs root (ip netns); without a namespace it says so and
// prints no figures.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/library_lock.h"
#include "core/object.h"
#include "paired_rounds.h"
#include "peer_process.h"
#include "rpt/network.h"
#include "rpt/rpt_rudp.h"
#include "rpt/udp_handler.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Long enough for many round trips of the slowest run and for the
// congestion windows to settle; short enough for all the rounds.
constexpr auto run_time = std::chrono::seconds(3);
// Interleaved rounds per loss level; the figures are medians (one round on
// the shared machine moves a lot).
constexpr int rounds = 3;
constexpr std::uint16_t port = 47615;
constexpr std::uint32_t sender_address = 0x0ACB0001;    // 10.203.0.1
constexpr std::uint32_t receiver_address = 0x0ACB0002;  // 10.203.0.2
constexpr std::size_t chunk = 64 * 1024;

bool run_command(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Two namespaces joined by a veth pair; removed again at the end.
class namespace_pair {
public:
    namespace_pair()
        : sender_("qor_rudp_s" + std::to_string(::getpid())),
          receiver_("qor_rudp_r" + std::to_string(::getpid())) {
        const std::string veth_s = "qrs" + std::to_string(::getpid());
        const std::string veth_r = "qrr" + std::to_string(::getpid());
        const std::vector<std::string> steps = {
            "ip netns add " + sender_,
            "ip netns add " + receiver_,
            "ip link add " + veth_s + " type veth peer name " + veth_r,
            "ip link set " + veth_s + " netns " + sender_,
            "ip link set " + veth_r + " netns " + receiver_,
            "ip -n " + sender_ + " addr add 10.203.0.1/24 dev " + veth_s,
            "ip -n " + receiver_ + " addr add 10.203.0.2/24 dev " + veth_r,
            "ip -n " + sender_ + " link set " + veth_s + " mtu 1500 up",
            "ip -n " + receiver_ + " link set " + veth_r + " mtu 1500 up",
            "ip -n " + sender_ + " link set lo up",
            "ip -n " + receiver_ + " link set lo up",
        };
        for (const std::string& step : steps) {
            if (!run_command(step)) {
                remove();
                throw std::runtime_error("cannot create the network namespaces (" + step + ")");
            }
        }
    }
    ~namespace_pair() { remove(); }
    namespace_pair(const namespace_pair&) = delete;
    namespace_pair& operator=(const namespace_pair&) = delete;

    // Both namespaces drop `percent` % of what arrives.
    void set_loss(int percent) {
        for (const std::string& ns : {sender_, receiver_}) {
            run_command("ip netns exec " + ns + " nft delete table inet qor_loss");
            const std::string rule = "ip netns exec " + ns +
                                     " nft add table inet qor_loss \\; add chain inet qor_loss input "
                                     "'{ type filter hook input priority 0; policy accept; }' \\; "
                                     "add rule inet qor_loss input numgen random mod 100 '<' " +
                                     std::to_string(percent) + " drop";
            if (!run_command(rule)) throw std::runtime_error("cannot set the loss rule in " + ns);
        }
    }

    // Runs `work` on a thread inside the namespace, whose sockets belong to it.
    std::thread in_sender(std::function<void()> work) const { return in(sender_, std::move(work)); }
    std::thread in_receiver(std::function<void()> work) const {
        return in(receiver_, std::move(work));
    }

private:
    static std::thread in(const std::string& ns, std::function<void()> work) {
        return std::thread([ns, work = std::move(work)] {
            const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                std::fprintf(stderr, "cannot enter the namespace %s\n", ns.c_str());
                std::abort();
            }
            ::close(fd);
            work();
        });
    }
    void remove() {
        run_command("ip netns del " + sender_);
        run_command("ip netns del " + receiver_);
    }

    const std::string sender_;
    const std::string receiver_;
};

// Bytes per second over TCP for run_time.
double tcp_rate(const namespace_pair& path) {
    std::atomic<std::size_t> received{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> listening{false};
    std::thread receiver = path.in_receiver([&] {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in address = mirn::ipv4_address(receiver_address, port);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0) {
            std::perror("tcp listen");
            std::abort();
        }
        listening = true;
        const int connection = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(chunk);
        for (;;) {
            const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
            if (got <= 0) break;
            received += static_cast<std::size_t>(got);
        }
        ::close(connection);
        ::close(listener);
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double seconds = 0;
    std::size_t counted = 0;
    std::thread sender = path.in_sender([&] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = mirn::ipv4_address(receiver_address, port);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            std::perror("tcp connect");
            std::abort();
        }
        timeval limit{0, 200'000};  // a blocked send wakes to see the time
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const std::string bytes(chunk, 'x');
        const auto start = clock_type::now();
        while (clock_type::now() - start < run_time) {
            (void)::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        counted = received;
        seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        stop = true;
        ::shutdown(s, SHUT_RDWR);
        ::close(s);
    });
    sender.join();
    receiver.join();
    return static_cast<double>(counted) / seconds;
}

// The receiving end of reliable UDP: counts the payload bytes of every peer.
class counting_server : private mirn::datagram_out,
                        private mirn::rudp_sink,
                        private mirn::udp_receiver {
public:
    counting_server()
        : handler_(new mirn::udp_handler(mirn::socket_poller())),
          engine_(static_cast<mirn::datagram_out&>(*this), static_cast<mirn::rudp_sink&>(*this),
                  {}, [this] { return ++next_id_; }) {
        handler_->open(port, this);
    }
    ~counting_server() override { handler_->close(); }
    std::size_t received() const { return received_; }

private:
    void send_datagram(const mirn::udp_address& to, const std::string& datagram) override {
        handler_->sendto(to, datagram);
    }
    void send_datagrams(const mirn::udp_address& to,
                        const std::vector<std::string>& datagrams, bool merge) override {
        handler_->send_all(to, datagrams, merge);
    }
    void peer_added(std::uint64_t, const mirn::udp_address&) override {}
    void attempt_ended(std::uint64_t, std::optional<std::uint64_t>) override {}
    void peer_removed(std::uint64_t, const std::string&) override {}
    bool peer_received(std::uint64_t, std::string& payload) override {
        received_ += payload.size();
        return true;
    }
    void peer_ready(std::uint64_t) override {}
    void datagram_arrived(std::string_view bytes, const mirn::udp_address& from) override {
        engine_.receive(bytes, from, mirn::rudp_now_us());
    }
    void batch_done() override { engine_.flush_acks(mirn::rudp_now_us()); }

    const mirn::object<mirn::udp_handler> handler_;
    mirn::rudp engine_;
    std::uint64_t next_id_ = 0;
    std::atomic<std::size_t> received_{0};
};

// Wakes the feeding thread when the transport has sent what it was given.
class ready_sink : public rptTransportSink {
public:
    void received(const std::string&) override {}
    void broken() override { broken_ = true; }
    void ready() override { ready_ = true; }
    bool take_ready() { return ready_.exchange(false); }
    bool is_broken() const { return broken_; }

private:
    std::atomic<bool> ready_{true};
    std::atomic<bool> broken_{false};
};

// The receiving end of reliable UDP in a child process of its own (with
// its own poller and library lock, as the relay has), forked before the
// library starts. Each byte written to `commands` asks for the count of
// bytes received so far, answered on `answers`; the end of `commands` ends it.
class receiver_process {
public:
    explicit receiver_process(const namespace_pair& path) {
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipes");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(to_child[1]);
            ::close(from_child[0]);
            serve(path, to_child[0], from_child[1]);
            ::_exit(0);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        commands_ = to_child[1];
        answers_ = from_child[0];
        (void)received();  // the server stands once it answers
    }
    ~receiver_process() {
        ::close(commands_);
        ::close(answers_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::size_t received() {
        const char ask = 'q';
        std::size_t count = 0;
        if (::write(commands_, &ask, 1) != 1 || ::read(answers_, &count, sizeof count) != sizeof count) {
            throw std::runtime_error("the receiver process does not answer");
        }
        return count;
    }

private:
    static void serve(const namespace_pair& path, int commands, int answers) {
        path.in_receiver([&] {
            bench::start_library();
            std::unique_ptr<counting_server> server = std::make_unique<counting_server>();
            char ask = 0;
            while (::read(commands, &ask, 1) == 1) {
                std::size_t count = 0;
                {
                    mirn::library_guard guard;
                    count = server->received();
                }
                (void)!::write(answers, &count, sizeof count);
            }
            mirn::library_guard guard;
            server.reset();
        }).join();
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
};

// Bytes per second over reliable UDP for run_time.
double rudp_rate(const namespace_pair& path, receiver_process& receiver) {
    double seconds = 0;
    std::size_t counted = 0;
    path.in_sender([&] {
        mirn::object<ready_sink> sink(new ready_sink);
        mirn::object<rptRUDP> transport(new rptRUDP(sink));
        transport->connect(10, {receiver_address, port});
        const std::string bytes(chunk * 4, 'x');
        const std::size_t before = receiver.received();
        const auto start = clock_type::now();
        while (clock_type::now() - start < run_time && !sink->is_broken()) {
            if (sink->take_ready()) {
                transport->send(bytes);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        counted = receiver.received() - before;
        seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        transport->close();
    }).join();
    return static_cast<double>(counted) / seconds;
}

}  // namespace

int main() {
    if (::geteuid() != 0) {
        std::printf("rudp benchmark: needs root to create network namespaces; no figures\n");
        return 0;
    }
    std::unique_ptr<namespace_pair> path;
    try {
        path = std::make_unique<namespace_pair>();
    } catch (const std::exception& e) {
        std::printf("rudp benchmark: %s; no figures\n", e.what());
        return 0;
    }
    // Forked before this process starts the library.
    auto receiver = std::make_unique<receiver_process>(*path);
    bench::start_library();
    struct figures {
        int loss;
        double tcp;
        double rudp;
        double ratio;
    };
    std::vector<figures> all;
    for (const int loss : {0, 2, 10}) {
        path->set_loss(loss);
        // Seconds per byte, so that the paired ratio is our rate over TCP's.
        const bench::paired_result result = bench::run_paired_rounds(
            rounds, [&] { return 1 / tcp_rate(*path); },
            [&] { return 1 / rudp_rate(*path, *receiver); });
        all.push_back({loss, 1 / result.baseline_seconds, 1 / result.ours_seconds, result.ratio});
    }
    receiver.reset();
    path.reset();
    const double mib = 1 << 20;
    for (const figures& f : all) {
        std::printf("tcp_MiB_per_s_loss%d: %.2f\n", f.loss, f.tcp / mib);
        std::printf("rudp_MiB_per_s_loss%d: %.2f\n", f.loss, f.rudp / mib);
    }
    for (const figures& f : all) {
        std::printf("rudp_vs_tcp_ratio_loss%d: %.2f\n", f.loss, f.ratio);
    }
    return 0;
}
