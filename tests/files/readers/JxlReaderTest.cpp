#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/LoadChecks.h"
#include "files/ReaderFixture.h"

namespace quillora {
namespace {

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
    auto sideways = Load("sideways.jxl", Fixture("orientation6-container.jxl"));
    EXPECT_EQ(sideways->Width(), 7);
    EXPECT_EQ(sideways->Height(), 13);
    EXPECT_FALSE(sideways->Transparent());
    EXPECT_TRUE(Load("alpha.JXL", Fixture("alpha.jxl"))->Transparent());
    // A GIF's frames come with an alpha channel.
    EXPECT_TRUE(Load("animated.jxl", Fixture("animated.jxl"))->Transparent());
    EXPECT_FALSE(Load("lossy.jxl", Fixture("lossy.jxl"))->Transparent());
}

TEST_F(JxlReaderTest, DamagedFilesSayWhy) {
    test::ExpectLoadFailure<EInvalidGraphic>(TJPEGXLGraphicClassRef, {0xFF, 0xD8, 0xFF},
                                             "Invalid or unexpected JPEG XL image format");
    const std::vector<uint8_t> lossy = Fixture("lossy.jxl");
    test::ExpectLoadFailure<EInvalidGraphic>(
        TJPEGXLGraphicClassRef, std::vector<uint8_t>(lossy.begin(), lossy.begin() + 40),
        "The JPEG XL image ends unexpectedly");
    std::vector<uint8_t> badHeader = lossy;
    for (size_t i = 2; i < 12; ++i) {
        badHeader[i] = 0xFF;
    }
    test::ExpectLoadFailure<EInvalidGraphic>(TJPEGXLGraphicClassRef, badHeader, "JPEG XL image");
}

} // namespace
} // namespace quillora
