// Shared by the reader tests: decoding hand-made files through a reader class.
#pragma once

#include "platform/RasterGraphic.h"

#include "support/ByteBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillora::test {

// Loads bytes with a fresh object of the reader class; the result must be an
// opaque 24-bit picture.
inline RgbImage Decode(const TGraphicClass& reader, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<TGraphic> graphic = reader.Create();
    graphic->LoadFromStream(bytes);
    EXPECT_FALSE(graphic->Transparent());
    const auto& raster = dynamic_cast<const TRasterGraphic&>(*graphic);
    EXPECT_EQ(raster.Image().PixelFormat(), pf24bit);
    return ToRgb(raster.Image());
}

inline std::array<int, 3> At(const RgbImage& image, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * image.Width + x) * 3;
    return {image.Rgb[i], image.Rgb[i + 1], image.Rgb[i + 2]};
}

using Rgb = std::array<int, 3>;

// Cuts a row into the packets of a run-length coder: runs of at least minRun
// equal values, and literal stretches that stop where such a run begins; no
// packet is longer than maxPacket. Calls run(count, value) and
// literal(first, count) in order.
template <typename T, typename Run, typename Literal>
void SplitPackets(const std::vector<T>& row, size_t minRun, size_t maxPacket, Run run,
                  Literal literal) {
    auto runAt = [&](size_t i) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < maxPacket) {
            ++n;
        }
        return n;
    };
    for (size_t i = 0; i < row.size();) {
        const size_t repeat = runAt(i);
        if (repeat >= minRun) {
            run(repeat, row[i]);
            i += repeat;
            continue;
        }
        size_t n = 0;
        while (i + n < row.size() && n < maxPacket && (n == 0 || runAt(i + n) < minRun)) {
            ++n;
        }
        literal(i, n);
        i += n;
    }
}

// The files of tests/data/readers.tsv in folder (made by
// tools/make-reader-fixtures.py) must load with the reader class and match
// their reference pictures within the listed tolerance.
inline void ExpectFixturesMatch(const TGraphicClass& reader, const std::string& folder) {
    const std::string data = QUILLORA_TEST_DATA;
    std::ifstream manifest(data + "/readers.tsv");
    ASSERT_TRUE(manifest) << "tests/data/readers.tsv is missing";
    std::string line;
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string file, reference, tolerance;
        if (line.empty() || line[0] == '#' || !(fields >> file >> reference >> tolerance) ||
            file.rfind(folder + "/", 0) != 0) {
            continue;
        }
        std::unique_ptr<TGraphic> graphic = reader.Create();
        graphic->LoadFromFile(data + "/" + file);
        const auto& raster = dynamic_cast<const TRasterGraphic&>(*graphic);
        const int allowed =
            tolerance == "exact" ? 0 : std::stoi(tolerance.substr(tolerance.find(':') + 1));
        const RgbImage expected = ReadPpm(data + "/reader-references/" + reference);
        const int diff = MaxDiff(ToRgb(raster.Image()), expected);
        EXPECT_TRUE(diff >= 0 && diff <= allowed) << file << ": largest difference " << diff;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no fixtures for " << folder;
}

} // namespace quillora::test
