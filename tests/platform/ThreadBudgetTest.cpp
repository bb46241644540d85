#include "platform/ThreadBudget.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillora {
namespace {

TEST(ThreadBudgetTest, CgroupQuotaInProcessors) {
    const std::pair<const char*, int> cases[] = {
        {"max 100000", 0},   {"150000 100000", 2}, {"100000 100000", 1},
        {"20000 100000", 1}, {"400000 100000", 4}, {"", 0},
        {"100000", 0},       {"x 100000", 0},      {"100000 0", 0},
    };
    for (const auto& [text, processors] : cases) {
        EXPECT_EQ(ProcessorsOfCpuMax(text), processors) << text;
    }
    EXPECT_EQ(ProcessorsOfQuota(-1, 100000), 0); // cgroup v1's "no limit"
    EXPECT_EQ(ProcessorsOfQuota(250000, 100000), 3);
    EXPECT_GE(AvailableProcessors(), 1);
    EXPECT_LE(AvailableProcessors(),
              static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(ThreadBudgetTest, LoansTakeOnlyWhatIsFreeAndGiveItBack) {
    const int old = SetThreadBudget(3);
    {
        // The calling thread holds one of the three.
        const TThreadLoan first(5);
        EXPECT_EQ(first.Count(), 2);
        const TThreadLoan none(1);
        EXPECT_EQ(none.Count(), 0);
    }
    {
        const TThreadPause pause; // this thread waits: all three are free
        const TThreadLoan all(4);
        EXPECT_EQ(all.Count(), 3);
    }
    EXPECT_EQ(TThreadLoan(1).Count(), 1);
    // A seat waits for a thread to come free.
    std::optional<TThreadLoan> busy(std::in_place, 2);
    std::atomic<bool> seated{false};
    std::jthread waiter([&] {
        const TThreadSeat seat;
        seated = true;
    });
    busy.reset();
    waiter.join();
    EXPECT_TRUE(seated);
    EXPECT_LE(TakeThreadBudgetPeak(), 3);
    SetThreadBudget(old);
}

} // namespace
} // namespace quillora
