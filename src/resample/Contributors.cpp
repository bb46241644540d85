#include "resample/Contributors.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

using Extended = long double;

void CheckAxis(int32_t sourceSize, int32_t targetSize, float radius) {
    if (sourceSize < 1 || targetSize < 1 || !(radius > 0.0f) || !std::isfinite(radius)) {
        throw EInvalidGraphicOperation("Invalid resampling axis");
    }
}

} // namespace

float AxisScale(int32_t sourceSize, int32_t targetSize) {
    if (sourceSize == 1 || targetSize == 1) {
        return static_cast<float>(static_cast<Extended>(targetSize) / sourceSize);
    }
    return static_cast<float>(static_cast<Extended>(targetSize - 1) / (sourceSize - 1));
}

int32_t ReflectIndex(int64_t position, int32_t size) {
    int64_t index = position;
    if (index < 0) {
        index = -index;
    } else if (index >= size) {
        index = 2 * static_cast<int64_t>(size) - 1 - index;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, size - 1));
}

TAxisWeights ComputeAxisWeights(int32_t sourceSize, int32_t targetSize, TFilterKernel kernel,
                                float radius) {
    CheckAxis(sourceSize, targetSize, radius);
    const float scale = AxisScale(sourceSize, targetSize);
    const bool enlarging = scale >= 1.0f;
    const float halfWidth =
        enlarging ? radius : static_cast<float>(radius / static_cast<Extended>(scale));

    TAxisWeights axis;
    axis.First.resize(static_cast<size_t>(targetSize));
    axis.Start.resize(static_cast<size_t>(targetSize) + 1);
    std::vector<int32_t> candidates;
    for (int32_t i = 0; i < targetSize; ++i) {
        const float centre = static_cast<float>(i / static_cast<Extended>(scale));
        const auto left =
            static_cast<int64_t>(std::floor(static_cast<Extended>(centre) - halfWidth));
        const auto right =
            static_cast<int64_t>(std::ceil(static_cast<Extended>(centre) + halfWidth));
        candidates.clear();
        int64_t first = left;
        for (int64_t j = left; j <= right; ++j) {
            const Extended distance = static_cast<Extended>(centre) - j;
            Extended value;
            if (enlarging) {
                value = static_cast<Extended>(kernel(static_cast<float>(distance))) * 256;
            } else {
                value = static_cast<Extended>(kernel(static_cast<float>(distance * scale))) *
                        scale * 256;
            }
            // Round half to even (the default rounding mode).
            const auto weight = static_cast<int32_t>(std::lrint(value));
            if (candidates.empty() && weight == 0) {
                first = j + 1;
                continue;
            }
            candidates.push_back(weight);
        }
        while (!candidates.empty() && candidates.back() == 0) {
            candidates.pop_back();
        }
        axis.First[static_cast<size_t>(i)] = first;
        axis.Start[static_cast<size_t>(i)] = axis.Weights.size();
        axis.Weights.insert(axis.Weights.end(), candidates.begin(), candidates.end());
    }
    axis.Start[static_cast<size_t>(targetSize)] = axis.Weights.size();
    return axis;
}

TContributorList BuildContributors(int32_t sourceSize, int32_t targetSize, TFilterKernel kernel,
                                   float radius) {
    const TAxisWeights axis = ComputeAxisWeights(sourceSize, targetSize, kernel, radius);
    TContributorList list(static_cast<size_t>(targetSize));
    for (size_t i = 0; i < list.size(); ++i) {
        TContributorEntry& entry = list[i];
        for (size_t k = axis.Start[i]; k < axis.Start[i + 1]; ++k) {
            const int32_t weight = axis.Weights[k];
            if (weight == 0) {
                continue;
            }
            const int64_t position = axis.First[i] + static_cast<int64_t>(k - axis.Start[i]);
            entry.Pairs.push_back({weight, ReflectIndex(position, sourceSize)});
        }
        entry.Count = static_cast<int32_t>(entry.Pairs.size());
    }
    return list;
}

} // namespace quillora
