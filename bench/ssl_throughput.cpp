// Bulk bytes through two rptSSL ends over rptSockets on loopback next to the
// same bytes through two plain OpenSSL connections on blocking loopback
// sockets, made from the same contexts (so the same protocol and cipher), in
// the same run. Then full rptSSL handshakes per second over loopback.
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/init.h"
#include "bench/mux_bench_support.h"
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
constexpr std::size_t in_flight = std::size_t{4} << 20;  // sent but not yet received
constexpr int rounds = 3;
constexpr double handshake_seconds = 2.0;

struct contexts {
    mirn::object<mirn::ssl_ctx> server;
    mirn::object<mirn::ssl_ctx> client;
};

contexts make_contexts() {
    const ssl_test::ssl_files& f = ssl_test::files();
    contexts c{mirn::object<mirn::ssl_ctx>(new mirn::ssl_ctx(true)),
               mirn::object<mirn::ssl_ctx>(new mirn::ssl_ctx(false))};
    c.server->set_cert(f.server_cert, f.server_key, f.password);
    c.server->set_dh(f.dh);
    c.client->set_trusted_ca(f.ca);
    return c;
}

using mux_bench::connection;
using mux_bench::loopback_connection;
using mux_bench::seconds_since;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("baseline failed at ") + what);
}

// The baseline: plain SSL objects on blocking sockets, one thread each way.
double openssl_seconds(const contexts& ctx, const std::string& chunk, std::string& cipher) {
    connection c = loopback_connection();
    SSL* server = SSL_new(ctx.server->native());
    SSL* client = SSL_new(ctx.client->native());
    SSL_set_fd(server, c.server->handle());
    SSL_set_fd(client, c.client->handle());
    std::thread accepting([&] { check(SSL_accept(server) == 1, "SSL_accept"); });
    check(SSL_connect(client) == 1, "SSL_connect");
    accepting.join();
    cipher = std::string(SSL_get_version(client)) + " " + SSL_get_cipher_name(client);

    const auto start = clock_type::now();
    std::thread sender([&] {
        for (std::size_t sent = 0; sent < total_bytes; sent += chunk.size()) {
            check(SSL_write(client, chunk.data(), static_cast<int>(chunk.size())) > 0, "SSL_write");
        }
    });
    std::string buffer(16384, '\0');
    for (std::size_t received = 0; received < total_bytes;) {
        const int n = SSL_read(server, buffer.data(), static_cast<int>(buffer.size()));
        check(n > 0, "SSL_read");
        received += static_cast<std::size_t>(n);
    }
    const double seconds = seconds_since(start);
    sender.join();
    SSL_free(client);
    SSL_free(server);
    return seconds;
}

// Counts what arrives and whether the session is up or broke.
class counting_sink : public rptTransportSink {
public:
    void received(const std::string& data) override {
        received_ += data.size();
        notify();
    }
    void broken() override {
        broken_ = true;
        notify();
    }
    void ready() override {
        ready_ = true;
        notify();
    }

    template <class Done>
    void wait(Done done) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return done() || broken_.load(); });
    }

    std::atomic<std::size_t> received_{0};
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

struct ssl_end {
    mirn::object<counting_sink> sink;
    mirn::object<rptSSL> transport;
};

ssl_end ssl_over(mirn::object<mirn::socket> s, const mirn::object<mirn::ssl_ctx>& ctx, bool server) {
    ssl_end end{mirn::object<counting_sink>(new counting_sink), {}};
    end.transport = mirn::object<rptSSL>(new rptSSL(end.sink, ctx, server));
    mirn::object<rptSocket> lower(new rptSocket);
    lower->start(end.transport, std::move(s));
    end.transport->attach(lower);
    return end;
}

struct session {
    ssl_end client;
    ssl_end server;
};

session open_session(const contexts& ctx) {
    connection c = loopback_connection();
    session s{ssl_over(std::move(c.client), ctx.client, false),
              ssl_over(std::move(c.server), ctx.server, true)};
    s.client.sink->wait([&] { return s.client.sink->ready_.load(); });
    s.server.sink->wait([&] { return s.server.sink->ready_.load(); });
    if (s.client.sink->broken_ || s.server.sink->broken_) {
        throw std::runtime_error("the rptSSL handshake failed");
    }
    return s;
}

void close_session(session& s) {
    s.client.transport->close();
    s.server.transport->close();
}

double rpt_ssl_seconds(const contexts& ctx, const std::string& chunk) {
    session s = open_session(ctx);
    counting_sink& receiver = *s.server.sink;
    const auto start = clock_type::now();
    for (std::size_t sent = 0; sent < total_bytes && !receiver.broken_; sent += chunk.size()) {
        receiver.wait([&] { return sent - receiver.received_.load() <= in_flight; });
        s.client.transport->send(chunk);
    }
    receiver.wait([&] { return receiver.received_.load() >= total_bytes; });
    const double seconds = seconds_since(start);
    if (receiver.broken_) throw std::runtime_error("the rptSSL session broke");
    close_session(s);
    return seconds;
}

double handshakes_per_second(const contexts& ctx) {
    const auto start = clock_type::now();
    long count = 0;
    while (seconds_since(start) < handshake_seconds) {
        session s = open_session(ctx);
        close_session(s);
        ++count;
    }
    return static_cast<double>(count) / seconds_since(start);
}

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    const contexts ctx = make_contexts();
    const std::string chunk(send_chunk, 'x');
    std::string cipher;
    double openssl_best = 1e9;
    double ours_best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        openssl_best = std::min(openssl_best, openssl_seconds(ctx, chunk, cipher));
        ours_best = std::min(ours_best, rpt_ssl_seconds(ctx, chunk));
    }
    const double handshakes = handshakes_per_second(ctx);
    const double mib = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("cipher: %s\n", cipher.c_str());
    std::printf("openssl_MiB_per_s: %.0f\n", mib / openssl_best);
    std::printf("rptssl_MiB_per_s: %.0f\n", mib / ours_best);
    std::printf("rptssl_handshakes_per_s: %.0f\n", handshakes);
    std::printf("rptssl_vs_openssl_ratio: %.2f\n", openssl_best / ours_best);
    return 0;
}
