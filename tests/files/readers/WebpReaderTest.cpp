/*
 * Checks the WebP reader against fixture files from the test data folder. It compares decoded
 * pixels with a reference decode, and the transparency flag with whether a file carries alpha. It
 * checks the error type and message for shortened or altered files, and checks that an oversized
 * header is refused by the pixel limit. Each case loads through the shared load fixture with the
 * WebP graphic class.
 */
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/LoadChecks.h"
#include "files/ReaderFixture.h"
#include "platform/SizeCheck.h"

namespace quillora {
namespace {

// Joins the compiled-in test data root with the webp subfolder, so every fixture name is relative
// to that folder.
std::vector<uint8_t> Fixture(const std::string& name) {
    return test::ReadBytes(std::string(QUILLORA_TEST_DATA) + "/webp/" + name);
}

using WebpReaderTest = test::LoadFileTest;

// Lossy, lossless, alpha (over white) and the first frame of an animation,
// each against dwebp's decode.
TEST_F(WebpReaderTest, MatchesTheReferenceDecoder) {
    test::ExpectFixturesMatch(TWebPGraphicClassRef, "webp");
}

TEST_F(WebpReaderTest, AlphaMarksThePictureTransparent) {
    for (const auto& [name, transparent] : {std::pair{"alpha.webp", true},
                                            {"alpha-lossless.webp", true},
                                            {"lossy.webp", false},
                                            {"animated.webp", false}}) {
        auto loaded = Load(name, Fixture(name));
        // The lossy and animated fixtures must report no transparency, while both alpha files must
        // report it.
        EXPECT_EQ(loaded->Transparent(), transparent) << name;
        // All four fixtures are 13 x 7, so the size is checked alongside the flag.
        EXPECT_EQ(loaded->Width(), 13) << name;
        EXPECT_EQ(loaded->Height(), 7) << name;
    }
}

TEST_F(WebpReaderTest, DamagedFilesSayWhy) {
    const std::vector<uint8_t> lossy = Fixture("lossy.webp");
    // Four bytes are only the RIFF tag, and this is refused as an unexpected format rather than as
    // a short file.
    test::ExpectLoadFailure<EInvalidGraphic>(TWebPGraphicClassRef, {'R', 'I', 'F', 'F'},
                                             "Invalid or unexpected WebP image format");
    // The first 40 bytes keep a valid container start but cut the image data, which gives the
    // ends-unexpectedly message instead.
    test::ExpectLoadFailure<EInvalidGraphic>(
        TWebPGraphicClassRef, std::vector<uint8_t>(lossy.begin(), lossy.begin() + 40),
        "The WebP image ends unexpectedly");
    // The frame header's start code broken.
    std::vector<uint8_t> badStart = lossy;
    // XOR with 0xFF flips every bit, so byte 23 is certain to differ from its original value.
    badStart[23] ^= 0xFF;
    test::ExpectLoadFailure<EInvalidGraphic>(TWebPGraphicClassRef, badStart, "WebP image");
    const std::vector<uint8_t> animated = Fixture("animated.webp");
    // Dropping the last 30 bytes cuts into the animation's final chunks.
    test::ExpectLoadFailure<EInvalidGraphic>(
        TWebPGraphicClassRef, std::vector<uint8_t>(animated.begin(), animated.end() - 30),
        "WebP image");
}

TEST_F(WebpReaderTest, SizeIsCheckedBeforeDecoding) {
    // The lossless header holds width - 1 and height - 1 in 14 bits each:
    // 16384 x 16384 here, over a limit of a million pixels.
    std::vector<uint8_t> huge = Fixture("lossless.webp");
    // The size bytes are patched by position, so this first confirms that the chunk at offset 12
    // is lossless.
    ASSERT_EQ(std::string(huge.begin() + 12, huge.begin() + 16), "VP8L");
    // Packs 0x3FFF into bits 0 to 13 and 0x3FFF into bits 14 to 27. That gives 0x0FFFFFFF, which
    // reads back as 16384 x 16384 once one is added to each side.
    const uint32_t sides = 0x3FFFu | 0x3FFFu << 14;
    for (int i = 0; i < 4; ++i) {
        // The 28 bits sit little-endian in bytes 21 to 24, after the signature byte. The top four
        // bits of byte 24 hold other header fields, so they are kept and only its low nibble is
        // rewritten.
        const auto keep = static_cast<uint8_t>(i == 3 ? huge[21 + i] & 0xF0 : 0);
        huge[21 + i] = static_cast<uint8_t>(keep | ((sides >> (8 * i)) & 0xFF));
    }
    // SetMaxPixels returns the old limit for restoring afterwards. 16384 x 16384 is 268435456
    // pixels, far over the one million set here.
    const uint64_t previous = SetMaxPixels(1000000);
    test::ExpectLoadFailure<EOutOfMemory>(TWebPGraphicClassRef, huge, "16384 x 16384");
    SetMaxPixels(previous);
}

} // namespace
} // namespace quillora
