// Rebuilding the view's shrunk copy of a large picture: what a window resize
// waits for. The cases are a 50-megapixel photo (8660 x 5774) in the window's
// start-up view and in a view filling a full-HD screen.
#include "complib/ViewGeometry.h"
#include "complib/ViewShrink.h"
#include "complib/bitmapStuff.h"

#include "BenchPictures.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace quillora {
namespace {

void ViewShrink(benchmark::State& state) {
    static const auto picture = bench::NoisePicture(8660, 5774, 7);
    const auto viewWidth = static_cast<int32_t>(state.range(0));
    const auto viewHeight = static_cast<int32_t>(state.range(1));
    const TRect shown = DisplayRect(picture->Width(), picture->Height(), viewWidth, viewHeight);
    // The process's processor time over all threads: on a busy machine the
    // real time says more about the neighbours than about the rebuild.
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        const TViewPixels view = ShrinkForView(*picture, shown.Width(), shown.Height());
        benchmark::DoNotOptimize(view.Pixels.data());
    }
    state.counters["cpu_ms_all_threads"] =
        benchmark::Counter(1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC,
                           benchmark::Counter::kAvgIterations);
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(picture->Width()) * picture->Height() / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(ViewShrink)
    ->Args({456, 342})
    ->Args({1916, 1040})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace quillora
