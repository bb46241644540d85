// The separable two-pass resampler: rows are resized to the new width into an
// intermediate bitmap, then its columns to the new height into the target,
// with integer weights from the contributor lists of each axis.
#pragma once

#include "resample/Contributors.h"
#include "resample/Filters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillora {

class TBitmap;

// Makes target a 24-bit width x height bitmap holding the resampled source
// (converted to 24 bits in place). filter is 0..6; a radius of 0 stands for
// the filter's default.
void StretchBitmap(int32_t width, int32_t height, TResampleFilter filter, float radius,
                   TBitmap& source, TBitmap& target);

// Resamples the whole 24-bit source into the whole 24-bit target at the
// target's size; nothing happens when either has no pixels. Runs the fast
// path whenever its exact arithmetic applies, else the plain one; both give
// the same bytes.
void StretchWithKernel(TFilterKernel kernel, const TBitmap& source, TBitmap& target, float radius);

// The plain path, literally: channel lines and ApplyContributors per pixel.
// Kept as the reference the fast path is tested against.
void StretchWithKernelPlain(TFilterKernel kernel, const TBitmap& source, TBitmap& target,
                            float radius);

// One row or column split into channels; per thread, so resamples on
// different threads do not disturb each other.
struct TChannelLines {
    std::vector<int32_t> RedLine;
    std::vector<int32_t> GreenLine;
    std::vector<int32_t> BlueLine;
};
TChannelLines& ThreadChannelLines();

// Copies count pixels, each step bytes after the previous one, into this
// thread's channel lines at positions 0..count - 1 (the lines must be long
// enough).
void LoadChannelLine(int32_t count, std::ptrdiff_t step, const uint8_t* first);

struct TBgrPixel {
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    friend bool operator==(const TBgrPixel&, const TBgrPixel&) = default;
};

// One output pixel from an entry and this thread's channel lines: each
// channel's weighted sum divided by the entry's total weight (by 256 when the
// total is 0), truncated toward zero and clamped to 0..255.
TBgrPixel ApplyContributors(const TContributorEntry& entry);

} // namespace quillora
