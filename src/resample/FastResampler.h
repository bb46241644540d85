// The fast form of the two-pass resampler: the same integer weights and the
// same truncating division, computed with SIMD over whole rows and shared
// between threads. Every byte it writes equals the plain path's.
#pragma once

#include "resample/Filters.h"

#include <cstdint>

namespace quillora {

class TBitmap;

// Resamples like StretchWithKernelPlain with up to threads threads. Returns
// false without touching target when this machine has no fast path or the
// weights fall outside the range its arithmetic reproduces exactly.
bool StretchWithKernelFast(TFilterKernel kernel, const TBitmap& source, TBitmap& target,
                           float radius, int threads);

// The threads worth using for resampling source into target.
int ResampleThreads(const TBitmap& source, const TBitmap& target);

} // namespace quillora
