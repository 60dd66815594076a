// The request queue: what the network offers is taken only while the queue
// holds less than its bound; the program's own requests always go in; the
// GUI thread takes them in order and so makes room again.
#include "app/request_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::request_cost_bytes;
using qor::request_queue_limit;

TEST(RequestQueue, OffersAreRefusedOnceTheBoundIsHeldPostsAlwaysGoIn) {
    qor::request_queue queue;
    const std::string text(1000, 'r');
    const std::size_t cost = text.size() + request_cost_bytes;
    std::size_t taken = 0;
    while (queue.offer(text)) ++taken;
    // Taken while below the bound: the last one crossed it.
    EXPECT_EQ(taken, (request_queue_limit + cost - 1) / cost);
    EXPECT_GE(queue.held_bytes(), request_queue_limit);
    EXPECT_LT(queue.held_bytes(), request_queue_limit + cost);
    EXPECT_FALSE(queue.offer(""));

    // Taking one makes room for one again.
    ASSERT_EQ(queue.take(), text);
    EXPECT_TRUE(queue.offer(text));
    EXPECT_FALSE(queue.offer(text));

    // The program's own status report goes in even now.
    queue.post("channel_status_broken");
    for (std::size_t i = 0; i < taken; ++i) ASSERT_EQ(queue.take(), text);
    EXPECT_EQ(queue.take(), "channel_status_broken");
    EXPECT_EQ(queue.take(), std::nullopt);
    EXPECT_EQ(queue.held_bytes(), 0u);
}

TEST(RequestQueue, ARequestLargerThanTheBoundIsTakenIntoAnEmptyQueue) {
    qor::request_queue queue;
    const std::string large(2 * request_queue_limit, 'l');
    EXPECT_TRUE(queue.offer(large));
    EXPECT_FALSE(queue.offer("x"));
    EXPECT_EQ(queue.take(), large);
    EXPECT_TRUE(queue.offer("x"));
}

}  // namespace
