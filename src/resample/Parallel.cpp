/*
 * Splits [0, count) into fixed contiguous bands that the calling thread and any started helpers
 * claim one at a time through a shared counter, records each band's exception, and rethrows the
 * lowest-numbered one after every thread has joined.
 */
#include "resample/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quillora {

void ParallelFor(int32_t count, int threads, const std::function<void(int32_t, int32_t)>& body) {
    if (count <= 0) {
        return;
    }
    // A thread count of 1 or less runs inline; more threads than items are cut to count, so no
    // band is empty.
    const int bands = std::clamp(threads, 1, static_cast<int>(count));
    if (bands == 1) {
        body(0, count);
        return;
    }
    const TThreadLoan helpers(bands - 1);
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    std::atomic<int> nextBand{0};
    auto run = [&] {
        for (int band = nextBand++; band < bands; band = nextBand++) {
            // For count = 10 and 3 bands the bounds are 0, 3, 6, 10; the 64-bit product keeps
            // count * band from overflowing.
            const auto begin = static_cast<int32_t>(static_cast<int64_t>(count) * band / bands);
            const auto end = static_cast<int32_t>(static_cast<int64_t>(count) * (band + 1) / bands);
            try {
                body(begin, end);
            } catch (...) {
                errors[static_cast<size_t>(band)] = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<size_t>(helpers.Count()));
        for (int helper = 0; helper < helpers.Count(); ++helper) {
            try {
                workers.emplace_back(run);
            } catch (const std::system_error&) {
                break; // the threads running already take its bands
            }
        }
        run();
    } // joins the helpers
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

} // namespace quillora
