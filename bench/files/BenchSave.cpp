// Saving a 4000 x 3000 photo-like picture to memory in each written format.
#include "complib/bitmapStuff.h"
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "files/EmfWriter.h"
#include "files/GifWriter.h"
#include "files/JpegWriter.h"
#include "files/PngWriter.h"
#include "files/TgaWriter.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"

#include <benchmark/benchmark.h>

namespace quillora {
namespace {

// Smooth gradients with a little noise and flat areas, so that every coder
// meets both easy and hard rows.
const TBitmap& LargePicture() {
    // Built once on the first call and shared by every format's case.
    static const std::unique_ptr<TBitmap> picture = [] {
        auto bitmap = NewBitmap(4000, 3000, clNone);
        uint32_t state = 1;
        for (int32_t y = 0; y < bitmap->Height(); ++y) {
            uint8_t* row = bitmap->ScanLine(y);
            for (int32_t x = 0; x < bitmap->Width(); ++x) {
                state = state * 1103515245u + 12345u;
                // Noise appears only where y/500 is odd: rows 500–999, 1500–1999 and 2500–2999.
                // The other bands are clean gradients.
                const int noise = (y / 500) % 2 ? static_cast<int>((state >> 16) & 7) : 0;
                // The cast wraps modulo 256. At x = 3999, x/16 = 249, and noise 7 gives 256, which
                // becomes 0.
                row[3 * x] = static_cast<uint8_t>(x / 16 + noise);
                row[3 * x + 1] = static_cast<uint8_t>(y / 12 + noise);
                row[3 * x + 2] = static_cast<uint8_t>((x + y) / 28);
            }
        }
        return bitmap;
    }();
    return *picture;
}

// Each case passes a writer with the same signature. An exception stops the case with its message
// instead of failing the run.
void SaveToMemory(benchmark::State& state, void (*write)(const TBitmap&, TStream&)) {
    const TBitmap& picture = LargePicture();
    size_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream stream;
        try {
            write(picture, stream);
        } catch (const Exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        // Only the last iteration's size is reported; every iteration writes the same picture.
        bytes = stream.Bytes().size();
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    // Bytes processed are iterations × 4000 · 3000 · 3 = 36 million input bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture.Width() *
                            picture.Height() * 3);
}

BENCHMARK_CAPTURE(SaveToMemory, Bmp, WriteBmp)->Unit(benchmark::kMillisecond);
// The settings of the program's JPEG 2000 saves.
void WriteJp2(const TBitmap& bitmap, TStream& stream) {
    // Adapts the JPEG 2000 class to the writer signature SaveToMemory expects, setting quality
    // before the picture is assigned.
    TJpeg2000Bitmap jpeg2000;
    jpeg2000.SetQuality(97);
    jpeg2000.Assign(&bitmap);
    jpeg2000.SaveToStream(stream);
}

BENCHMARK_CAPTURE(SaveToMemory, Jp2, WriteJp2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToMemory, Tga, WriteTga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToMemory, Jpeg, WriteJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToMemory, Png, WritePng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToMemory, Gif, WriteGif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToMemory, Emf, WriteEmf)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillora
