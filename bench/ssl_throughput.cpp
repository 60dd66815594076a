// Bulk bytes through two rptSSL ends over rptSockets on loopback next to the
// same bytes through two plain OpenSSL connections on blocking loopback
// sockets, made from the same contexts (so the same protocol and cipher), in
// the same run. Then full rptSSL handshakes per second over loopback. The
// server ends run in a child process (bench/peer_process.h); the rptSSL
// sender keeps at most `in_flight` bytes unacknowledged by the receiver, which
// acknowledges every `acknowledge_every` bytes on the same session.
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/paired_rounds.h"
#include "bench/mux_bench_support.h"
#include "bench/peer_process.h"
#include "core/object.h"
#include "rpt/network.h"
#include "rpt/rpt_socket.h"
#include "rpt/socket.h"
#include "tests/transports/ssl_test_files.h"
#include "transports/rpt_ssl.h"
#include "transports/ssl_ctx.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::size_t total_bytes = std::size_t{256} << 20;
constexpr std::size_t send_chunk = 64 * 1024;
constexpr std::size_t in_flight = std::size_t{4} << 20;  // sent but not yet acknowledged
constexpr int rounds = 5;
constexpr double handshake_seconds = 2.0;

using mux_bench::seconds_since;

constexpr std::size_t acknowledge_every = 1u << 20;

enum command : char { openssl_bulk = 'o', rptssl_bulk = 's', rptssl_handshake = 'h' };
constexpr char done = 'd';

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("baseline failed at ") + what);
}

// Counts what arrives and whether the session is up or broke.
class counting_sink : public rptTransportSink {
public:
    void received(const std::string& data) override {
        received_ += data.size();
        // Waking a waiter on every delivery would cost a thread switch per
        // record, which the baseline's receiver never pays.
        if (received_ >= wake_from) notify();
    }
    void broken() override {
        broken_ = true;
        notify();
    }
    // The transport reports `ready` after every flush; only the first one
    // is news to a waiter.
    void ready() override {
        if (!ready_.exchange(true)) notify();
    }

    template <class Done>
    void wait(Done done) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return done() || broken_.load(); });
    }

    std::atomic<std::size_t> received_{0};
    std::size_t wake_from = 0;  // waiters wait for at least this many bytes
    std::atomic<bool> ready_{false};
    std::atomic<bool> broken_{false};

private:
    void notify() {
        std::lock_guard guard(lock_);
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
};

// The sender's sink: what the receiver has acknowledged.
class acknowledgement_sink : public counting_sink {
public:
    void received(const std::string& data) override {
        std::uint64_t count = 0;
        if (data.size() == sizeof count) std::memcpy(&count, data.data(), sizeof count);
        acknowledged_ = std::max<std::size_t>(acknowledged_, count);
        counting_sink::received(data);
    }
    std::atomic<std::size_t> acknowledged_{0};
};

// The receiver's sink: acknowledges every acknowledge_every bytes through
// its own transport.
class acknowledging_sink : public counting_sink {
public:
    void received(const std::string& data) override {
        const std::size_t before = received_;
        const std::size_t now = before + data.size();
        if (before / acknowledge_every != now / acknowledge_every || now >= total_bytes) {
            const std::uint64_t count = now;
            std::string bytes(sizeof count, '\0');
            std::memcpy(bytes.data(), &count, sizeof count);
            if (const mirn::object<rptTransport> back = transport) back->send(bytes);
        }
        counting_sink::received(data);
    }
    mirn::object<rptTransport> transport;  // set before the handshake starts
};

struct ssl_end {
    mirn::object<counting_sink> sink;
    mirn::object<rptSSL> transport;
};

ssl_end ssl_over(mirn::object<mirn::socket> s, mirn::object<counting_sink> sink,
                 const mirn::object<mirn::ssl_ctx>& ctx, bool server) {
    ssl_end end{std::move(sink), {}};
    end.transport = mirn::object<rptSSL>(new rptSSL(end.sink, ctx, server));
    mirn::object<rptSocket> lower(new rptSocket);
    lower->start(end.transport, std::move(s));
    end.transport->attach(lower);
    return end;
}

void wait_established(const ssl_end& end) {
    end.sink->wait([&] { return end.sink->ready_.load(); });
    if (end.sink->broken_) throw std::runtime_error("the rptSSL handshake failed");
}

// ---- the child: the server ends, which receive ----

mirn::object<mirn::ssl_ctx> server_context() {
    const ssl_test::ssl_files& f = ssl_test::files();
    mirn::object<mirn::ssl_ctx> server(new mirn::ssl_ctx(true));
    server->set_cert(f.server_cert, f.server_key, f.password);
    server->set_dh(f.dh);
    return server;
}

void receive_openssl(bench::peer_end& end, const mirn::object<mirn::ssl_ctx>& ctx) {
    mirn::object<mirn::socket> s = end.connect();
    SSL* server = SSL_new(ctx->native());
    SSL_set_fd(server, s->handle());
    check(SSL_accept(server) == 1, "SSL_accept");
    end.link().put(done);  // established
    std::string buffer(16384, '\0');
    for (std::size_t received = 0; received < total_bytes;) {
        const int n = SSL_read(server, buffer.data(), static_cast<int>(buffer.size()));
        check(n > 0, "SSL_read");
        received += static_cast<std::size_t>(n);
    }
    end.link().put(done);
    SSL_free(server);
}

