// Attacks on the real qor-relay over raw sockets, each next to an honest
// session that must lose nothing: taking over a session's sides without its
// key, guessing and exhausting sessions, flooding control calls, taking
// every connection, pinning memory and forging log lines. Attackers connect
// from other loopback addresses (127.0.0.2 and up), the honest session from
// 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/md5.h"
#include "relay/control_calls.h"
#include "rpt/form_encoding.h"
#include "rpt/rpc_message.h"
#include "rpt/session_request.h"
#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using namespace std::chrono_literals;
using relay_test::raw_mux;
using relay_test::raw_session;
using relay_test::relay_process;
using socket_test::eventually;
namespace codes = relay::call_error;

constexpr const char* attacker = "127.0.0.2";

mirn::packet arguments(const std::vector<std::string>& values) {
    mirn::packet packet;
    for (const auto& value : values) mirn::push(packet, value);
    return packet;
}

// Sends call `number` and returns its status; the error code for status 1.
struct call_outcome {
    int status = 0;
    int code = 0;
};
call_outcome try_call(raw_mux& connection, int number, const std::vector<std::string>& values) {
    connection.send_call(number, arguments(values));
    call_outcome outcome;
    mirn::packet rest = connection.read_answer(outcome.status);
    if (outcome.status == 1) outcome.code = mirn::pop<int>(rest);
    return outcome;
}

// The status line of the relay's answer to a session handshake.
std::string handshake_answer(raw_mux& connection, const std::string& request) {
    connection.send_frame(1, request);
    const std::string answer = connection.read_frame().payload;
    return answer.substr(0, answer.find('\r'));
}

// Bytes still go both ways through the honest session's pipe.
void expect_pipe_works(raw_session& honest, const std::string& tag) {
    honest.desk->send_frame(1, "to the client " + tag);
    EXPECT_EQ(honest.client->read_frame().payload, "to the client " + tag);
    honest.client->send_frame(1, "to the desk " + tag);
    EXPECT_EQ(honest.desk->read_frame().payload, "to the desk " + tag);
}

struct created {
    int number = 0;
    int second = 0;
    std::string id;
    std::string key;
};
created create_session(raw_mux& desk) {
    mirn::packet results = desk.call(11, {});
    created made;
    mirn::pop<std::string>(results);
    made.number = mirn::pop<std::uint16_t>(results);
    made.second = mirn::pop<std::uint16_t>(results);
    made.id = mirn::pop<std::string>(results);
    made.key = mirn::pop<std::string>(results);
    return made;
}

void log_in(raw_mux& desk, const std::string& user, const std::string& password) {
    mirn::packet challenge_answer = desk.call(8, {});
    const auto challenge = mirn::pop<std::string>(challenge_answer);
    desk.call(9, arguments({user, xstd::md5_digest(password + challenge)}));
}

TEST(RelayHostile, TheDeskSideIsNeverTakenWithoutTheKey) {
    relay_process relay;
    raw_session honest = relay_test::set_up_raw_session(relay.port());
    raw_mux thief(relay.port(), attacker);
    // Without accounts a rejoin only names the session; it proves nothing.
    EXPECT_EQ(try_call(thief, 21, {honest.id}).status, 2);
    EXPECT_EQ(handshake_answer(thief, mirn::session_request(honest.number, "", "", false)),
              "HTTP/1.0 403 The desk's stream needs the session key");
    raw_mux second_thief(relay.port(), attacker);
    EXPECT_EQ(try_call(second_thief, 21, {honest.id}).status, 2);
    EXPECT_EQ(handshake_answer(second_thief, mirn::session_request(-1, honest.id, "guess", false)),
              "HTTP/1.0 404 No such session");
    // Nor can it end the session it only named.
    raw_mux ender(relay.port(), attacker);
    EXPECT_EQ(try_call(ender, 21, {honest.id}).status, 2);
    const call_outcome end = try_call(ender, 22, {});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.code, codes::not_allowed);
    expect_pipe_works(honest, "after the attempts");
    EXPECT_TRUE(eventually(
        [&] { return relay.logged("end refused to 127.0.0.2, which did not prove the key"); }));
}

