// Splitting a loop over rows between the threads the process's budget can
// spare (platform/ThreadBudget.h).
#pragma once

#include "platform/ThreadBudget.h"

#include <cstdint>
#include <functional>

namespace quillora {

// Runs body(begin, end) over [0, count) in up to threads contiguous bands.
// The calling thread runs bands too, with as many helpers as the thread
// budget can spare right now (perhaps none); the bands are the same whoever
// runs them. Returns after every band has finished and rethrows the first
// failure. If a helper cannot be started, the others take its bands.
void ParallelFor(int32_t count, int threads, const std::function<void(int32_t, int32_t)>& body);

} // namespace quillora
