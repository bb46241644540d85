// Loading a 24-megapixel photo (6000 x 4000) from memory as stored, and the
// same photo marked by its EXIF data as taken sideways (Orientation 6), which
// the reader turns upright while loading. The ratio of the two is the cost of
// the turn.
#include "complib/bitmapStuff.h"
#include "files/JpegWriter.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace quillora {
namespace {

std::vector<uint8_t> PhotoJpeg() {
    auto bitmap = NewBitmap(6000, 4000, clNone);
    uint32_t state = 1;
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x) {
            state = state * 1103515245u + 12345u;
            const auto noise = static_cast<int>((state >> 16) & 7);
            row[3 * x] = static_cast<uint8_t>(x / 24 + noise);
            row[3 * x + 1] = static_cast<uint8_t>(y / 16 + noise);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) / 40);
        }
    }
    TMemoryStream stream;
    WriteJpeg(*bitmap, stream);
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

// An APP1 Exif segment right after SOI: a little-endian TIFF header and one
// directory holding Orientation (274) as a SHORT.
std::vector<uint8_t> WithOrientation(std::vector<uint8_t> jpeg, uint8_t value) {
    const std::vector<uint8_t> content = {
        'E',  'x',  'i', 'f', 0, 0,                       //
        'I',  'I',  42,  0,   8, 0, 0, 0,                 // header, directory at 8
        1,    0,                                          // one entry
        0x12, 0x01, 3,   0,   1, 0, 0, 0, value, 0, 0, 0, // Orientation, one SHORT
        0,    0,    0,   0};                              // no next directory
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, static_cast<uint8_t>(content.size() + 2)};
    segment.insert(segment.end(), content.begin(), content.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

const std::vector<uint8_t>& Photo(uint8_t orientation) {
    static const std::vector<uint8_t> upright = PhotoJpeg();
    static const std::vector<uint8_t> sideways = WithOrientation(upright, 6);
    return orientation == 6 ? sideways : upright;
}

void LoadJpeg(benchmark::State& state, uint8_t orientation) {
    const std::vector<uint8_t>& file = Photo(orientation);
    for (auto _ : state) {
        auto reader = TJPEGImageClassRef.Create();
        try {
            reader->LoadFromStream(file);
        } catch (const Exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(reader->Width());
        if (reader->Width() != (orientation == 6 ? 4000 : 6000)) {
            state.SkipWithError("not turned as expected");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 6000 * 4000);
}

BENCHMARK_CAPTURE(LoadJpeg, Stored24MP, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadJpeg, Orientation6_24MP, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillora
