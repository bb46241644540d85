#include "resample/Parallel.h"

#include <algorithm>
#include <exception>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace quillora {

int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void ParallelFor(int32_t count, int threads, const std::function<void(int32_t, int32_t)>& body) {
    if (count <= 0) {
        return;
    }
    const int bands = std::clamp(threads, 1, static_cast<int>(count));
    if (bands == 1) {
        body(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    auto run = [&](int band) {
        const auto begin = static_cast<int32_t>(static_cast<int64_t>(count) * band / bands);
        const auto end = static_cast<int32_t>(static_cast<int64_t>(count) * (band + 1) / bands);
        try {
            body(begin, end);
        } catch (...) {
            errors[static_cast<size_t>(band)] = std::current_exception();
        }
    };
    std::vector<int> inlineBands;
    inlineBands.reserve(static_cast<size_t>(bands));
    inlineBands.push_back(0);
    {
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<size_t>(bands - 1));
        for (int band = 1; band < bands; ++band) {
            try {
                workers.emplace_back(run, band);
            } catch (const std::system_error&) {
                inlineBands.push_back(band);
            }
        }
        for (int band : inlineBands) {
            run(band);
        }
    } // joins the workers
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

} // namespace quillora
