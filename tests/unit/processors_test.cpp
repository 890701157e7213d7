// The budget of processors shared by the threads that check files and segments: never
// more handed out than it holds, and every one given back is there to take again, also
// when many threads take and give at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "segments/processors.h"

namespace {

using nestcheck::ProcessorBudget;

TEST(ProcessorBudget, HandsOutNoMoreThanItHolds) {
    ProcessorBudget budget(4);  // the run's thread holds one of them
    EXPECT_EQ(budget.total(), 4);
    EXPECT_EQ(budget.take(2), 2);
    EXPECT_EQ(budget.take(5), 1);
    EXPECT_EQ(budget.take(1), 0);
    budget.give_back(2);
    EXPECT_EQ(budget.take(0), 0);
    EXPECT_EQ(budget.take(-1), 0);
    EXPECT_EQ(budget.take(9), 2);
    EXPECT_EQ(ProcessorBudget(0).take(1), 0);  // one processor at least: the run's
}

TEST(ProcessorBudget, ManyThreadsTakingAndGivingBack) {
    ProcessorBudget budget(9);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&budget, t] {
            for (int i = 0; i < 20000; ++i) {
                const int got = budget.take(1 + (i + t) % 3);
                EXPECT_GE(got, 0);
                EXPECT_LE(got, 3);
                budget.give_back(got);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(budget.take(100), 8);
}

}  // namespace
