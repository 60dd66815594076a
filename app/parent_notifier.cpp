/*
 * Sends notifications to an embedding process as fixed 12-byte datagrams over an abstract Unix
 * socket whose name comes from the target number. configure sets the target and the message and
 * clears the last failure; notify encodes (message, code, value) and hands the datagram to send.
 * send opens the datagram socket on first use and sends to the address built from the target. On a
 * failure notify adds context to the reason, sets the target to 0 and closes the socket; the
 * destructor also closes it.
 */
#include "app/parent_notifier.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qor {
namespace {

void put_u32_le(std::uint8_t* out, std::uint32_t value) {
    // Byte i gets bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads errno, so it has to run straight after the failing call, before anything else can change
// errno.
std::string errno_text(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

std::string notification_socket_name(std::uint32_t target) {
    return "qor-notify-" + std::to_string(target);
}

notification_address make_notification_address(std::uint32_t target) {
    notification_address out;
    out.address.sun_family = AF_UNIX;
    const std::string name = notification_socket_name(target);
    // An abstract name: a leading NUL, then the name without a terminator.
    std::memcpy(out.address.sun_path + 1, name.data(), name.size());
    // The leading NUL in sun_path[0] comes from the value-initialised address; the length counts
    // it and the name but no terminator, because abstract names match by exact bytes: target 7
    // gives "qor-notify-7", 12 bytes, so the length is offsetof(sun_path) + 13.
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return out;
}

notification_datagram encode_notification(std::uint32_t message, std::uint32_t code,
                                          std::uint32_t value) {
    notification_datagram out{};
    put_u32_le(out.data(), message);
    put_u32_le(out.data() + 4, code);
    put_u32_le(out.data() + 8, value);
    return out;
}

parent_notifier::~parent_notifier() { close_socket(); }

void parent_notifier::configure(std::uint32_t target, std::uint32_t message) {
    target_ = target;
    message_ = message;
    failure_.clear();
}

bool parent_notifier::notify(std::uint32_t code, std::uint32_t value) {
    if (target_ == 0) return false;
    if (send(encode_notification(message_, code, value))) return true;
    // Keeps the reason that send left and puts the socket name in front, e.g. "notifications to
    // qor-notify-5 switched off: sendto: ...".
    failure_ = "notifications to " + notification_socket_name(target_) + " switched off: " +
               failure_;
    // With target 0 every later notify returns false without trying again, until configure sets a
    // new target; the socket is reopened on the next send.
    target_ = 0;
    close_socket();
    return false;
}

bool parent_notifier::send(const notification_datagram& datagram) {
    if (socket_ < 0) {
        // Opened only on the first send, or again after a failure closed it; SOCK_CLOEXEC keeps
        // the descriptor out of programs started with exec.
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (socket_ < 0) {
            failure_ = errno_text("socket");
            return false;
        }
    }
    const notification_address to = make_notification_address(target_);
    // MSG_NOSIGNAL stops a failed send from raising SIGPIPE, so the error comes back as a return
    // value.
    const ssize_t sent = ::sendto(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to.address), to.length);
    // Any count other than the full 12 bytes, including -1, counts as a failure.
    if (sent == static_cast<ssize_t>(datagram.size())) return true;
    failure_ = sent < 0 ? errno_text("sendto") : "sendto: short datagram";
    return false;
}

void parent_notifier::close_socket() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

}  // namespace qor
