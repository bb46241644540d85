/*
 * Builds GIFs with WriteGif and checks what the GIF reader makes of them. Only the first frame is
 * drawn, on a white canvas grown to hold every frame, and interlaced rows end up in order. Damage
 * past the first frame is tolerated, while broken headers raise GIFException with a telling
 * message. Expected paints single pixels onto a white image so that ToRgb output can be compared
 * exactly.
 */
#include "files/readers/GifReader.h"
#include "files/ClipboardFormats.h"
#include "files/readers/GraphicClasses.h"

#include "files/LibFixtures.h"
#include "files/LoadChecks.h"
#include "files/SuiteManifest.h"

namespace quillora {
namespace {

// Index 0 is black, 1 red, 2 green and 3 blue; frame 1 uses 3 as its transparent index.
const std::vector<GifColorType> kColors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 4x3 screen; frame 1 is 2x2 at (1, 1) with blue (3) transparent; frame 2
// is 6x5 at (2, 0), reaching past the screen to 8x5.
std::vector<uint8_t> Animation() {
    return test::WriteGif(4, 3, kColors,
                          {{1, 1, 2, 2, {1, 3, 2, 1}, 3},
                           {2, 0, 6, 5, std::vector<uint8_t>(30, 2), NO_TRANSPARENT_COLOR}});
}

test::RgbImage Expected(int width, int height,
                        const std::vector<std::pair<std::pair<int, int>, GifColorType>>& pixels) {
    // Untouched pixels stay white, the colour the reader leaves wherever no frame pixel is drawn
    // or the pixel is transparent.
    test::RgbImage image{width, height, std::vector<uint8_t>(width * height * 3, 255)};
    for (const auto& [at, c] : pixels) {
        uint8_t* p = image.Rgb.data() + (at.second * width + at.first) * 3;
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
    }
    return image;
}

using GifReaderTest = test::LoadFileTest;

TEST_F(GifReaderTest, FirstFrameOnTheScreenEnlargedToEveryFrame) {
    for (const char* name : {"anim.gif", "ANIM.GIF"}) {
        auto loaded = Load(name, Animation());
        EXPECT_FALSE(loaded->Transparent());
        const test::RgbImage expected =
            Expected(8, 5, {{{1, 1}, kColors[1]}, {{1, 2}, kColors[2]}, {{2, 2}, kColors[1]}});
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), expected), 0) << name;
    }
}

TEST_F(GifReaderTest, InterlacedRowsLandInPlace) {
    std::vector<uint8_t> indices(3 * 11);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Row r holds index r % 4; 11 rows give every one of the four interlace passes some rows,
        // including the pass that starts at row 1.
        indices[i] = static_cast<uint8_t>((i / 3) % 4);
    }
    auto plain = Load("plain.gif", test::WriteGif(3, 11, kColors, {{0, 0, 3, 11, indices}}));
    auto interlaced =
        Load("inter.gif", test::WriteGif(3, 11, kColors, {{0, 0, 3, 11, indices, -1, true}}));
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*plain), test::ToRgb(*interlaced)), 0);
    EXPECT_EQ(test::ToRgb(*plain).Rgb[3 * 3 * 10 + 2], 0); // row 10 is index 2, green
}

TEST_F(GifReaderTest, BothClassesAndTheClipboardFormatAreRegistered) {
    EXPECT_EQ(FileFormats().FindClipboardFormat(kGifClipboardFormat), &TGIFImageClassRef);
    EXPECT_EQ(FileFormats().FindExt("gif")->GraphicClass, &TGIFImageClassRef);
    auto graphic = TGIFGraphicClassRef.Create();
    graphic->LoadFromStream(Animation());
    EXPECT_EQ(graphic->Width(), 8);
    EXPECT_EQ(graphic->Height(), 5);
}

TEST_F(GifReaderTest, DamageAfterTheFirstFrameOnlyLosesLaterFrames) {
    const std::vector<uint8_t> gif = Animation();
    // Dropping the last 6 bytes cuts into the end of frame 2's data, yet the width still reaches 8
    // and the picture equals the intact load.
    auto loaded = Load("cut.gif", {gif.begin(), gif.end() - 6});
    EXPECT_EQ(loaded->Width(), 8);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(*Load("anim.gif", gif))), 0);
}

// Rewrites a 16-bit little-endian field.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    return bytes;
}

TEST_F(GifReaderTest, BadFilesRaiseGifExceptions) {
    const std::vector<uint8_t> gif = Animation();
    // Header 13 bytes, map 12, control block 8, then the first descriptor.
    const size_t desc = 13 + 12 + 8;
    ASSERT_EQ(gif[desc], ',');
    // desc + 5 and desc + 7 are the frame's width and height, after the ',' and its left and top
    // words, while 6 and 8 are the screen's. desc + 12 keeps the 10-byte descriptor and two bytes
    // of what follows it.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0}, "Invalid GIF signature"},
        {{}, "Premature end of GIF data"},
        {{gif.begin(), gif.begin() + desc + 12}, "Premature end of GIF data"},
        {Patched(Patched(gif, desc + 5, 65535), desc + 7, 65535), "more than its data can hold"},
        {Patched(Patched(gif, 6, 65535), 8, 65535), "more than its data can hold"},
        {Patched(gif, desc + 5, 0), "Invalid GIF image size 0x2"},
    };
    for (const auto& [bytes, text] : cases) {
        test::ExpectLoadFailure<GIFException>(TGIFImageClassRef, bytes, text);
    }
}

TEST(GifSuites, MatchReferences) {
    if (test::SuiteDir().empty()) {
        GTEST_SKIP() << "no decoder suites on this machine";
    }
    // Frame transparency never reaches the flag.
    test::CheckSuiteFiles({"gif"}, [](const test::SuiteEntry&) { return false; });
}

} // namespace
} // namespace quillora