void receive_rptssl(bench::peer_end& end, const mirn::object<mirn::ssl_ctx>& ctx) {
    mirn::object<acknowledging_sink> receiver(new acknowledging_sink);
    receiver->wake_from = total_bytes;
    ssl_end server = ssl_over(end.connect(), receiver, ctx, true);
    receiver->transport = server.transport;
    wait_established(server);
    end.link().put(done);
    receiver->wait([&] { return receiver->received_.load() >= total_bytes; });
    if (receiver->broken_) throw std::runtime_error("the rptSSL session broke");
    end.link().put(done);
    // The sender closes; the acknowledgement may still be on its way.
    receiver->wait([] { return false; });
    receiver->transport.reset();
    server.transport->close();
}

void serve_handshake(bench::peer_end& end, const mirn::object<mirn::ssl_ctx>& ctx) {
    ssl_end server = ssl_over(end.connect(), mirn::object<counting_sink>(new counting_sink), ctx, true);
    wait_established(server);
    end.link().put(done);
    server.sink->wait([] { return false; });  // until the client closes
    server.transport->close();
}

void serve(bench::peer_end& end) {
    const mirn::object<mirn::ssl_ctx> ctx = server_context();
    while (const std::optional<char> next = end.link().try_get<char>()) {
        if (*next == openssl_bulk) receive_openssl(end, ctx);
        if (*next == rptssl_bulk) receive_rptssl(end, ctx);
        if (*next == rptssl_handshake) serve_handshake(end, ctx);
    }
}

// ---- the parent: the client ends, which send ----

mirn::object<mirn::ssl_ctx> client_context() {
    mirn::object<mirn::ssl_ctx> client(new mirn::ssl_ctx(false));
    client->set_trusted_ca(ssl_test::files().ca);
    return client;
}

// The baseline: a plain SSL object on a blocking socket each way.
double openssl_seconds(bench::peer_process& peer, const mirn::object<mirn::ssl_ctx>& ctx,
                       const std::string& chunk, std::string& cipher) {
    peer.link().put(openssl_bulk);
    mirn::object<mirn::socket> s = peer.accept();
    SSL* client = SSL_new(ctx->native());
    SSL_set_fd(client, s->handle());
    check(SSL_connect(client) == 1, "SSL_connect");
    check(peer.link().get<char>() == done, "the server's handshake");
    cipher = std::string(SSL_get_version(client)) + " " + SSL_get_cipher_name(client);

    const auto start = clock_type::now();
    for (std::size_t sent = 0; sent < total_bytes; sent += chunk.size()) {
        check(SSL_write(client, chunk.data(), static_cast<int>(chunk.size())) > 0, "SSL_write");
    }
    check(peer.link().get<char>() == done, "the server's reads");
    const double seconds = seconds_since(start);
    SSL_free(client);
    return seconds;
}

// Sends with at most `in_flight` bytes not yet acknowledged by the receiver.
double rpt_ssl_seconds(bench::peer_process& peer, const mirn::object<mirn::ssl_ctx>& ctx,
                       const std::string& chunk) {
    peer.link().put(rptssl_bulk);
    mirn::object<acknowledgement_sink> acknowledgements(new acknowledgement_sink);
    ssl_end client = ssl_over(peer.accept(), acknowledgements, ctx, false);
    wait_established(client);
    if (peer.link().get<char>() != done) throw std::runtime_error("the server's handshake");
    const auto start = clock_type::now();
    for (std::size_t sent = 0; sent < total_bytes && !acknowledgements->broken_;
         sent += chunk.size()) {
        acknowledgements->wait(
            [&] { return sent - std::min(sent, acknowledgements->acknowledged_.load()) <= in_flight; });
        client.transport->send(chunk);
    }
    if (peer.link().get<char>() != done) throw std::runtime_error("the rptSSL session broke");
    const double seconds = seconds_since(start);
    client.transport->close();
    return seconds;
}

double handshakes_per_second(bench::peer_process& peer, const mirn::object<mirn::ssl_ctx>& ctx) {
    const auto start = clock_type::now();
    long count = 0;
    while (seconds_since(start) < handshake_seconds) {
        peer.link().put(rptssl_handshake);
        ssl_end client =
            ssl_over(peer.accept(), mirn::object<counting_sink>(new counting_sink), ctx, false);
        wait_established(client);
        if (peer.link().get<char>() != done) throw std::runtime_error("the server's handshake");
        client.transport->close();
        ++count;
    }
    return static_cast<double>(count) / seconds_since(start);
}

int run() {
    ssl_test::files();  // made once, before the fork, for both processes
    bench::peer_process peer(&serve);
    bench::start_library();
    const mirn::object<mirn::ssl_ctx> ctx = client_context();
    const std::string chunk(send_chunk, 'x');
    std::string cipher;
    const bench::paired_result result = bench::run_paired_rounds(
        rounds, [&] { return openssl_seconds(peer, ctx, chunk, cipher); },
        [&] { return rpt_ssl_seconds(peer, ctx, chunk); });
    const double handshakes = handshakes_per_second(peer, ctx);
    peer.finish();
    const double mib = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("cipher: %s\n", cipher.c_str());
    std::printf("openssl_MiB_per_s: %.0f\n", mib / result.baseline_seconds);
    std::printf("rptssl_MiB_per_s: %.0f\n", mib / result.ours_seconds);
    std::printf("rptssl_handshakes_per_s: %.0f\n", handshakes);
    std::printf("rptssl_vs_openssl_ratio: %.2f\n", result.ratio);
    return 0;
}

}  // namespace

int main() { return bench::run_reporting_failure(&run); }
