/*
 * Tests the JPEG XL reader in four ways: decoded pixels against reference decodes, size and
 * transparency after loading, which embedded Exif block a path load through LoadPicture keeps, and
 * the error messages for damaged input. Fixture reads byte files from the jxl test-data folder.
 * Box, Offset and the vector operator+ build container files in memory. The Exif test writes each
 * of these to a temporary directory and loads it by path, so the whole load path runs.
 */
#include "files/LoadPicture.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/LoadChecks.h"
#include "files/ReaderFixture.h"

namespace quillora {
namespace {

// Reads a fixture from the jxl subfolder of the directory named by QUILLORA_TEST_DATA.
std::vector<uint8_t> Fixture(const std::string& name) {
    return test::ReadBytes(std::string(QUILLORA_TEST_DATA) + "/jxl/" + name);
}

using JxlReaderTest = test::LoadFileTest;

// Lossless, lossy, alpha over white, the container with a camera orientation
// and the first frame of an animation, against djxl's decodes.
TEST_F(JxlReaderTest, MatchesTheReferenceDecoder) {
    test::ExpectFixturesMatch(TJPEGXLGraphicClassRef, "jxl");
}

TEST_F(JxlReaderTest, OpensUprightWithItsTransparency) {
    // Width and height are read after loading, so they describe the picture once its container
    // orientation is applied.
    auto sideways = Load("sideways.jxl", Fixture("orientation6-container.jxl"));
    EXPECT_EQ(sideways->Width(), 7);
    EXPECT_EQ(sideways->Height(), 13);
    EXPECT_FALSE(sideways->Transparent());
    // The upper-case extension still loads, and the alpha channel sets the transparency flag.
    EXPECT_TRUE(Load("alpha.JXL", Fixture("alpha.jxl"))->Transparent());
    // A GIF's frames come with an alpha channel.
    EXPECT_TRUE(Load("animated.jxl", Fixture("animated.jxl"))->Transparent());
    // A lossy file without alpha stays opaque.
    EXPECT_FALSE(Load("lossy.jxl", Fixture("lossy.jxl"))->Transparent());
}

// An ISO base media box: its size, its type, its content.
std::vector<uint8_t> Box(const std::string& type, const std::vector<uint8_t>& content) {
    // The size counts the 8-byte header as well, so the plain case's Exif content of 4 + 14 bytes
    // gives a box size of 26.
    const auto size = static_cast<uint32_t>(8 + content.size());
    std::vector<uint8_t> box;
    box.reserve(size);
    // The size is written big-endian, most significant byte first.
    for (const int shift : {24, 16, 8, 0}) {
        box.push_back(static_cast<uint8_t>(size >> shift));
    }
    // The type must be four characters, because the size assumes an 8-byte header.
    for (const char letter : type) {
        box.push_back(static_cast<uint8_t>(letter));
    }
    for (const uint8_t byte : content) {
        box.push_back(byte);
    }
    return box;
}

// Chains boxes into one file by returning a new vector and leaving both operands unchanged.
std::vector<uint8_t> operator+(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> joined;
    joined.reserve(a.size() + b.size());
    for (const std::vector<uint8_t>* part : {&a, &b}) {
        for (const uint8_t byte : *part) {
            joined.push_back(byte);
        }
    }
    return joined;
}

// An Exif box's first field: where the TIFF header starts after it.
std::vector<uint8_t> Offset(uint32_t offset) {
    // Big-endian like the box size, so Offset(6) is the bytes 00 00 00 06.
    return {static_cast<uint8_t>(offset >> 24), static_cast<uint8_t>(offset >> 16),
            static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

TEST_F(JxlReaderTest, AnExifBoxAheadOfThePictureIsKept) {
    // The container around a bare codestream, as cjxl writes it for a JPEG
    // with camera data: signature, file type, Exif, codestream.
    const std::vector<uint8_t> head =
        Box("JXL ", {0x0D, 0x0A, 0x87, 0x0A}) +
        Box("ftyp", {'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '});
    // The bare codestream fixture is wrapped whole in one box, so every case decodes the same
    // 13-pixel-wide picture.
    const std::vector<uint8_t> codestream = Box("jxlc", Fixture("lossless.jxl"));
    // A 14-byte TIFF header, which the reader must hand back byte for byte.
    std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> large = tiff;
    // Padded with 0x5A to 300 * 1024 = 307200 bytes.
    large.resize(300 * 1024, 0x5A); // past the first buffer the decoder is given
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        std::vector<uint8_t> Exif;
    };
    // Exif comes back only when its box precedes the codestream and its offset stays inside the
    // content. The other cases yield no Exif but must still load: a 17 << 20 byte box, a box after
    // the codestream, or offset 256 into 14 bytes.
    const Case cases[] = {
        {"plain", head + Box("Exif", Offset(0) + tiff) + codestream, tiff},
        {"after Exif\\0\\0",
         head + Box("Exif", Offset(6) + std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0} + tiff) +
             codestream,
         tiff},
        {"large", head + Box("Exif", Offset(0) + large) + codestream, large},
        {"past the limit", head + Box("Exif", std::vector<uint8_t>(17 << 20, 0)) + codestream, {}},
        {"behind the picture", head + codestream + Box("Exif", Offset(0) + tiff), {}},
        {"bad offset", head + Box("Exif", Offset(256) + tiff) + codestream, {}},
    };
    // Each case overwrites the same file in one temporary directory.
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("camera.jxl");
        test::WriteBytes(path, c.File);
        const TLoadedPicture loaded = LoadPicture(path);
        // A refused Exif box never fails the load of the picture itself.
        EXPECT_EQ(loaded.Picture->Width(), 13);
        EXPECT_EQ(loaded.Embedded.Exif, c.Exif);
    }
}

TEST_F(JxlReaderTest, DamagedFilesSayWhy) {
    // Three bytes with no JPEG XL signature.
    test::ExpectLoadFailure<EInvalidGraphic>(TJPEGXLGraphicClassRef, {0xFF, 0xD8, 0xFF},
                                             "Invalid or unexpected JPEG XL image format");
    const std::vector<uint8_t> lossy = Fixture("lossy.jxl");
    // Only the first 40 bytes of a valid file, so the data runs out.
    test::ExpectLoadFailure<EInvalidGraphic>(
        TJPEGXLGraphicClassRef, std::vector<uint8_t>(lossy.begin(), lossy.begin() + 40),
        "The JPEG XL image ends unexpectedly");
    std::vector<uint8_t> badHeader = lossy;
    // Bytes 2 to 11 become 0xFF, damaging the header after the first two bytes; only a common
    // prefix of the message is checked.
    for (size_t i = 2; i < 12; ++i) {
        badHeader[i] = 0xFF;
    }
    test::ExpectLoadFailure<EInvalidGraphic>(TJPEGXLGraphicClassRef, badHeader, "JPEG XL image");
}

} // namespace
} // namespace quillora
