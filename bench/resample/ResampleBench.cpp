// Resizing and the other picture operations, in megapixels of source per
// second. The two Resize cases are the ones bench/peers.sh compares with
// other libraries; the Plain cases show the reference path for scale.
#include "complib/bitmapStuff.h"
#include "resample/Resampler.h"

#include "BenchPictures.h"

#include <benchmark/benchmark.h>

namespace quillora {
namespace {

// kIsIterationInvariantRate multiplies by the iterations and divides by the time. For example, 24
// MP per iteration at 20 ms each reports 1200 MP/s.
void CountSourcePixels(benchmark::State& state, const TBitmap& source) {
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(source.Width()) * source.Height() / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}

// Runs operation on a fresh copy of source each time (the copy shares the
// pixels until the operation writes, as the window's picture does).
template <typename Operation>
void OnCopies(benchmark::State& state, const TBitmap& source, Operation operation) {
    // Declared outside the loop, so Assign replaces the previous iteration's result at the start
    // of the next.
    TBitmap picture;
    for (auto _ : state) {
        picture.Assign(&source);
        // The operation changes picture in place; source stays untouched for the next iteration.
        operation(picture);
        benchmark::DoNotOptimize(picture.Width());
    }
    CountSourcePixels(state, source);
}

// Builds the source during setup, so making the noise is not timed. The rate counts source pixels
// whether the resize shrinks or enlarges.
void Resize(benchmark::State& state, int32_t sw, int32_t sh, int32_t dw, int32_t dh,
            TResampleFilter filter) {
    auto source = bench::NoisePicture(sw, sh, 1);
    OnCopies(state, *source, [&](TBitmap& picture) { ResizeGraphic(&picture, dw, dh, filter); });
}

void PlainResize(benchmark::State& state, int32_t sw, int32_t sh, int32_t dw, int32_t dh,
                 TResampleFilter filter) {
    auto source = bench::NoisePicture(sw, sh, 1);
    // The target is allocated once and overwritten by every iteration, so only the kernel pass is
    // timed.
    auto target = NewBitmap(dw, dh, clNone);
    for (auto _ : state) {
        // The kernel and radius are looked up by the same filter index, keeping the pair matched.
        StretchWithKernelPlain(FilterKernels[filter], *source, *target, FilterRadii[filter]);
        benchmark::DoNotOptimize(target->Width());
    }
    CountSourcePixels(state, *source);
}

const TBitmap& Photo() {
    // A shared 4000 × 3000 noise picture, made once, for the operations below.
    static const std::unique_ptr<TBitmap> picture = bench::NoisePicture(4000, 3000, 1);
    return *picture;
}

void RotateRightBench(benchmark::State& state) {
    OnCopies(state, Photo(), [](TBitmap& picture) { RotateRight(picture); });
}

void SharpenBench(benchmark::State& state) {
    OnCopies(state, Photo(), [](TBitmap& picture) { SharpenBitmap(picture, 2.0f); });
}

void FrameBench(benchmark::State& state) {
    OnCopies(state, Photo(), [](TBitmap& picture) { AddFrame(&picture, clWhite, clGray, 50); });
}

void CropBench(benchmark::State& state) {
    OnCopies(state, Photo(), [](TBitmap& picture) {
        CropToRect(picture, TRect{100, 100, 3900, 2900});
    });
}

void PlainStretchBench(benchmark::State& state) {
    OnCopies(state, Photo(),
             [](TBitmap& picture) { ResizeGraphic(&picture, 1000, 750, rfPlainStretch); });
}

// The Resize and PlainResize cases report wall-clock time rather than CPU time.
BENCHMARK_CAPTURE(Resize, Lanczos3_6000x4000_to_1500x1000, 6000, 4000, 1500, 1000, rfLanczos3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Resize, Mitchell_1000x750_to_3000x2250, 1000, 750, 3000, 2250, rfMitchell)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PlainResize, Lanczos3_6000x4000_to_1500x1000, 6000, 4000, 1500, 1000, rfLanczos3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PlainResize, Mitchell_1000x750_to_3000x2250, 1000, 750, 3000, 2250, rfMitchell)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Name replaces the function name in the output with one that states the operation and size.
BENCHMARK(RotateRightBench)->Name("RotateRight_4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(SharpenBench)->Name("Sharpen_4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameBench)->Name("AddFrame50_4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(CropBench)->Name("Crop_4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainStretchBench)
    ->Name("PlainStretch_4000x3000_to_1000x750")
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillora
