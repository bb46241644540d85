/*
 * Resamples a 24-bit bitmap in two passes with integer contributor weights: each source row is
 * filtered horizontally into an intermediate bitmap targetWidth wide and sourceHeight tall, then
 * each intermediate column is filtered vertically into the target. Both passes copy one row or
 * column into the thread's three channel lines with LoadChannelLine, then compute each output
 * pixel of it with ApplyContributors. StretchWithKernel tries the fast path and runs the plain one
 * only when that declines; StretchBitmap checks the filter, picks the default radius and prepares
 * the target.
 */
#include "resample/Resampler.h"

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "resample/FastResampler.h"

#include <algorithm>

namespace quillora {

namespace {

// One set per thread, so threads resampling at once each fill their own lines.
thread_local TChannelLines Lines;

// The lines live only while one resample runs, also when it fails.
class TChannelLinesScope {
  public:
    TChannelLinesScope() = default;
    TChannelLinesScope(const TChannelLinesScope&) = delete;
    TChannelLinesScope& operator=(const TChannelLinesScope&) = delete;
    // Runs on normal exit and on an exception alike, so the lines are emptied either way.
    ~TChannelLinesScope() {
        Lines.RedLine = {};
        Lines.GreenLine = {};
        Lines.BlueLine = {};
    }
    void SetLength(int32_t length) {
        const auto n = static_cast<size_t>(length);
        Lines.RedLine.resize(n);
        Lines.GreenLine.resize(n);
        Lines.BlueLine.resize(n);
    }
};

// Kernels with negative lobes, such as Lanczos3 and Mitchell, can give sums below 0 or above 255.
uint8_t ClampChannel(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

void StoreBgr(uint8_t* pixel, TBgrPixel value) {
    pixel[0] = value.Blue;
    pixel[1] = value.Green;
    pixel[2] = value.Red;
}

} // namespace

TChannelLines& ThreadChannelLines() {
    return Lines;
}

void LoadChannelLine(int32_t count, std::ptrdiff_t step, const uint8_t* first) {
    const uint8_t* pixel = first;
    for (int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<size_t>(i);
        Lines.BlueLine[k] = pixel[0];
        Lines.GreenLine[k] = pixel[1];
        Lines.RedLine[k] = pixel[2];
        // The pointer moves only between pixels, so it is never advanced past the last one, even
        // with a negative step.
        if (i + 1 < count) {
            pixel += step;
        }
    }
}

TBgrPixel ApplyContributors(const TContributorEntry& entry) {
    // The weights of an entry add up to about 256, or to at most 16384 when
    // they were normalised, so the 32-bit sums cannot overflow.
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t total = 0;
    for (int32_t k = 0; k < entry.Count; ++k) {
        const TContributorPair& pair = entry.Pairs[static_cast<size_t>(k)];
        const auto index = static_cast<size_t>(pair.SourceIndex);
        red += pair.Weight * Lines.RedLine[index];
        green += pair.Weight * Lines.GreenLine[index];
        blue += pair.Weight * Lines.BlueLine[index];
        total += pair.Weight;
    }
    // Integer division truncates toward zero: weights 128 and 128 over samples 10 and 11 give 2688
    // / 256 = 10. A zero total would divide by zero, so 256 is used.
    const int32_t divisor = total != 0 ? total : 256;
    return {ClampChannel(blue / divisor), ClampChannel(green / divisor),
            ClampChannel(red / divisor)};
}

void StretchWithKernelPlain(TFilterKernel kernel, const TBitmap& source, TBitmap& target,
                            float radius) {
    const int32_t sourceWidth = source.Width();
    const int32_t sourceHeight = source.Height();
    const int32_t targetWidth = target.Width();
    const int32_t targetHeight = target.Height();
    // With any empty side there is nothing to read or write, and the target is left as it is.
    if (sourceWidth == 0 || sourceHeight == 0 || targetWidth == 0 || targetHeight == 0) {
        return;
    }
    TChannelLinesScope lines;
    TBitmap intermediate;
    intermediate.SetPixelFormat(pf24bit);
    intermediate.SetHeight(sourceHeight);
    intermediate.SetWidth(targetWidth);

    {
        // Built inside this block so the horizontal list is freed before the vertical one is
        // built.
        const TContributorList horizontal =
            BuildContributors(sourceWidth, targetWidth, kernel, radius);
        lines.SetLength(sourceWidth);
        for (int32_t y = 0; y < sourceHeight; ++y) {
            LoadChannelLine(sourceWidth, 3, source.ScanLine(y));
            uint8_t* row = intermediate.ScanLine(y);
            for (int32_t x = 0; x < targetWidth; ++x) {
                StoreBgr(row + 3 * static_cast<size_t>(x),
                         ApplyContributors(horizontal[static_cast<size_t>(x)]));
            }
        }
    }

    const TContributorList vertical = BuildContributors(sourceHeight, targetHeight, kernel, radius);
    lines.SetLength(sourceHeight);
    const TBitmap& columns = intermediate;
    // Row y + 1 lies one row size below row y.
    const auto rowStep = -static_cast<std::ptrdiff_t>(columns.RowSize());
    const uint8_t* top = columns.ScanLine(0);
    // Caching row pointers keeps ScanLine out of the inner loop, which runs once per target pixel.
    std::vector<uint8_t*> targetRows(static_cast<size_t>(targetHeight));
    for (int32_t y = 0; y < targetHeight; ++y) {
        targetRows[static_cast<size_t>(y)] = target.ScanLine(y);
    }
    for (int32_t x = 0; x < targetWidth; ++x) {
        const size_t offset = 3 * static_cast<size_t>(x);
        // Walking from row 0 by rowStep loads column x of the intermediate as one line.
        LoadChannelLine(sourceHeight, rowStep, top + offset);
        for (int32_t y = 0; y < targetHeight; ++y) {
            StoreBgr(targetRows[static_cast<size_t>(y)] + offset,
                     ApplyContributors(vertical[static_cast<size_t>(y)]));
        }
    }
}

void StretchWithKernel(TFilterKernel kernel, const TBitmap& source, TBitmap& target, float radius) {
    if (source.Width() == 0 || source.Height() == 0 || target.Width() == 0 ||
        target.Height() == 0) {
        return;
    }
    if (!StretchWithKernelFast(kernel, source, target, radius, ResampleThreads(source, target))) {
        StretchWithKernelPlain(kernel, source, target, radius);
    }
}

void StretchBitmap(int32_t width, int32_t height, TResampleFilter filter, float radius,
                   TBitmap& source, TBitmap& target) {
    if (filter >= KernelFilterCount) {
        throw EInvalidGraphicOperation("Invalid resampling filter " + std::to_string(filter));
    }
    // A zero radius selects the kernel's own support from FilterRadii.
    if (radius == 0.0f) {
        radius = FilterRadii[filter];
    }
    // A 24-bit target of the right size is written whole when the source has
    // pixels; only otherwise must it be made afresh (and so white).
    const bool overwritten = !source.Empty() && width > 0 && height > 0 &&
                             target.PixelFormat() == pf24bit && target.Width() == width &&
                             target.Height() == height;
    if (!overwritten) {
        target.ReleaseImage();
        target.SetPixelFormat(pf24bit);
        target.SetWidth(width);
        target.SetHeight(height);
    }
    // The channel loaders read three bytes per pixel, so the source must be 24-bit before the
    // stretch.
    source.SetPixelFormat(pf24bit);
    StretchWithKernel(FilterKernels[filter], source, target, radius);
}

} // namespace quillora
