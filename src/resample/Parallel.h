// Splitting a loop over rows between a few threads.
#pragma once

#include <cstdint>
#include <functional>

namespace quillora {

// The processors this process may run on (at least 1).
int AvailableProcessors();

// Runs body(begin, end) over [0, count) in up to threads contiguous bands,
// the first on the calling thread. Returns after every band has finished and
// rethrows the first failure. If a thread cannot be started, its band runs
// on the calling thread.
void ParallelFor(int32_t count, int threads, const std::function<void(int32_t, int32_t)>& body);

} // namespace quillora
