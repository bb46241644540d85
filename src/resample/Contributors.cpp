#include "resample/Contributors.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillora {

namespace {

using Extended = long double;

void CheckAxis(int32_t sourceSize, int32_t targetSize, float radius) {
    if (sourceSize < 1 || targetSize < 1 || !(radius > 0.0f) || !std::isfinite(radius)) {
        throw EInvalidGraphicOperation("Invalid resampling axis");
    }
}

// A contributor whose rounded weights keep less than half the whole (256)
// cannot give the picture's colour back: past a shrink of about 500 times
// every weight rounds to zero. Such a contributor alone is normalised; every
// other keeps its weights as rounded.
constexpr int64_t kUsableTotal = 128;

// The largest whole a normalised contributor uses: its weights stay within
// 16 bits and its sums within the resamplers' exact range.
constexpr int64_t kLargestWhole = 16384;

// Scales the exact weights to a whole fine enough for every position (a
// power-of-two multiple of 256, at most kLargestWhole) and rounds their
// running sum, so that the weights add up to the whole exactly and no
// position's share is lost to rounding.
void NormaliseToWhole(const std::vector<Extended>& exact, std::vector<int32_t>& weights) {
    Extended sum = 0;
    for (const Extended value : exact) {
        sum += value;
    }
    if (!(sum > 0)) {
        return;
    }
    int64_t whole = 256;
    while (whole < static_cast<int64_t>(exact.size()) && whole < kLargestWhole) {
        whole *= 2;
    }
    Extended running = 0;
    int64_t previous = 0;
    for (size_t k = 0; k < exact.size(); ++k) {
        running += exact[k];
        const int64_t reached = std::llrint(running / sum * static_cast<Extended>(whole));
        weights[k] = static_cast<int32_t>(reached - previous);
        previous = reached;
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
    std::vector<Extended> exact;
    std::vector<int32_t> candidates;
    for (int32_t i = 0; i < targetSize; ++i) {
        const float centre = static_cast<float>(i / static_cast<Extended>(scale));
        const auto left =
            static_cast<int64_t>(std::floor(static_cast<Extended>(centre) - halfWidth));
        const auto right =
            static_cast<int64_t>(std::ceil(static_cast<Extended>(centre) + halfWidth));
        exact.clear();
        for (int64_t j = left; j <= right; ++j) {
            const Extended distance = static_cast<Extended>(centre) - j;
            if (enlarging) {
                exact.push_back(static_cast<Extended>(kernel(static_cast<float>(distance))) * 256);
            } else {
                exact.push_back(
                    static_cast<Extended>(kernel(static_cast<float>(distance * scale))) * scale *
                    256);
            }
        }
        candidates.clear();
        int64_t total = 0;
        for (const Extended value : exact) {
            // Round half to even (the default rounding mode).
            candidates.push_back(static_cast<int32_t>(std::lrint(value)));
            total += candidates.back();
        }
        if (total < kUsableTotal) {
            NormaliseToWhole(exact, candidates);
        }
        int64_t first = left;
        auto begin = candidates.begin();
        while (begin != candidates.end() && *begin == 0) {
            ++begin;
            ++first;
        }
        auto end = candidates.end();
        while (end != begin && *(end - 1) == 0) {
            --end;
        }
        axis.First[static_cast<size_t>(i)] = first;
        axis.Start[static_cast<size_t>(i)] = axis.Weights.size();
        axis.Weights.insert(axis.Weights.end(), begin, end);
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
