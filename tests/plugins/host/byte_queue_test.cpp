/*
 * Checks qor::byte_queue, which is bounded both by bytes (the first constructor argument) and by
 * item count (the second). push blocks while the queue is full and push_now ignores the bounds;
 * close refuses new items, yet those already queued still pop, followed by nullopt. A test with a
 * blocked sender polls waiting_producers through await before it acts, so the sender is surely
 * blocked inside push, not merely started.
 */
#include "plugins/host/byte_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Waits until the condition holds; the test's time-out ends a test that
// never gets there.
template <class Condition>
void await(Condition&& condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(ByteQueue, ASenderWaitsWhileTheQueueIsFull) {
    qor::byte_queue queue(1000, 2);
    ASSERT_TRUE(queue.push("a"));
    ASSERT_TRUE(queue.push("b"));
    bool pushed = false;
    std::thread sender([&] { pushed = queue.push("c"); });
    // Without this wait, the pop could run before the sender reached push, and the test would not
    // show that popping releases a waiting sender.
    await([&] { return queue.waiting_producers() == 1; });
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.pop(), "a");
    sender.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(queue.pop(), "b");
    EXPECT_EQ(queue.pop(), "c");
}

TEST(ByteQueue, TheByteBoundCountsToo) {
    qor::byte_queue queue(10, 100);
    ASSERT_TRUE(queue.push(std::string(25, 'x')));  // larger than the bound: taken when empty
    std::thread sender([&] { queue.push("y"); });
    await([&] { return queue.waiting_producers() == 1; });
    // Popping the 25 bytes brings the total under the byte bound of 10, which lets the waiting "y"
    // in.
    EXPECT_EQ(queue.pop()->size(), 25u);
    sender.join();
    EXPECT_EQ(queue.pop(), "y");
}

TEST(ByteQueue, EmptyItemsAreItemsAndClosingEndsAfterTheQueuedOnes) {
    qor::byte_queue queue(1000, 10);
    queue.push("");
    queue.push("after");
    queue.close();
    EXPECT_FALSE(queue.push("late"));
    EXPECT_FALSE(queue.push_now("late"));
    EXPECT_EQ(queue.pop(), "");
    EXPECT_EQ(queue.pop(), "after");
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(ByteQueue, ClosingReleasesAWaitingSender) {
    qor::byte_queue queue(1000, 1);
    queue.push("full");
    bool pushed = true;
    std::thread sender([&] { pushed = queue.push("waits"); });
    await([&] { return queue.waiting_producers() == 1; });
    queue.close();
    sender.join();
    EXPECT_FALSE(pushed);
    EXPECT_EQ(queue.pop(), "full");
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(ByteQueue, PushNowIgnoresTheBound) {
    // Two items stay queued even though the bound is one item and one byte.
    qor::byte_queue queue(1, 1);
    queue.push("a");
    EXPECT_TRUE(queue.push_now("b"));
    EXPECT_EQ(queue.size(), 2u);
}

}  // namespace