TEST(RelayHostile, ARejoinBelongsToTheAccountThatCreatedTheSession) {
    relay_process relay("accounts = anna:first secret, ben:second secret\n");
    raw_mux anna(relay.port());
    log_in(anna, "anna", "first secret");
    const created session = create_session(anna);
    raw_mux ben(relay.port(), attacker);
    log_in(ben, "ben", "second secret");
    const call_outcome stolen = try_call(ben, 21, {session.id});
    EXPECT_EQ(stolen.status, 1);
    EXPECT_EQ(stolen.code, codes::no_such_session);
    // Anna herself rejoins from a new connection and takes her side with the key.
    raw_mux anna_again(relay.port());
    log_in(anna_again, "anna", "first secret");
    EXPECT_EQ(try_call(anna_again, 21, {session.id}).status, 2);
    EXPECT_EQ(handshake_answer(anna_again, mirn::session_request(-1, session.id, session.key, false)),
              "HTTP/1.0 200 OK");
}

TEST(RelayHostile, SessionValuesTellNothingAboutOtherSessions) {
    relay_process relay;
    std::vector<created> sessions;
    std::vector<std::unique_ptr<raw_mux>> desks;
    for (int i = 0; i < 40; ++i) {
        if (i % 8 == 0) desks.push_back(std::make_unique<raw_mux>(relay.port()));
        sessions.push_back(create_session(*desks.back()));
    }
    std::set<std::string> keys;
    int neighbours = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const created& s = sessions[i];
        EXPECT_EQ(s.id, std::to_string(s.number) + ":" + std::to_string(s.second));
        EXPECT_EQ(s.key.size(), 32u);
        keys.insert(s.key);
        if (i > 0) {
            const created& before = sessions[i - 1];
            if ((before.number + 1) % 65536 == s.number || before.second + 1 == s.second) {
                ++neighbours;
            }
        }
    }
    EXPECT_EQ(keys.size(), sessions.size());
    // Random values are neighbours with a chance of about 1 in 30,000 each.
    EXPECT_LE(neighbours, 1) << "session numbers or ids are handed out in sequence";
}

TEST(RelayHostile, AJoinedClientIsNotPushedOutByTheSessionCode) {
    relay_process relay;
    raw_session honest = relay_test::set_up_raw_session(relay.port());
    raw_mux intruder(relay.port(), attacker);
    EXPECT_EQ(try_call(intruder, 30, {std::to_string(honest.number), "", ""}).status, 2);
    EXPECT_EQ(handshake_answer(intruder, mirn::session_request(honest.number, "", "", false)),
              "HTTP/1.0 409 The session's client has joined");
    expect_pipe_works(honest, "after the intruder");
    // The client itself comes back with the id and key.
    raw_mux client_again(relay.port());
    EXPECT_EQ(try_call(client_again, 30, {"", honest.id, honest.key}).status, 2);
    EXPECT_EQ(handshake_answer(client_again, mirn::session_request(-1, honest.id, honest.key, false)),
              "HTTP/1.0 200 OK");
}

TEST(RelayHostile, SessionsAreLimitedPerConnectionAndAddressAndUnjoinedOnesExpire) {
    relay_process relay(
        "max_sessions_per_connection = 3\nmax_sessions_per_address = 5\n"
        "unjoined_session_lifetime = 1\n");
    raw_session honest = relay_test::set_up_raw_session(relay.port());
    raw_mux first(relay.port(), attacker);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(try_call(first, 11, {}).status, 3);
    EXPECT_EQ(try_call(first, 11, {}).code, codes::no_free_session);
    raw_mux second(relay.port(), attacker);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(try_call(second, 11, {}).status, 3);
    EXPECT_EQ(try_call(second, 11, {}).code, codes::no_free_session);
    EXPECT_TRUE(eventually([&] { return relay.logged("this address holds too many sessions"); }));
    // Honest desks elsewhere still get sessions.
    raw_mux other_desk(relay.port());
    EXPECT_EQ(try_call(other_desk, 11, {}).status, 3);
    // Nobody joins the attacker's sessions: they expire and free the address's
    // quota; the joined honest session lives on.
    EXPECT_TRUE(eventually([&] {
        raw_mux again(relay.port(), attacker);
        return try_call(again, 11, {}).status == 3;
    }));
    expect_pipe_works(honest, "after the expiry");
}

