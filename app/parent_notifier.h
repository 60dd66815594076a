#pragma once
// Notifications to an embedding process. The embedding process binds the
// abstract Unix datagram socket "qor-notify-N" and passes N with
// "--notification-thread"; each notification is one 12-byte datagram: the
// notification message, the code and the value as little-endian u32. The
// first failed send turns notifications off for the rest of the run; N = 0
// means none. Owned and used by the GUI thread only.

#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cstdint>
#include <string>

namespace qor {

inline constexpr std::size_t notification_bytes = 12;
using notification_datagram = std::array<std::uint8_t, notification_bytes>;

// "qor-notify-" followed by `target` in decimal (without the leading NUL of
// the abstract name).
std::string notification_socket_name(std::uint32_t target);
// The abstract socket address of "qor-notify-<target>" and its length.
struct notification_address {
    sockaddr_un address{};
    socklen_t length = 0;
};
notification_address make_notification_address(std::uint32_t target);

notification_datagram encode_notification(std::uint32_t message, std::uint32_t code,
                                          std::uint32_t value);

class parent_notifier {
public:
    parent_notifier() = default;
    ~parent_notifier();
    parent_notifier(const parent_notifier&) = delete;
    parent_notifier& operator=(const parent_notifier&) = delete;

    void configure(std::uint32_t target, std::uint32_t message);

    // Sends (message, code, value) when notifications are on. Returns whether
    // the datagram was sent; a failure turns notifications off and leaves the
    // reason in failure().
    bool notify(std::uint32_t code, std::uint32_t value);

    std::uint32_t target() const { return target_; }
    const std::string& failure() const { return failure_; }

private:
    bool send(const notification_datagram& datagram);
    void close_socket();

    std::uint32_t target_ = 0;
    std::uint32_t message_ = 1024;
    int socket_ = -1;
    std::string failure_;
};

}  // namespace qor
