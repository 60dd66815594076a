/*
 * These tests cover the notification datagram and parent_notifier. A notification is encoded as
 * three little-endian 32-bit words (message, code and value) and sent to the abstract socket
 * "qor-notify-<target>". Each test binds that socket through notification_socket, configures a
 * notifier with a target and a message, then reads back what arrived. Target 0 sends nothing, and
 * the first failed send sets the target to 0 and keeps a failure text, so no later notification is
 * tried.
 */
#include "app/parent_notifier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "tests/app/notification_socket.h"

namespace {

using bound_socket = qor_test::notification_socket;

// The datagram is copied into a vector so that gtest can compare it byte by byte and print it.
std::vector<std::uint8_t> bytes_of(std::uint32_t message, std::uint32_t code,
                                   std::uint32_t value) {
    const qor::notification_datagram d = qor::encode_notification(message, code, value);
    return {d.begin(), d.end()};
}

std::uint32_t test_target(std::uint32_t salt) {
    // Each process gets its own block of 16 targets. For example, pid 100 with salt 1 gives 1609,
    // so test processes running at the same time do not share a socket.
    return static_cast<std::uint32_t>(::getpid()) * 16u + 8u + salt;
}

TEST(NotificationDatagram, IsThreeLittleEndianWords) {
    // 1024 is 0x400, so the message word's bytes are 00 04 00 00, least significant byte first.
    EXPECT_EQ(bytes_of(1024, 1, 0x12345678),
              (std::vector<std::uint8_t>{0x00, 0x04, 0, 0, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(bytes_of(0xFFFFFFFF, 0x8000, 0),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0x80, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(qor::notification_socket_name(42), "qor-notify-42");
}

TEST(ParentNotifier, SendsEachNotificationInOrder) {
    const std::uint32_t target = test_target(0);
    bound_socket parent(target, 0);
    ASSERT_TRUE(parent.bound());
    qor::parent_notifier notifier;
    // 3000 becomes the first word of every datagram. Each notify call supplies the code and the
    // value.
    notifier.configure(target, 3000);
    EXPECT_TRUE(notifier.notify(16, 1234));
    EXPECT_TRUE(notifier.notify(32, 5678));
    EXPECT_TRUE(notifier.notify(0, 0));
    // The socket was made with wait 0, so drain returns what is queued now, in the order it was
    // sent.
    EXPECT_EQ(parent.drain(), (std::vector<std::vector<std::uint8_t>>{
                                  bytes_of(3000, 16, 1234), bytes_of(3000, 32, 5678),
                                  bytes_of(3000, 0, 0)}));
}

TEST(ParentNotifier, TargetZeroSendsNothing) {
    qor::parent_notifier notifier;
    notifier.configure(0, 1024);
    EXPECT_FALSE(notifier.notify(2, 0));
    // Target 0 means notifications are off, which is not a failure, so no failure text is kept.
    EXPECT_EQ(notifier.failure(), "");
}

TEST(ParentNotifier, FirstFailureSwitchesNotificationsOff) {
    const std::uint32_t target = test_target(1);
    qor::parent_notifier notifier;
    notifier.configure(target, 1024);
    EXPECT_FALSE(notifier.notify(1, 99));  // nobody bound the socket yet
    // The failure sets the target to 0, which is what keeps the next notify from sending.
    EXPECT_EQ(notifier.target(), 0u);
    EXPECT_NE(notifier.failure().find("notifications to qor-notify-" + std::to_string(target) +
                                      " switched off: sendto: "),
              std::string::npos)
        << notifier.failure();

    // Even once the socket exists, no later notification is attempted.
    bound_socket parent(target, 0);
    ASSERT_TRUE(parent.bound());
    // The socket is bound now, but the notifier stays off.
    EXPECT_FALSE(notifier.notify(2, 0));
    EXPECT_TRUE(parent.drain().empty());
}

}  // namespace
