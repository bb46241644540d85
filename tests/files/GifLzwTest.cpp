#include "files/GifLzw.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace quillora {
namespace {

struct Code {
    unsigned Value;
    int Width;
};

std::vector<uint8_t> Pack(const std::vector<Code>& codes) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const Code& code : codes) {
        bits |= code.Value << count;
        count += code.Width;
        for (; count >= 8; count -= 8, bits >>= 8) {
            bytes.push_back(static_cast<uint8_t>(bits));
        }
    }
    if (count > 0) {
        bytes.push_back(static_cast<uint8_t>(bits));
    }
    return bytes;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int minCodeSize) {
    TMemoryStream stream;
    WriteGifImageData(pixels, minCodeSize, stream);
    return stream.Bytes();
}

// Checks the block layout (code size byte, full 255-byte sub-blocks, a
// shorter last one, the terminator) and returns the joined code bytes.
std::vector<uint8_t> Unblock(const std::vector<uint8_t>& data, int minCodeSize) {
    std::vector<uint8_t> codes;
    EXPECT_GE(data.size(), 2u);
    EXPECT_EQ(data.front(), minCodeSize);
    size_t pos = 1;
    while (pos < data.size() && data[pos] != 0) {
        const size_t length = data[pos];
        EXPECT_LE(pos + 1 + length, data.size());
        codes.insert(codes.end(), data.begin() + static_cast<ptrdiff_t>(pos + 1),
                     data.begin() +
                         static_cast<ptrdiff_t>(std::min(pos + 1 + length, data.size())));
        pos += 1 + length;
        if (pos < data.size() && data[pos] != 0) {
            EXPECT_EQ(length, 255u) << "only the last sub-block may be short";
        }
    }
    EXPECT_EQ(pos, data.size() - 1) << "the terminator must end the data";
    return codes;
}

TEST(GifLzwTest, OnePixelIsClearPixelEndInOneShortSubBlock) {
    const auto data = Encode({0xA5}, 8);
    const auto codes = Pack({{256, 9}, {0xA5, 9}, {257, 9}});
    ASSERT_EQ(codes.size(), 4u);
    std::vector<uint8_t> expected{8, 4};
    expected.insert(expected.end(), codes.begin(), codes.end());
    expected.push_back(0);
    EXPECT_EQ(data, expected);

    // The smallest code size: clear 4, end 5, three bits each.
    EXPECT_EQ(Encode({1}, 2), (std::vector<uint8_t>{2, 2, 0x4C, 0x01, 0}));
}

TEST(GifLzwTest, RepeatedStringsAreSentAsOneCode) {
    // Four zeros are 0, 6 (= "0 0"), 0; six zeros are 0, 6, 7 (= "0 0 0").
    // Either way the last pixel code leaves 8 as the next free code, so the
    // end code takes 4 bits.
    EXPECT_EQ(Unblock(Encode({0, 0, 0, 0}, 2), 2), Pack({{4, 3}, {0, 3}, {6, 3}, {0, 3}, {5, 4}}));
    EXPECT_EQ(Unblock(Encode({0, 0, 0, 0, 0, 0}, 2), 2),
              Pack({{4, 3}, {0, 3}, {6, 3}, {7, 3}, {5, 4}}));
}

// Pixels in which no two neighbours repeat an earlier pair: every pixel is
// sent as its own code and adds one table entry, so the code count decides
// the width and the clear points.
std::vector<uint8_t> DistinctPairs(size_t count) {
    std::vector<uint8_t> pixels{0};
    std::set<std::pair<int, int>> used;
    while (pixels.size() < count) {
        const int last = pixels.back();
        int next = 255;
        while (used.count({last, next}) != 0) {
            --next;
        }
        used.insert({last, next});
        pixels.push_back(static_cast<uint8_t>(next));
    }
    return pixels;
}

TEST(GifLzwTest, CodeWidthGrowsAtPowersOfTwoAndRestartsAfterClear) {
    const auto pixels = DistinctPairs(5000);
    // The width after the k-th pixel code: 255 codes of 9 bits, then 10 bits
    // from the 256th, 11 from the 768th, 12 from the 1792nd; after the
    // 3838th the next free code would be 4095, so a clear code follows at
    // 12 bits and the widths start again at 9.
    std::vector<Code> expected{{256, 9}};
    auto widthOf = [](size_t k) { return k < 256 ? 9 : k < 768 ? 10 : k < 1792 ? 11 : 12; };
    for (size_t k = 1; k <= pixels.size(); ++k) {
        const size_t sinceClear = k <= 3838 ? k : k - 3838;
        expected.push_back({pixels[k - 1], widthOf(sinceClear)});
        if (k == 3838) {
            expected.push_back({256, 12});
        }
    }
    expected.push_back({257, widthOf(pixels.size() - 3838 + 1)});
    EXPECT_EQ(Unblock(Encode(pixels, 8), 8), Pack(expected));
}

TEST(GifLzwTest, PixelOutsideTheCodeSizeIsRefused) {
    try {
        Encode({0, 1, 4}, 2);
        FAIL() << "expected EInvalidGraphic";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Color not in color table");
    }
    EXPECT_THROW(Encode({0}, 9), EInvalidGraphic);
    EXPECT_THROW(Encode({0}, 1), EInvalidGraphic);
}

} // namespace
} // namespace quillora
