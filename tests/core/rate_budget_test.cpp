#include "core/rate_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/limited_log.h"

namespace {

TEST(RateBudget, BurstThenRateAndDebtThatMustBePaid) {
    mirn::rate_budget budget(10, 3);  // 10 a second, 3 saved up at most
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.try_take(1000)) << i;
    EXPECT_FALSE(budget.try_take(1000));
    EXPECT_EQ(budget.wait_ms(1000), 100);
    EXPECT_TRUE(budget.try_take(1100));       // one token per 100 ms
    EXPECT_FALSE(budget.try_take(1150));
    // A long pause saves up no more than the burst.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(budget.try_take(60'000)) << i;
    EXPECT_FALSE(budget.try_take(60'000));
    // Charges go into debt; the debt is paid at the rate.
    for (int i = 0; i < 20; ++i) budget.charge(60'000);
    EXPECT_EQ(budget.wait_ms(60'000), 2100);  // 21 tokens owed
    EXPECT_EQ(budget.wait_ms(62'000), 100);
    EXPECT_EQ(budget.wait_ms(62'100), 0);
    // A clock that goes back gives nothing.
    EXPECT_TRUE(budget.try_take(62'100));
    EXPECT_FALSE(budget.try_take(50'000));
}

TEST(LimitedLog, LinesOverTheBudgetAreCountedAndReported) {
    std::vector<std::string> written;
    mirn::limited_log log("peer", [&](const std::string& line) { written.push_back(line); }, 1, 2);
    for (int i = 0; i < 5; ++i) log.line("line " + std::to_string(i));
    log.last_line("closed");
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0], "line 0");
    EXPECT_EQ(written[1], "line 1");
    EXPECT_EQ(written[2], "peer: 3 more log lines were left out (too many in a short time)");
    EXPECT_EQ(written[3], "closed");
}

}  // namespace