TEST(RelayHostile, AFloodOfControlCallsIsThrottledNotAnswered) {
    relay_process relay("max_calls_per_second = 10\n");
    raw_session honest = relay_test::set_up_raw_session(relay.port());
    raw_mux flooder(relay.port(), attacker);
    constexpr int flood = 300;
    std::string calls;
    for (int i = 0; i < flood; ++i) {
        mirn::packet call;
        mirn::push(call, 8);
        calls += relay_test::rpc_frame(mirn::rpc_message::call(i + 1, call));
    }
    flooder.send_all(calls);
    flooder.set_receive_timeout(2);
    const auto read_answers = [&](int wanted) {
        int got = 0;
        try {
            for (; got < wanted; ++got) flooder.read_frame();
        } catch (const std::exception&) {
            // Nothing more within the time-out: the connection waits for its budget.
        }
        return got;
    };
    int answered = read_answers(flood);
    // One more call, surely in a read of its own now.
    flooder.send_call(8, {});
    answered += read_answers(1);
    EXPECT_LT(answered, flood + 1) << "every call of the flood was answered at once";
    EXPECT_GE(answered, 20) << "the first calls of a connection are answered at once";
    expect_pipe_works(honest, "during the flood");
}

TEST(RelayHostile, ConnectionsAreCappedPerAddressAndInAll) {
    relay_process relay("max_connections_per_address = 4\nmax_connections = 7\n");
    raw_session honest = relay_test::set_up_raw_session(relay.port());
    std::vector<std::unique_ptr<raw_mux>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<raw_mux>(relay.port(), attacker));
    relay_test::raw_connection refused(relay.port(), attacker);
    EXPECT_TRUE(refused.closed_by_peer());
    // 2 honest + 4 attacking + 1 more makes 7: the 8th is refused, from anywhere.
    raw_mux seventh(relay.port(), "127.0.0.3");
    relay_test::raw_connection eighth(relay.port(), "127.0.0.4");
    EXPECT_TRUE(eighth.closed_by_peer());
    EXPECT_TRUE(eventually(
        [&] { return relay.logged("this address holds as many connections as it may"); }));
    EXPECT_TRUE(
        eventually([&] { return relay.logged("the relay holds as many connections as it may"); }));
    expect_pipe_works(honest, "with every connection taken");
    // A freed place can be taken again.
    held.pop_back();
    EXPECT_TRUE(eventually([&] {
        try {
            raw_mux newcomer(relay.port(), "127.0.0.4");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }));
}

// The relay started by `start` with AddressSanitizer's quarantine of freed
// memory made small (where it runs under it), so that the memory the relay
// resides in is the memory it holds.
template <class Start>
auto with_small_quarantine(Start start) {
    const char* outer = std::getenv("ASAN_OPTIONS");
    const std::string saved = outer ? outer : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "quarantine_size_mb=1").c_str(), 1);
    auto started = start();
    if (outer) {
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    return started;
}

