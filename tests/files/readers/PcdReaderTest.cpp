#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/ReaderFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillora {
namespace {

using test::At;
using test::Rgb;

constexpr size_t kBase = 96 * 0x800;
constexpr size_t kPair = 768 * 3;

struct TYcc {
    int Luma;
    int Chroma1;
    int Chroma2;
};

// An image pack whose base image pixel (x, y) is ycc(x, y); chroma is taken
// from the even pixel of each 2 x 2 block.
template <typename F> std::vector<uint8_t> Pcd(int orientation, F ycc) {
    std::vector<uint8_t> file(kBase + kPair * 256, 0);
    std::memcpy(file.data() + 0x800, "PCD_IPI", 7);
    file[0x0E02] = static_cast<uint8_t>(orientation);
    for (int y = 0; y < 512; ++y) {
        uint8_t* pair = file.data() + kBase + static_cast<size_t>(y / 2) * kPair;
        for (int x = 0; x < 768; ++x) {
            const TYcc v = ycc(x, y);
            pair[(y % 2) * 768 + x] = static_cast<uint8_t>(v.Luma);
            if (x % 2 == 0 && y % 2 == 0) {
                pair[1536 + x / 2] = static_cast<uint8_t>(v.Chroma1);
                pair[1920 + x / 2] = static_cast<uint8_t>(v.Chroma2);
            }
        }
    }
    return file;
}

TYcc Varied(int x, int y) {
    return {(x + 2 * y) % 256, (x / 2 * 3 + y / 2) % 256, (x / 2 + y / 2 * 5) % 256};
}

TEST(PcdReaderTest, PhotoYccBecomesRgb) {
    // Five colours in the corners and the middle: neutral grey, PhotoYCC
    // white (luma 188), a blue and a red chroma, and zero everything.
    const TYcc colours[5] = {
        {100, 156, 137}, {188, 156, 137}, {100, 206, 137}, {100, 156, 187}, {0, 0, 0}};
    const Rgb expected[5] = {
        {136, 136, 136}, {255, 255, 255}, {136, 114, 247}, {227, 89, 136}, {0, 194, 0}};
    const test::RgbImage image =
        test::Decode(TPCDGraphicClassRef, Pcd(0, [&](int x, int y) {
                         return colours[x < 384 ? (y < 256 ? 0 : 1) : (y < 256 ? 2 : 3)];
                     }));
    ASSERT_EQ(image.Width, 768);
    ASSERT_EQ(image.Height, 512);
    EXPECT_EQ(At(image, 0, 0), expected[0]);
    EXPECT_EQ(At(image, 383, 511), expected[1]);
    EXPECT_EQ(At(image, 767, 0), expected[2]);
    EXPECT_EQ(At(image, 384, 511), expected[3]);
    const test::RgbImage black =
        test::Decode(TPCDGraphicClassRef, Pcd(0, [&](int, int) { return colours[4]; }));
    EXPECT_EQ(At(black, 5, 5), expected[4]);
}

TEST(PcdReaderTest, PortraitPicturesAreTurnedUpright) {
    const test::RgbImage stored = test::Decode(TPCDGraphicClassRef, Pcd(0, Varied));
    // Orientation 1 turns the picture a quarter counter-clockwise: the stored
    // top-right corner becomes the top-left one. Orientation 3 turns it
    // clockwise: the stored bottom-left corner becomes the top-left one.
    // Orientation 2 is not a quarter turn and leaves the picture as stored.
    const test::RgbImage ccw = test::Decode(TPCDGraphicClassRef, Pcd(1, Varied));
    const test::RgbImage cw = test::Decode(TPCDGraphicClassRef, Pcd(3, Varied));
    for (const test::RgbImage* image : {&ccw, &cw}) {
        ASSERT_EQ(image->Width, 512);
        ASSERT_EQ(image->Height, 768);
    }
    for (int y = 0; y < 768; y += 7) {
        for (int x = 0; x < 512; x += 5) {
            ASSERT_EQ(At(ccw, x, y), At(stored, 767 - y, x)) << x << "," << y;
            ASSERT_EQ(At(cw, x, y), At(stored, y, 511 - x)) << x << "," << y;
        }
    }
    EXPECT_EQ(test::MaxDiff(test::Decode(TPCDGraphicClassRef, Pcd(2, Varied)), stored), 0);
}

TEST(PcdReaderTest, BadFilesFailCleanly) {
    const std::vector<uint8_t> good = Pcd(0, Varied);
    std::vector<uint8_t> unsigned_ = good;
    unsigned_[0x800] = 'X';
    EXPECT_THROW(test::Decode(TPCDGraphicClassRef, unsigned_), EInvalidGraphic);
    std::vector<uint8_t> overview = good;
    std::memcpy(overview.data(), "PCD_OPA", 7);
    EXPECT_THROW(test::Decode(TPCDGraphicClassRef, overview), EInvalidGraphic);
    for (size_t size : {size_t{0}, size_t{0x805}, size_t{0x0E00}, kBase + 10, good.size() - 1}) {
        const std::vector<uint8_t> cut(good.begin(),
                                       good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(test::Decode(TPCDGraphicClassRef, cut), EReadError) << size;
    }
}

} // namespace
} // namespace quillora
