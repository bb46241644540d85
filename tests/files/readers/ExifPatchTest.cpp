// A camera's EXIF block fitted to a saved picture: upright, its new size, no
// thumbnail, no location unless asked; damaged blocks dropped.
#include "files/readers/ExifPatch.h"
#include "files/readers/ExifOrientation.h"

#include "files/readers/CameraBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillora::test {
namespace {

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

TEST(ExifPatchTest, UprightResizedWithoutThumbnailOrLocation) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const TCameraBlock block(big);
        ASSERT_EQ(TiffDataOrientation(block.Bytes), TOrientation::QuarterTurnRight);
        const std::vector<uint8_t> out = PatchExif(block.Bytes, {70000, 300, false});
        // The cleared GPS directory, thumbnail directory and thumbnail were
        // the tail: it is cut off.
        ASSERT_EQ(out.size(), TCameraBlock::kGps);
        EXPECT_EQ(TiffDataOrientation(out), TOrientation::Upright);
        EXPECT_EQ(block.Get(out, TCameraBlock::kMain, 2), 3u);          // the GPS entry is gone
        EXPECT_EQ(block.Get(out, TCameraBlock::kMain + 2 + 36, 4), 0u); // no thumbnail
        // The pixel size, as LONGs: 70000 does not fit a SHORT.
        const uint32_t width = TCameraBlock::kCamera + 2;
        EXPECT_EQ(block.Get(out, width + 2, 2), 4u);
        EXPECT_EQ(block.Get(out, width + 8, 4), 70000u);
        EXPECT_EQ(block.Get(out, width + 12 + 8, 4), 300u);
        // The maker and the maker note stay.
        EXPECT_TRUE(Contains(out, {'Q', 'u', 'i', 'l', 'l', 'o', 'r', 'a', 'C', 'a', 'm'}));
        EXPECT_EQ(out[TCameraBlock::kMakerNote], 0xAB);
        // A patched block is a sound block.
        EXPECT_EQ(PatchExif(out, {70000, 300, false}), out);
    }
}

TEST(ExifPatchTest, LocationKeptOnRequest) {
    const TCameraBlock block(false);
    const std::vector<uint8_t> out = PatchExif(block.Bytes, {10, 20, true});
    ASSERT_EQ(out.size(), TCameraBlock::kThumbnailDirectory);
    EXPECT_EQ(block.Get(out, TCameraBlock::kMain, 2), 4u);
    EXPECT_EQ(block.Get(out, TCameraBlock::kLatitude, 4), 0x47470000u);
}

TEST(ExifPatchTest, LocationBytesClearedWhenNotLast) {
    // A thumbnail kept elsewhere does not matter: whatever follows the GPS
    // data, its bytes are cleared, not merely unlinked.
    TCameraBlock block(false);
    block.Bytes.resize(300, 0x11); // trailing bytes nobody points at
    const std::vector<uint8_t> out = PatchExif(block.Bytes, {1, 1, false});
    ASSERT_EQ(out.size(), 300u);
    for (uint32_t at = TCameraBlock::kGps; at < TCameraBlock::kSize; ++at) {
        EXPECT_EQ(out[at], 0) << at;
    }
}

TEST(ExifPatchTest, DamagedBlocksDropped) {
    struct Case {
        const char* Name;
        uint32_t At;
        int Size;
        uint32_t Value;
    };
    const uint32_t main = TCameraBlock::kMain + 2;
    const Case cases[] = {
        {"main directory past the end", 4, 4, 5000},
        {"main directory in the header", 4, 4, 2},
        {"entry count past the end", TCameraBlock::kMain, 2, 400},
        {"maker string past the end", main + 8, 4, 250},
        {"camera directory past the end", main + 24 + 8, 4, 0xFFFFFFF0},
        {"camera directory loops to the main one", main + 24 + 8, 4, TCameraBlock::kMain},
        {"GPS directory past the end", main + 36 + 8, 4, 254},
        {"unknown value type", TCameraBlock::kCamera + 2 + 2, 2, 99},
        {"maker note past the end", TCameraBlock::kCamera + 2 + 24 + 8, 4, 250},
        {"thumbnail past the end", TCameraBlock::kThumbnailDirectory + 2 + 12 + 8, 4, 41},
        {"thumbnail directory past the end", main + 48, 4, 255},
        {"byte order mark", 0, 2, 0x4949 ^ 1},
        {"TIFF number", 2, 2, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCameraBlock block(false);
        if (c.Size == 2) {
            block.Put16(c.At, c.Value);
        } else {
            block.Put32(c.At, c.Value);
        }
        EXPECT_TRUE(PatchExif(block.Bytes, {1, 1, false}).empty());
    }
    EXPECT_TRUE(PatchExif(std::vector<uint8_t>{'I', 'I', 42, 0}, {1, 1, false}).empty());
}

} // namespace
} // namespace quillora::test
