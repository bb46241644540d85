#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "files/LoadChecks.h"
#include "files/ReaderFixture.h"

namespace quillora {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    return test::ReadBytes(std::string(QUILLORA_TEST_DATA) + "/heif/" + name);
}

using HeifReaderTest = test::LoadFileTest;

// HEVC and AV1, alpha over white, 10-bit samples, a sequence's first frame,
// rotation and mirroring,
// against heif-convert's and avifdec's decodes.
TEST_F(HeifReaderTest, MatchesTheReferenceDecoders) {
    test::ExpectFixturesMatch(THEIFGraphicClassRef, "heif");
}

TEST_F(HeifReaderTest, EveryExtensionOpensUprightWithItsTransparency) {
    const struct {
        const char* Fixture;
        const char* SavedAs;
        int Width;
        int Height;
        bool Transparent;
    } cases[] = {
        {"x265.heic", "photo.HEIC", 13, 7, false},
        {"x265-alpha.heic", "photo.heif", 13, 7, true},
        {"aom.avif", "photo.hif", 13, 7, false},
        {"alpha.avif", "photo.avif", 13, 7, true},
        // avifenc gives a sequence an alpha channel, opaque or not.
        {"sequence.avif", "moving.avif", 13, 7, true},
        // Stored 13 x 7, shown turned a quarter.
        {"irot-imir.avif", "turned.avif", 7, 13, false},
    };
    for (const auto& c : cases) {
        auto loaded = Load(c.SavedAs, Fixture(c.Fixture));
        EXPECT_EQ(loaded->Width(), c.Width) << c.Fixture;
        EXPECT_EQ(loaded->Height(), c.Height) << c.Fixture;
        EXPECT_EQ(loaded->Transparent(), c.Transparent) << c.Fixture;
    }
}

// A picture saved under another format's extension opens by its contents.
TEST_F(HeifReaderTest, TodaysFormatsOpenWhateverTheirName) {
    const std::string data = QUILLORA_TEST_DATA;
    const std::pair<const char*, const char*> cases[] = {
        {"webp/lossy.webp", "photo.jpg"},
        {"heif/x265.heic", "photo.png"},
        {"heif/aom.avif", "photo.heic"},
        {"jxl/lossy.jxl", "photo.webp"},
        {"jxl/orientation6-container.jxl", "photo.avif"},
    };
    for (const auto& [fixture, name] : cases) {
        auto loaded = Load(name, test::ReadBytes(data + "/" + fixture));
        EXPECT_EQ(loaded->Width() * loaded->Height(), 91) << fixture;
    }
}

TEST_F(HeifReaderTest, DamagedFilesSayWhy) {
    test::ExpectLoadFailure<EInvalidGraphic>(THEIFGraphicClassRef,
                                             {0, 0, 0, 12, 'f', 't', 'y', 'p', 'x', 'y', 'z', 0},
                                             "Invalid or unexpected HEIF image format");
    const std::vector<uint8_t> heic = Fixture("x265.heic");
    // The boxes end inside the metadata: no image can be found.
    test::ExpectLoadFailure<EInvalidGraphic>(THEIFGraphicClassRef,
                                             std::vector<uint8_t>(heic.begin(), heic.begin() + 200),
                                             "The HEIF image is damaged: ");
    // The coded data cut short: the metadata points past the end.
    const std::vector<uint8_t> avif = Fixture("aom.avif");
    test::ExpectLoadFailure<EInvalidGraphic>(THEIFGraphicClassRef,
                                             std::vector<uint8_t>(avif.begin(), avif.end() - 100),
                                             "The AVIF image is damaged: ");
}

} // namespace
} // namespace quillora
