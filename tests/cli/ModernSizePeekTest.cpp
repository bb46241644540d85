// The batch's memory estimate reads WebP, HEIF/AVIF and JPEG XL sizes from
// their headers: files from the formats' own encoders, JPEG XL's packed size
// fields, and damaged headers that must give no size.
#include "cli/CliPictureSize.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

const std::string kData = QUILLORA_TEST_DATA;

TEST(ModernSizePeek, EncodersFilesGiveTheirSize) {
    // Each fixture shows 13 x 7 (the HEIF ones are stored so, whatever turn
    // they are shown with); x265 codes at least 64 x 64 and crops, and the
    // decoder holds the coded picture.
    const struct {
        const char* File;
        uint64_t Pixels;
    } cases[] = {
        {"webp/lossy.webp", 91},
        {"webp/lossless.webp", 91},
        {"webp/alpha.webp", 91},
        {"webp/animated.webp", 91},
        {"heif/x265.heic", 64 * 64},
        {"heif/x265-alpha.heic", 64 * 64},
        {"heif/aom.avif", 91},
        {"heif/sequence.avif", 91},
        {"heif/irot-imir.avif", 91},
        {"jxl/lossless.jxl", 91},
        {"jxl/lossy.jxl", 91},
        {"jxl/animated.jxl", 91},
        {"jxl/orientation6-container.jxl", 91},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const auto size = PeekPictureDimensions(kData + "/" + c.File);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->Width * size->Height, c.Pixels);
    }
}

// A bare codestream of JPEG XL: its signature, then the size fields, least
// significant bit first.
class TJxlHeader {
  public:
    // Pushed one by one: GCC 12 misreads a member's initializer list as
    // uninitialised.
    TJxlHeader() {
        FBytes.push_back(0xFF);
        FBytes.push_back(0x0A);
    }
    TJxlHeader& Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++FBit) {
            if (FBit % 8 == 0) {
                FBytes.push_back(0);
            }
            FBytes.back() = static_cast<uint8_t>(FBytes.back() | (value >> i & 1) << (FBit % 8));
        }
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return FBytes; }

  private:
    std::vector<uint8_t> FBytes;
    int FBit = 16;
};

TEST(ModernSizePeek, JpegXlSizeFields) {
    test::TTempDir dir;
    const struct {
        const char* Name;
        std::vector<uint8_t> Header;
        uint64_t Width, Height;
    } cases[] = {
        // Multiples of 8: five bits each for height / 8 - 1 and width / 8 - 1.
        {"small", TJxlHeader().Bits(1, 1).Bits(5, 5).Bits(0, 3).Bits(7, 5).Bytes(), 64, 48},
        // Height in 13 bits, width as 16:9 of it.
        {"ratio", TJxlHeader().Bits(0, 1).Bits(1, 2).Bits(999, 13).Bits(5, 3).Bytes(), 1777, 1000},
        // Both sides in 30 bits, over the 32-bit range of a product.
        {"huge",
         TJxlHeader()
             .Bits(0, 1)
             .Bits(3, 2)
             .Bits(99999, 30)
             .Bits(0, 3)
             .Bits(3, 2)
             .Bits(199999, 30)
             .Bytes(),
         200000, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File(std::string(c.Name) + ".jxl");
        test::WriteBytes(file, c.Header);
        const auto size = PeekPictureDimensions(file);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->Width, c.Width);
        EXPECT_EQ(size->Height, c.Height);
        EXPECT_EQ(EstimatePictureMemory(file), c.Width * c.Height * 9);
    }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(ModernSizePeek, DamagedHeadersGiveNoSize) {
    test::TTempDir dir;
    const std::vector<uint8_t> heic = test::ReadBytes(kData + "/heif/x265.heic");
    // The first box after the file type claims more than the file holds.
    std::vector<uint8_t> longMeta = heic;
    const size_t meta =
        8 + (size_t{heic[0]} << 24 | size_t{heic[1]} << 16 | size_t{heic[2]} << 8 | heic[3]) - 8;
    ASSERT_EQ(std::string(heic.begin() + meta + 4, heic.begin() + meta + 8), "meta");
    longMeta[meta] = 0x7F;
    const std::vector<uint8_t> container =
        test::ReadBytes(kData + "/jxl/orientation6-container.jxl");
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"cut.webp", Cut(test::ReadBytes(kData + "/webp/lossy.webp"), 24)},
        {"long-meta.heic", longMeta},
        {"cut.heic", Cut(heic, 40)},
        {"signature.jxl", {0xFF, 0x0A}},
        {"cut-fields.jxl", TJxlHeader().Bits(0, 1).Bits(3, 2).Bits(5, 7).Bytes()},
        {"cut-container.jxl", Cut(container, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File(c.Name);
        test::WriteBytes(file, c.Bytes);
        EXPECT_FALSE(PeekPictureDimensions(file).has_value());
    }
}

} // namespace
} // namespace quillora
