// The stages of GIF writing on a 4000 x 3000 photo-like picture: octree
// quantisation, mapping to the working palette (fast and plain search), LZW
// coding, and the whole writer.
#include "complib/bitmapStuff.h"
#include "files/GifLzw.h"
#include "files/GifOctree.h"
#include "files/GifPalette.h"
#include "files/GifWriter.h"
#include "platform/PixelAccess.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace quillora {
namespace {

// Soft shading of three hues with fine grain, so that neighbouring pixels
// rarely repeat a colour exactly, as in a photograph.
const TBitmap& Photo() {
    // The picture is built once, on the first call, and every benchmark in this file then reads
    // the same pixels.
    static const std::unique_ptr<TBitmap> picture = [] {
        auto bitmap = NewBitmap(4000, 3000, clNone);
        uint32_t state = 7;
        for (int32_t y = 0; y < bitmap->Height(); ++y) {
            uint8_t* row = bitmap->ScanLine(y);
            for (int32_t x = 0; x < bitmap->Width(); ++x) {
                // Unsigned arithmetic wraps modulo 2^32, so the generator steps once per pixel and
                // gives the same sequence on every run.
                state = state * 1664525u + 1013904223u;
                // sin·cos lies in −1..1, so shade lies in 0..1. It changes slowly: the sine
                // repeats about every 2094 columns.
                const double shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.004);
                // The top four bits give 0..15, so grain is −8..7.
                const int grain = static_cast<int>((state >> 24) & 15) - 8;
                auto channel = [&](double base) {
                    // base·shade + grain can leave the byte range. For example, 250·1.0 + 7 = 257
                    // is clamped to 255, and 0 + (−8) is clamped to 0.
                    const int v = static_cast<int>(base * shade) + grain;
                    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                };
                // The first base grows from 90 to about 229.8 and restarts every 700 columns; the
                // second adds 0..89.9 and restarts every 900 rows. The byte at 3·x goes last in
                // AddColor and Find calls.
                row[3 * x] = channel(90 + x % 700 / 5.0);
                row[3 * x + 1] = channel(160 + y % 900 / 10.0);
                row[3 * x + 2] = channel(250);
            }
        }
        return bitmap;
    }();
    return *picture;
}

// Feeds all 12 million pixels to one quantiser, so each call repeats the whole quantisation.
std::vector<TPaletteEntry> QuantisePhoto() {
    const TBitmap& picture = Photo();
    TColorQuantizer quantizer;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.ScanLine(y);
        // Each pixel is three bytes, so row steps by 3 in step with x.
        for (int32_t x = 0; x < picture.Width(); ++x, row += 3) {
            quantizer.AddColor(row[2], row[1], row[0]);
        }
    }
    return quantizer.Colors();
}

void Quantise(benchmark::State& state) {
    for (auto _ : state) {
        // The palette goes to DoNotOptimize so the quantisation cannot be dropped.
        benchmark::DoNotOptimize(QuantisePhoto());
    }
}
BENCHMARK(Quantise)->Unit(benchmark::kMillisecond);

// Setup code calls this outside the timed loops, so this full quantisation is not measured there.
TWorkingPalette PhotoPalette() {
    return BuildWorkingPalette(QuantisePhoto());
}

// Maps every rowStep-th row (the plain search is too slow for all of them)
// with a search made afresh for each run.
template <typename MakeFind>
void MapRows(benchmark::State& state, int32_t rowStep, MakeFind makeFind) {
    const TBitmap& picture = Photo();
    // Holds a single row and is overwritten for every row; only the work of filling it matters.
    std::vector<uint8_t> indices(static_cast<size_t>(picture.Width()));
    // Counts the pixels actually mapped. With rowStep 10 that is 300 rows · 4000 = 1.2 million per
    // iteration, so items per second compare fairly with the full-row case.
    int64_t pixels = 0;
    for (auto _ : state) {
        // Calls makeFind inside the timed loop, so building the search is part of every
        // measurement.
        auto find = makeFind();
        for (int32_t y = 0; y < picture.Height(); y += rowStep) {
            const uint8_t* row = picture.ScanLine(y);
            for (int32_t x = 0; x < picture.Width(); ++x, row += 3) {
                indices[static_cast<size_t>(x)] = find(row[2], row[1], row[0]);
            }
            pixels += picture.Width();
        }
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(pixels);
}

void MapNearest(benchmark::State& state) {
    const TWorkingPalette palette = PhotoPalette();
    MapRows(state, 1, [&] {
        // The search is captured by value. mutable lets the lambda call non-const members of its
        // own copy.
        return [search = TNearestColorSearch(palette)](uint8_t r, uint8_t g, uint8_t b) mutable {
            return search.Find(r, g, b);
        };
    });
}
BENCHMARK(MapNearest)->Unit(benchmark::kMillisecond);

void MapPlain(benchmark::State& state) {
    const TWorkingPalette palette = PhotoPalette();
    // The plain search takes the palette as a TPaletteData copied from the working palette's
    // range.
    const TPaletteData table(palette.begin(), palette.end());
    // A step of 10 rows keeps each iteration short.
    MapRows(state, 10, [&] {
        return [&table](uint8_t r, uint8_t g, uint8_t b) {
            return static_cast<uint8_t>(NearestIndex(table, RGBColor(r, g, b)));
        };
    });
}
BENCHMARK(MapPlain)->Unit(benchmark::kMillisecond);

void LzwCode(benchmark::State& state) {
    const TBitmap& picture = Photo();
    const TWorkingPalette palette = PhotoPalette();
    // Maps every pixel before timing starts, so the loop measures only the coding.
    TNearestColorSearch search(palette);
    std::vector<uint8_t> indices;
    indices.reserve(static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()));
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x, row += 3) {
            indices.push_back(search.Find(row[2], row[1], row[0]));
        }
    }
    for (auto _ : state) {
        // Each iteration gets a fresh stream, so output never accumulates across iterations.
        TMemoryStream stream;
        WriteGifImageData(indices, 8, stream);
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
    // Items are iterations × 12 million indices, giving indices coded per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(indices.size()));
}
BENCHMARK(LzwCode)->Unit(benchmark::kMillisecond);

void WriteWholeGif(benchmark::State& state) {
    const TBitmap& picture = Photo();
    size_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream stream;
        WriteGif(picture, stream);
        // Only the size from the last iteration is kept and reported as file_bytes.
        bytes = stream.Bytes().size();
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(WriteWholeGif)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillora
