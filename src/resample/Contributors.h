// Contributor lists: for every output pixel of one axis, the source pixels
// that make it up and their integer weights (256 = 1.0).
#pragma once

#include "resample/Filters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillora {

struct TContributorPair {
    int32_t Weight = 0;      // kernel value scaled to 256 = 1.0, may be negative
    int32_t SourceIndex = 0; // after reflection into the line
    friend bool operator==(const TContributorPair&, const TContributorPair&) = default;
};

using TContributors = std::vector<TContributorPair>;

// Pairs in ascending order of unreflected source position; Pairs holds
// exactly Count pairs. The weights are as rounded, not normalised, unless
// rounding would leave less than half of 256: then they are normalised to a
// whole of 256 or a finer power-of-two multiple of it (the resamplers divide
// by the total either way).
struct TContributorEntry {
    int32_t Count = 0;
    TContributors Pairs;
};

// One entry per output pixel of the axis.
using TContributorList = std::vector<TContributorEntry>;

// The scale of an axis: D / S when either is 1, else (D - 1) / (S - 1), so that
// the first and last output pixels sit on the first and last source pixels.
float AxisScale(int32_t sourceSize, int32_t targetSize);

// Where an unreflected source position reads from a line of size pixels:
// j < 0 mirrors without repeating the edge (-1 -> 1), j >= size mirrors with
// it (size -> size - 1). Tiny lines with wide kernels reach past a single
// reflection; such positions take the nearest edge pixel.
int32_t ReflectIndex(int64_t position, int32_t size);

// The weights of one axis before reflection. Entry i covers the unreflected
// positions First[i] .. First[i] + n - 1, n = Start[i + 1] - Start[i], with
// Weights[Start[i] + k] for position First[i] + k. Zero weights at either end
// are trimmed (an empty entry has n = 0); zeros inside are kept.
struct TAxisWeights {
    std::vector<int64_t> First;
    std::vector<std::size_t> Start; // D + 1 offsets
    std::vector<int32_t> Weights;
};

// sourceSize and targetSize are at least 1; radius is positive.
TAxisWeights ComputeAxisWeights(int32_t sourceSize, int32_t targetSize, TFilterKernel kernel,
                                float radius);

TContributorList BuildContributors(int32_t sourceSize, int32_t targetSize, TFilterKernel kernel,
                                   float radius);

} // namespace quillora