TEST(RelayHostile, ConnectionsThatDoNotReadTheirAnswersPinLittleMemory) {
    // A budget that does not hold the flood up: the output bound must.
    const auto relay = with_small_quarantine(
        [] { return std::make_unique<relay_process>("max_calls_per_second = 1000000\n"); });
    raw_session honest = relay_test::set_up_raw_session(relay->port());
    const std::size_t before = relay_test::resident_bytes(relay->pid());
    std::string calls;
    for (int i = 0; i < 2000; ++i) {
        mirn::packet call;
        mirn::push(call, 8);  // its answer is longer than the call
        calls += relay_test::rpc_frame(mirn::rpc_message::call(i + 1, call));
    }
    constexpr int connections = 8;
    // Less than would make the answers pass the 16 MiB that closes a joined
    // pipe's connection: without the unjoined bound all of them would stay.
    constexpr std::size_t per_connection = std::size_t{8} << 20;
    std::vector<std::unique_ptr<raw_mux>> readers_never;
    for (int i = 0; i < connections; ++i) {
        readers_never.push_back(std::make_unique<raw_mux>(relay->port(), attacker));
        const int fd = readers_never.back()->fd();
        const timeval give_up{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &give_up, sizeof give_up);
        // A small window, so that the kernel does not take the answers instead.
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    std::vector<std::thread> senders;
    for (auto& connection : readers_never) {
        senders.emplace_back([&calls, fd = connection->fd()] {
            std::size_t sent = 0;
            while (sent < per_connection) {
                const ssize_t n = send(fd, calls.data(), calls.size(), MSG_NOSIGNAL);
                if (n <= 0) return;  // the relay stopped reading
                sent += static_cast<std::size_t>(n);
            }
        });
    }
    for (auto& sender : senders) sender.join();
    // The relay may still be taking what the kernel holds for it: its most.
    std::size_t after = 0;
    for (int i = 0; i < 30; ++i, std::this_thread::sleep_for(100ms)) {
        after = std::max(after, relay_test::resident_bytes(relay->pid()));
    }
    // Each such connection holds at most its output bound and a partial call;
    // without the bound each would hold up to its 16 MiB of answers.
    const std::size_t bound = connections * (std::size_t{2} << 20) + (std::size_t{16} << 20);
    EXPECT_LT(after, before + bound) << "before " << before << ", after " << after;
    expect_pipe_works(honest, "next to the hoarders");
}

TEST(RelayHostile, PeerTextCannotForgeLogLinesOrFloodTheLog) {
    relay_process relay;
    raw_session honest = relay_test::set_up_raw_session(relay.port());
    raw_mux forger(relay.port(), attacker);
    const std::string forged = "Sun Dec 13 00:00:00 2026 relay: session 1:1 ended by 10.9.8.7";
    try_call(forger, 13, {"harmless\n" + forged + "\x1b[2J"});
    try_call(forger, 18, {"x\r" + forged});
    EXPECT_TRUE(eventually([&] { return relay.logged("call 18"); }));
    const std::size_t log_before = relay.log_text().size();
    for (int i = 0; i < 40; ++i) try_call(forger, 13, {std::string(60'000, 'A')});
    expect_pipe_works(honest, "after the forger");
    const std::string log = relay.log_text();
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "a terminal escape reached the log";
    EXPECT_EQ(log.find("\n" + forged), std::string::npos) << "a forged line reached the log";
    EXPECT_NE(log.find("harmless\\nSun Dec 13"), std::string::npos);
    EXPECT_LT(log.size() - log_before, std::size_t{64} << 10)
        << "40 calls of 60 KB grew the log by " << log.size() - log_before << " bytes";
}

TEST(RelayHostile, GuessesFromManyAddressesAreLimitedToo) {
    relay_process relay("max_failed_joins = 100\nmax_failed_joins_total = 5\n");
    raw_mux desk(relay.port());
    const created session = create_session(desk);
    const std::string wrong = std::to_string((session.number + 1) % 65536);
    for (int i = 0; i < 5; ++i) {
        raw_mux guesser(relay.port(), ("127.0.0." + std::to_string(10 + i)).c_str());
        EXPECT_EQ(try_call(guesser, 30, {wrong, "", ""}).code, codes::no_such_session);
    }
    raw_mux late(relay.port(), "127.0.0.20");
    EXPECT_EQ(try_call(late, 30, {std::to_string(session.number), "", ""}).code,
              codes::too_many_failures);
    // Id and key cannot be guessed: they still join.
    EXPECT_EQ(try_call(late, 30, {"", session.id, session.key}).status, 2);
}

TEST(RelayHostile, HandshakeHeadsOfAnyCorrectEncoderAreUnderstood) {
    relay_process relay;
    raw_mux desk(relay.port());
    const created session = create_session(desk);
    // Header names in other letter cases, every byte escaped in upper-case hex.
    std::string id_text, digest_text;
    const auto escape_all = [](const std::string& bytes, std::string& out) {
        static constexpr char digits[] = "0123456789ABCDEF";
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    };
    escape_all(session.id, id_text);
    escape_all(mirn::session_key_digest(session.key), digest_text);
    EXPECT_EQ(handshake_answer(desk, "QORL / HTTP/1.0\r\nid: " + id_text + "\r\nKEY: " +
                                         digest_text + "\r\nqor-compliant: yes\r\n\r\n"),
              "HTTP/1.0 200 OK");
}

}  // namespace
