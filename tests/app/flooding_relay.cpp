#include "tests/app/flooding_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/packet.h"
#include "rpt/mux_frame.h"
#include "rpt/packet_lines.h"
#include "rpt/rpc_message.h"
#include "tests/app/loopback_listener.h"
#include "tests/relay/raw_mux.h"

namespace qor_test {
namespace {

constexpr std::string_view accepted_opening = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";
constexpr int wait_ms = 100;
constexpr std::size_t calls_in_flight = 8;
// Every flooding call has number 1; the program's keep-alive is "result 0".
constexpr std::string_view answer_prefix = "result 1\n";

// One incoming control call whose argument is `text`.
std::string call_frame(const std::string& text) {
    mirn::packet arguments;
    mirn::push(arguments, text);
    return relay_test::rpc_frame(mirn::rpc_message::call(1, arguments));
}

// Waits up to wait_ms for `events` on `fd`; false when they did not come.
bool ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    return ::poll(&entry, 1, wait_ms) > 0;
}

// The program's side of one connection: its bytes, cut into frames, and the
// answers among its control messages.
class program_output {
public:
    explicit program_output(int fd) : fd_(fd) {}

    // Reads what has arrived (waiting a little for it) and counts answers;
    // false once the program has closed the connection.
    bool read() {
        if (!ready(fd_, POLLIN)) return true;
        char buffer[65536];
        const ssize_t size = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size == 0) return false;
        if (size < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        bytes_.append(buffer, static_cast<std::size_t>(size));
        take_frames();
        return true;
    }
    std::size_t answers() const { return answers_; }

private:
    void take_frames() {
        const std::size_t header = mirn::mux_frame::header_size;
        while (bytes_.size() >= header) {
            const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(bytes_[i])); };
            const std::uint32_t length = byte(2) << 24 | byte(3) << 16 | byte(4) << 8 | byte(5);
            if (bytes_.size() < header + length) return;
            if ((byte(0) << 8 | byte(1)) == 0) rpc_bytes_.append(bytes_, header, length);
            bytes_.erase(0, header + length);
        }
        const std::size_t used = mirn::packet_lines::take_packets(
            rpc_bytes_, "program_output", [this](std::string_view message) {
                if (message.starts_with(answer_prefix)) ++answers_;
            });
        rpc_bytes_.erase(0, used);
    }

    int fd_;
    std::string bytes_;
    std::string rpc_bytes_;  // the control messages' lines
    std::size_t answers_ = 0;
};

// Sends all of `bytes`; false when the connection ended (or the relay stops).
bool send_all(int fd, std::string_view bytes, const std::atomic<bool>& stopping) {
    while (!bytes.empty()) {
        if (!ready(fd, POLLOUT)) {
            if (stopping) return false;
            continue;
        }
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads until the end of the program's opening; false when it ends first.
bool read_opening(int fd) {
    std::string received;
    char c = 0;
    while (received.find("\r\n\r\n") == std::string::npos) {
        if (!ready(fd, POLLIN) || ::recv(fd, &c, 1, 0) != 1) return false;
        received += c;
    }
    return true;
}

}  // namespace

flooding_relay::flooding_relay(const std::string& call_text, std::size_t calls_per_connection)
    : call_frame_(call_frame(call_text)), calls_per_connection_(calls_per_connection) {
    const loopback_listener listener = listen_on_loopback("the flooding relay", 16);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
}

flooding_relay::~flooding_relay() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void flooding_relay::serve() {
    while (!stopping_) {
        if (!ready(listener_, POLLIN)) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (flood(fd)) {
            ++flooded_to_the_end_;
        } else if (!stopping_) {
            ++closed_by_program_;
        }
        ::close(fd);
    }
}

bool flooding_relay::flood(int fd) {
    if (!read_opening(fd) || !send_all(fd, accepted_opening, stopping_)) return false;
    program_output output(fd);
    std::size_t sent = 0;
    std::size_t counted = 0;
    while (!stopping_) {
        if (output.answers() == calls_per_connection_) return true;
        while (sent < calls_per_connection_ && sent < output.answers() + calls_in_flight) {
            if (!send_all(fd, call_frame_, stopping_)) return false;
            ++sent;
        }
        if (!output.read()) return false;
        calls_answered_ += output.answers() - counted;
        counted = output.answers();
    }
    return false;
}

}  // namespace qor_test
