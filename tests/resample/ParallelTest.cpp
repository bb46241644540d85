/*
 * Runs ParallelFor over 50 rows under thread budgets of 1, 2 and 4 with 1, 3 and 7 threads. It
 * checks that each row is handled exactly once, that the recorded peak of threads stays within the
 * budget, and that an exception thrown in a band reaches the caller.
 */
#include "resample/Parallel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace quillora {
namespace {

TEST(ParallelFor, EveryRowOnceWithinTheBudgetAndFailuresComeBack) {
    // The budget in force before the test is kept and restored at the end.
    const int old = SetThreadBudget(1);
    for (const int budget : {1, 2, 4}) {
        SetThreadBudget(budget);
        TakeThreadBudgetPeak();
        for (const int threads : {1, 3, 7}) {
            std::vector<int> seen(50, 0);
            std::mutex mutex;
            ParallelFor(50, threads, [&](int32_t first, int32_t last) {
                // Bands may run at once on different threads, so the shared counts are updated
                // under the lock.
                const std::lock_guard lock(mutex);
                for (int32_t row = first; row < last; ++row) {
                    ++seen[static_cast<size_t>(row)];
                }
            });
            EXPECT_EQ(seen, std::vector<int>(50, 1)) << budget << " " << threads;
        }
        EXPECT_LE(TakeThreadBudgetPeak(), budget);
        EXPECT_THROW(ParallelFor(9, 3,
                                 [](int32_t first, int32_t) {
                                     if (first > 0) {
                                         throw std::runtime_error("band");
                                     }
                                 }),
                     std::runtime_error);
    }
    SetThreadBudget(old);
}

} // namespace
} // namespace quillora
