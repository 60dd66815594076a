/*
 * Tests udp_batch_sender and udp_batch_receiver between two plain loopback UDP sockets. The sender
 * takes a batch of outgoing_datagram (destination, bytes, may-merge flag) and reports how many it
 * handled and how many system calls it made; the receiver hands each datagram with its sender
 * address to a callback and returns how many it delivered, 0 once the socket is empty. The tests
 * check that datagrams arrive whole, in order and with their own sizes whether or not runs are
 * merged on sending or receiving, that merging cuts the number of calls, and that one refused
 * destination is skipped while the rest of the batch goes out.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "rpt/rudp_datagram.h"
#include "rpt/udp_batch_receiver.h"
#include "rpt/udp_batch_sender.h"

namespace {

using mirn::outgoing_datagram;
using mirn::udp_address;
using mirn::udp_batch_receiver;
using mirn::udp_batch_sender;

// A UDP socket bound to a free loopback port, closed at the end.
class loopback_socket {
public:
    // Both buffers are asked for 8 MiB so that a whole batch, such as 600 datagrams of 1100 bytes,
    // fits in the receiving socket before drain reads it; the kernel may cap the size, and the
    // setsockopt results are not checked.
    loopback_socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        EXPECT_GE(fd_, 0);
        const int buffer = 8 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back
        // into address_.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        address_ = {INADDR_LOOPBACK, ntohs(a.sin_port)};
    }
    ~loopback_socket() { ::close(fd_); }
    loopback_socket(const loopback_socket&) = delete;
    loopback_socket& operator=(const loopback_socket&) = delete;

    int fd() const { return fd_; }
    const udp_address& address() const { return address_; }

private:
    int fd_;
    udp_address address_;
};

// `count` datagrams of `size` bytes, each with its own bytes.
std::vector<std::string> datagrams_of(std::size_t count, std::size_t size, char first) {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < count; ++i) {
        std::string d(size, static_cast<char>(first + static_cast<char>(i % 50)));
        d[0] = static_cast<char>(i);
        all.push_back(std::move(d));
    }
    return all;
}

// Everything waiting on `receiver`'s socket, datagram by datagram. Loopback
// delivers during the send, so all that was sent waits already.
std::vector<std::string> drain(udp_batch_receiver& receiver, const udp_address& from) {
    std::vector<std::string> got;
    // Loops until receive delivers nothing; every datagram must come from the from socket's
    // address.
    while (receiver.receive([&](std::string_view bytes, const udp_address& sender) {
        EXPECT_EQ(sender, from);
        got.emplace_back(bytes);
    }) > 0) {
    }
    return got;
}

TEST(UdpBatch, DatagramsArriveWholeInOrderWithTheirOwnSizes) {
    struct batch_case {
        const char* what;
        std::vector<std::string> datagrams;
        bool merge;
        bool merged_receive;
    };
    // 70 of 1200 bytes, 3 of 700, 90 of 1100, "tiny" and 5 of 1200: 169 datagrams whose size
    // changes break them into runs of equal size.
    std::vector<std::string> mixed = datagrams_of(70, 1200, 'a');
    for (const std::string& d : datagrams_of(3, 700, 'k')) mixed.push_back(d);
    for (const std::string& d : datagrams_of(90, 1100, 'p')) mixed.push_back(d);
    mixed.push_back("tiny");
    for (const std::string& d : datagrams_of(5, 1200, 'x')) mixed.push_back(d);
    const std::vector<batch_case> cases = {
        {"runs merged, read one by one", mixed, true, false},
        {"runs merged, read merged", mixed, true, true},
        {"not merged, read merged", mixed, false, true},
        {"not merged, read one by one", mixed, false, false},
        {"a run shorter at its end", datagrams_of(64, 1000, 'c'), true, true},
    };
    for (const batch_case& c : cases) {
        loopback_socket from;
        loopback_socket to;
        udp_batch_sender sender;
        udp_batch_receiver receiver(to.fd(), c.merged_receive);
        std::vector<outgoing_datagram> batch;
        for (const std::string& d : c.datagrams) batch.push_back({to.address(), d, c.merge});
        ASSERT_EQ(sender.send(from.fd(), batch), batch.size()) << c.what;
        // Batching must take fewer system calls than datagrams, whether or not merging is asked
        // for.
        EXPECT_LT(sender.calls(), batch.size()) << c.what << ": one system call per datagram";
        const std::vector<std::string> got = drain(receiver, from.address());
        ASSERT_EQ(got.size(), c.datagrams.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], c.datagrams[i]) << c.what << ": datagram " << i;
        }
        // merging() can be false even when merged reading was asked for, so fewer receive calls
        // are only demanded while it is on.
        if (c.merged_receive && receiver.merging()) {
            EXPECT_LT(receiver.calls(), got.size()) << c.what;
        }
    }
}

TEST(UdpBatch, MergedRunsLeaveInFewerCallsThanSeparateDatagrams) {
    loopback_socket from;
    loopback_socket to;
    // One receiver, reading without merging, serves both rounds; drain empties it between them.
    udp_batch_receiver receiver(to.fd(), false);
    const std::vector<std::string> datagrams = datagrams_of(600, 1100, 'm');
    std::uint64_t calls[2] = {};
    for (const bool merge : {false, true}) {
        udp_batch_sender sender;
        std::vector<outgoing_datagram> batch;
        for (const std::string& d : datagrams) batch.push_back({to.address(), d, merge});
        ASSERT_EQ(sender.send(from.fd(), batch), batch.size());
        // Index 0 holds the call count of the separate round, index 1 that of the merged round.
        calls[merge ? 1 : 0] = sender.calls();
        EXPECT_EQ(drain(receiver, from.address()), datagrams) << (merge ? "merged" : "separate");
    }
    // Separate: a call per max_messages datagrams; merged: a call carries
    // runs of many datagrams each.
    EXPECT_EQ(calls[0], (datagrams.size() + udp_batch_sender::max_messages - 1) /
                            udp_batch_sender::max_messages);
    // Merged, all 600 datagrams go out in one call.
    EXPECT_EQ(calls[1], 1u);
}

TEST(UdpBatch, RefusedDatagramIsCountedAsLostAndTheRestGo) {
    loopback_socket from;
    loopback_socket to;
    udp_batch_receiver receiver(to.fd(), true);
    const udp_address nowhere{INADDR_LOOPBACK, 0};  // port 0 cannot be sent to
    const std::vector<std::string> datagrams = datagrams_of(3, 500, 'r');
    std::vector<outgoing_datagram> batch = {{to.address(), datagrams[0], true},
                                            {nowhere, datagrams[1], true},
                                            {to.address(), datagrams[2], true}};
    udp_batch_sender sender;
    // The refused datagram still counts as handled, so the result is 3; its failure is kept in
    // last_error.
    EXPECT_EQ(sender.send(from.fd(), batch), 3u);
    // rfind with start 0 returns 0 only when last_error begins with the given text.
    EXPECT_EQ(sender.last_error().rfind("sending to 127.0.0.1:0 failed: ", 0), 0u)
        << sender.last_error();
    EXPECT_EQ(drain(receiver, from.address()),
              (std::vector<std::string>{datagrams[0], datagrams[2]}));
}

}  // namespace
