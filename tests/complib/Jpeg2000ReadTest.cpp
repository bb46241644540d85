/*
 * Checks how TJpeg2000Bitmap reads JPEG 2000 data. Raw codestreams and JP2 files are built by the
 * fixture helpers, decoded, and compared pixel by pixel with colours worked out separately from
 * the same fixture samples. Expected builds that reference image by asking a per-case Expectation
 * for the colour of each pixel, fed with each component's sample as picked through its subsampling
 * factors. A parameterised suite covers how component counts, colour spaces and channel
 * definitions map to red, green, blue and opacity. The remaining tests cover sample scaling,
 * subsampling, sYCC conversion, the messages for unknown or corrupt input, refusal of oversized
 * declarations, keeping the picture after a failed load, the format registry and the grey palette.
 */
#include "Jpeg2000Fixtures.h"

#include "complib/bitmapStuff.h"
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "complib/jpeg2000/jpeg2000reader.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillora {
namespace {

using test::TCdefEntry;

// Colour-space codes passed to MakeJp2 for the colr box; the layout cases also pass 12, a code
// they treat as unknown to the reader.
constexpr uint32_t kSRGB = 16;
constexpr uint32_t kGrey = 17;
constexpr uint32_t kSYCC = 18;

// What the reader should make of a fixture: the colour of pixel (x, y) from
// the samples at that pixel (a subsampled component's sample covering it).
using Expectation = std::function<TColor(const std::vector<int32_t>& samples)>;

// Emits three bytes per pixel in R, G, B order, row by row, so the result lines up with what ToRgb
// gives for a loaded picture.
test::RgbImage Expected(const test::TFixtureImage& image, const Expectation& colour) {
    test::RgbImage rgb{static_cast<int32_t>(image.Width), static_cast<int32_t>(image.Height), {}};
    for (uint32_t y = 0; y < image.Height; ++y) {
        for (uint32_t x = 0; x < image.Width; ++x) {
            std::vector<int32_t> samples;
            for (uint32_t c = 0; c < image.Components.size(); ++c) {
                const test::TComponentLayout& component = image.Components[c];
                // Integer division maps a pixel to the sample whose block covers it: with Dx = 2,
                // pixels 4 and 5 both read sample 2, and with Dx = 3 on a width of 7 the last
                // block holds only pixel 6.
                samples.push_back(image.Sample(c, x / component.Dx, y / component.Dy));
            }
            const TColor color = colour(samples);
            rgb.Rgb.insert(rgb.Rgb.end(), {GetRValue(color), GetGValue(color), GetBValue(color)});
        }
    }
    return rgb;
}

// Failures come out as EJpeg2000Error thrown from LoadFromStream, which the error tests below
// catch, so a returned picture has always loaded.
std::unique_ptr<TJpeg2000Bitmap> Load(const std::vector<uint8_t>& data) {
    auto picture = std::make_unique<TJpeg2000Bitmap>();
    picture->LoadFromStream(data);
    return picture;
}

// Truncates to the low byte; callers pass samples already in 0..255.
uint8_t U8(int32_t v) {
    return static_cast<uint8_t>(v);
}

// Composes a colour over white for an opacity in 0..255, rounding to nearest. Colour 100 at
// opacity 128 gives (12800 + 32385 + 127) / 255 = 177. Opacity 255 returns the colour unchanged,
// and opacity 0 gives (65025 + 127) / 255 = 255, white.
uint8_t OverWhite(int32_t colour, int32_t opacity) {
    return static_cast<uint8_t>((colour * opacity + 255 * (255 - opacity) + 127) / 255);
}

// One row of the layout suite. Name becomes the test's name, Components sets how many planes
// PlainImage makes, and Channels are the cdef entries handed to MakeJp2.
struct LayoutCase {
    const char* Name;
    uint32_t Components;
    std::optional<uint32_t> ColourSpace; // none: raw codestream
    std::vector<TCdefEntry> Channels;
    Expectation Colour;
};

class Jpeg2000LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Jpeg2000LayoutTest, PlacesComponentsByTheirMeaning) {
    const LayoutCase& c = GetParam();
    const test::TFixtureImage image = test::PlainImage(7, 5, c.Components);
    const std::vector<uint8_t> codestream = test::EncodeFixture(image);
    // Only a case with a colour space or channel definitions is wrapped as JP2. A case with
    // neither is loaded as the bare codestream, so the reader has to work out the file type from
    // the bytes.
    const std::vector<uint8_t> data = c.ColourSpace || !c.Channels.empty()
                                          ? test::MakeJp2(codestream, c.ColourSpace, c.Channels)
                                          : codestream;
    const auto picture = Load(data);
    // Every layout must come out as an opaque 24-bit picture that matches exactly, so any opacity
    // is composed into the colour rather than kept.
    EXPECT_EQ(picture->PixelFormat(), pf24bit);
    EXPECT_FALSE(picture->Transparent());
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), Expected(image, c.Colour)), 0);
}

// Reads components 0, 1 and 2 as red, green and blue under the opacity in component 3.
TColor RgbOverWhite(const std::vector<int32_t>& s) {
    return RGBColor(OverWhite(s[0], s[3]), OverWhite(s[1], s[3]), OverWhite(s[2], s[3]));
}

// Only the first sample counts; any further components leave the grey unchanged.
TColor Grey(const std::vector<int32_t>& s) {
    return RGBColor(U8(s[0]), U8(s[0]), U8(s[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Jpeg2000LayoutTest,
    ::testing::Values(
        LayoutCase{"OneComponentIsGrey", 1, {}, {}, Grey},
        LayoutCase{"TwoComponentsReadTheFirstAsGrey", 2, {}, {}, Grey},
        LayoutCase{"FiveComponentsReadTheFirstAsGrey", 5, {}, {}, Grey},
        LayoutCase{"GreyJp2", 1, kGrey, {{0, 0, 1}}, Grey},
        LayoutCase{"RawThreeComponentsAreRedGreenBlue",
                   3,
                   {},
                   {},
                   [](const auto& s) { return RGBColor(U8(s[0]), U8(s[1]), U8(s[2])); }},
        // Four components that say nothing of themselves are red, green,
        // blue and an opacity (not all opaque here) composed over white.
        LayoutCase{"RawFourComponentsAreRedGreenBlueOpacity", 4, {}, {}, RgbOverWhite},
        LayoutCase{"Jp2WithoutChannelDefinitionsFourComponents", 4, kSRGB, {}, RgbOverWhite},
        LayoutCase{"FourChannelsAllUnspecified",
                   4,
                   kSRGB,
                   {{0, 65535, 65535}, {1, 65535, 65535}, {2, 65535, 65535}, {3, 65535, 65535}},
                   RgbOverWhite},
        // One meaning is enough for the rest to take the remaining bytes in
        // reverse order: the second component (no meaning) lands in byte 2, red.
        LayoutCase{"FourComponentsOneDeclared",
                   4,
                   kSRGB,
                   {{3, 1, 0}},
                   [](const auto& s) {
                       // Component 3 is the declared opacity. Component 0 does not reach the
                       // colour at all, and blue is expected at 255 whatever the samples.
                       return RGBColor(OverWhite(s[1], s[3]), OverWhite(s[2], s[3]), 255);
                   }},
        LayoutCase{"ReorderedColourChannels",
                   3,
                   kSRGB,
                   {{0, 0, 3}, {1, 0, 1}, {2, 0, 2}},
                   [](const auto& s) { return RGBColor(U8(s[1]), U8(s[2]), U8(s[0])); }},
        LayoutCase{"OpacityLastIsComposedOverWhite",
                   4,
                   kSRGB,
                   {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}},
                   [](const auto& s) {
                       // Declaring red, green, blue and then opacity gives the same picture as
                       // four undeclared components.
                       return RGBColor(OverWhite(s[0], s[3]), OverWhite(s[1], s[3]),
                                       OverWhite(s[2], s[3]));
                   }},
        LayoutCase{"OpacityFirst",
                   4,
                   kSRGB,
                   {{0, 1, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}},
                   [](const auto& s) {
                       // With the opacity in component 0, it applies to the three colour
                       // components that follow it.
                       return RGBColor(OverWhite(s[1], s[0]), OverWhite(s[2], s[0]),
                                       OverWhite(s[3], s[0]));
                   }},
        // A three-byte pixel has no room for opacity: that component is not read.
        LayoutCase{"OpacityInThreeComponentsIsDropped",
                   3,
                   kSRGB,
                   {{0, 0, 1}, {1, 1, 0}, {2, 0, 3}},
                   [](const auto& s) { return RGBColor(U8(s[0]), 255, U8(s[2])); }},
        // An undeclared fourth channel must not overwrite the declared blue.
        LayoutCase{"UnspecifiedChannelKeepsOffDeclaredColours",
                   4,
                   kSRGB,
                   {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 65535, 65535}},
                   [](const auto& s) { return RGBColor(U8(s[0]), U8(s[1]), U8(s[2])); }},
        // Colour channels mean nothing under an unknown colour space.
        LayoutCase{"UnknownColourSpaceGivesNoMeaning",
                   3,
                   12,
                   {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}},
                   [](const auto& s) { return RGBColor(U8(s[0]), U8(s[1]), U8(s[2])); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Uses EncodeFixture with its second argument set to get the JP2 form. Three and four components
// must read exactly as the raw layouts do: plain RGB, and RGB over white.
TEST(Jpeg2000ReadTest, FilesOfOpenJpegsOwnJp2Writer) {
    const test::TFixtureImage rgb = test::PlainImage(6, 5, 3);
    EXPECT_EQ(
        test::MaxDiff(
            test::ToRgb(*Load(test::EncodeFixture(rgb, true))),
            Expected(rgb, [](const auto& s) { return RGBColor(U8(s[0]), U8(s[1]), U8(s[2])); })),
        0);
    const test::TFixtureImage rgba = test::PlainImage(6, 5, 4);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*Load(test::EncodeFixture(rgba, true))),
                            Expected(rgba,
                                     [](const auto& s) {
                                         return RGBColor(OverWhite(s[0], s[3]),
                                                         OverWhite(s[1], s[3]),
                                                         OverWhite(s[2], s[3]));
                                     })),
              0);
}

// Each case gives the byte expected for a sample of a given precision and signedness. A signed
// sample is shifted up by half its range, then scaled by 255 / (2^precision - 1) with truncation,
// and clamped. For example, unsigned 2048 at 12 bits gives 2048 * 255 / 4095 = 127.5, so 127.
// Signed -1 at 8 bits becomes 127. 300 at 9 bits gives 76500 / 511, so 149. The out-of-range 5000
// at 12 bits clamps to 255.
TEST(Jpeg2000ReadTest, SampleScaling) {
    struct Case {
        int32_t Sample;
        uint32_t Precision;
        bool Signed;
        uint8_t Byte;
    };
    for (const Case& c :
         {Case{200, 8, false, 200}, Case{-128, 8, true, 0}, Case{127, 8, true, 255},
          Case{-1, 8, true, 127}, Case{4095, 12, false, 255}, Case{2048, 12, false, 127},
          Case{-2048, 12, true, 0}, Case{0, 12, true, 127}, Case{1, 1, false, 255},
          Case{0, 1, false, 0}, Case{65535, 16, false, 255}, Case{300, 9, false, 149},
          Case{5000, 12, false, 255}}) {
        EXPECT_EQ(Jpeg2000SampleToByte(c.Sample, c.Precision, c.Signed), c.Byte)
            << c.Sample << " " << c.Precision << " " << c.Signed;
    }
}

TEST(Jpeg2000ReadTest, TwelveBitAndSignedComponents) {
    // Three planes at full resolution: 12-bit unsigned, 12-bit signed and 8-bit signed.
    test::TFixtureImage image{6, 4, {{1, 1, 12, false}, {1, 1, 12, true}, {1, 1, 8, true}}, {}};
    image.Sample = [](uint32_t c, uint32_t x, uint32_t y) -> int32_t {
        // v reaches 5 * 700 + 3 * 333 = 4499 on this 6 x 4 picture, so the modulo wraps some
        // values. The offsets keep every sample within its component's range.
        const int32_t v = static_cast<int32_t>(x * 700 + y * 333);
        switch (c) {
        case 0:
            return v % 4096;
        case 1:
            return v % 4096 - 2048;
        default:
            return v % 256 - 128;
        }
    };
    const auto picture = Load(test::EncodeFixture(image));
    const auto expected = Expected(image, [](const auto& s) {
        // Repeats the scaling rule of SampleScaling: signed values are shifted by half the range
        // first. For 8 bits the scale is 255 / 255, which leaves only the shift.
        return RGBColor(U8(s[0] * 255 / 4095), U8((s[1] + 2048) * 255 / 4095), U8(s[2] + 128));
    });
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), expected), 0);
}

// Component 1 is halved both ways and component 2 is a third as wide. On 7 x 5 that leaves
// one-column and one-row blocks at the edges, and each must still cover its pixels.
TEST(Jpeg2000ReadTest, SubsampledComponentsCoverTheirBlocks) {
    // Odd sizes: the last blocks are cut at the picture's edge.
    test::TFixtureImage image{7, 5, {{1, 1}, {2, 2}, {3, 1}}, test::PlainSample};
    const auto picture = Load(test::EncodeFixture(image));
    const auto expected =
        Expected(image, [](const auto& s) { return RGBColor(U8(s[0]), U8(s[1]), U8(s[2])); });
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), expected), 0);
}

TEST(Jpeg2000ReadTest, SyccIsConvertedToRgb) {
    // (Y, Cb, Cr) per pixel and the colour each must give.
    struct Pixel {
        int32_t Y, Cb, Cr;
        TColor Colour;
    };
    // The trailing numbers on each row are the exact red, green and blue before rounding and
    // clamping to 0..255.
    const std::vector<Pixel> pixels = {
        {100, 128, 128, RGBColor(100, 100, 100)},
        {76, 85, 255, RGBColor(254, 0, 0)},       // 254.05, 0.10, -0.20
        {150, 44, 21, RGBColor(0, 255, 1)},       // -0.01, 255.32, 1.15
        {29, 255, 107, RGBColor(0, 0, 254)},      // -0.44, 0.29, 254.04
        {255, 255, 255, RGBColor(255, 121, 255)}, // clamped; green 120.60
    };
    // Five pixels on one row, with three components at their default layout.
    test::TFixtureImage image{static_cast<uint32_t>(pixels.size()), 1, {{}, {}, {}}, {}};
    // The sample depends only on x, taken from the table: component 0 is Y, 1 is Cb and 2 is Cr.
    image.Sample = [&](uint32_t c, uint32_t x, uint32_t) {
        const Pixel& p = pixels[x];
        return c == 0 ? p.Y : c == 1 ? p.Cb : p.Cr;
    };
    const std::vector<uint8_t> codestream = test::EncodeFixture(image);
    // Without cdef the components land in bytes 2, 1, 0, which the
    // conversion reads as Y, Cb, Cr; with cdef the associations decide.
    const auto plain = Load(test::MakeJp2(codestream, kSYCC, {}));
    const auto declared = Load(test::MakeJp2(codestream, kSYCC, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}}));
    for (size_t x = 0; x < pixels.size(); ++x) {
        const auto i = static_cast<int32_t>(x);
        EXPECT_EQ(plain->Pixel(i, 0), pixels[x].Colour) << x;
        EXPECT_EQ(declared->Pixel(i, 0), pixels[x].Colour) << x;
    }
    // A raw codestream of the same samples is taken as it is.
    const auto raw = Load(codestream);
    // A bare codestream carries no colour space, so the second pixel shows its Y, Cb and Cr values
    // directly as red, green and blue.
    EXPECT_EQ(raw->Pixel(1, 0), RGBColor(76, 85, 255));
}

// Each input must fail with the same message: nothing at all, the first five bytes of a
// codestream, a JP2 file cut to seven bytes, a GIF header, and a twelve-byte box that is not a JP2
// signature.
TEST(Jpeg2000ReadTest, UnknownFileType) {
    const std::vector<uint8_t> jp2 =
        test::MakeJp2(test::EncodeFixture(test::PlainImage(4, 4, 3)), kSRGB, {});
    for (const std::vector<uint8_t>& data :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0x4F, 0xFF, 0x51, 0x00},
          std::vector<uint8_t>(jp2.begin(), jp2.begin() + 7),
          std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},
          std::vector<uint8_t>{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x21, 0, 0, 0, 0}}) {
        try {
            Load(data);
            // FAIL returns from the test, so inputs after a wrongly accepted one are not tried.
            FAIL() << "accepted " << data.size() << " bytes";
        } catch (const EJpeg2000Error& e) {
            EXPECT_EQ(e.Message(), "Unknown JPEG 2000 file type");
        }
    }
}

// Uses ADD_FAILURE rather than FAIL so that the caller goes on to its remaining cases after an
// input that is wrongly accepted.
void ExpectDecodingFailed(const std::vector<uint8_t>& data, const char* what) {
    try {
        Load(data);
        ADD_FAILURE() << what << " was accepted";
    } catch (const EJpeg2000Error& e) {
        EXPECT_EQ(e.Message(), "JPEG 2000 image decoding failed") << what;
    }
}

TEST(Jpeg2000ReadTest, CorruptDataFailsToDecode) {
    const std::vector<uint8_t> codestream = test::EncodeFixture(test::PlainImage(16, 16, 3));
    const std::vector<uint8_t> jp2 = test::MakeJp2(codestream, kSRGB, {});

    // Thirty bytes of codestream stop partway through the SIZ segment, and sixty stop partway
    // through the main header.
    ExpectDecodingFailed({codestream.begin(), codestream.begin() + 30}, "a cut SIZ");
    ExpectDecodingFailed({codestream.begin(), codestream.begin() + 60}, "a cut main header");
    // Removes the jp2c box, its 8-byte header and the codestream, on the basis that it is the last
    // box in the file.
    ExpectDecodingFailed({jp2.begin(), jp2.end() - static_cast<ptrdiff_t>(codestream.size() + 8)},
                         "a JP2 file without codestream box");
    std::vector<uint8_t> longHeader = jp2;
    // Skips a 12-byte and a 20-byte box to reach the jp2h box, then sets the last byte of its
    // 4-byte big-endian length.
    longHeader[12 + 20 + 3] = 0xFF; // jp2h box length past the end
    ExpectDecodingFailed(longHeader, "a box longer than the file");
    std::vector<uint8_t> notCodestream = test::MakeJp2(std::vector<uint8_t>(64, 0x11), kSRGB, {});
    ExpectDecodingFailed(notCodestream, "a codestream box of junk");
    std::vector<uint8_t> badMarker = codestream;
    // Lsiz sits at bytes 4 and 5, after the two 2-byte markers. Setting it to 16 makes the length
    // disagree with the component count.
    badMarker[4] = 0x00; // Lsiz
    badMarker[5] = 0x10;
    ExpectDecodingFailed(badMarker, "a SIZ of the wrong length");
}

// SIZ fields: Xsiz at 8, Ysiz at 12, XTsiz at 24, YTsiz at 28.
void Patch32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

TEST(Jpeg2000ReadTest, DeclaredSizesBeyondTheDataAreRefused) {
    const std::vector<uint8_t> codestream = test::EncodeFixture(test::PlainImage(16, 16, 3));

    // Declares a 60000 x 60000 picture as a single tile, far more than the coded data can hold.
    std::vector<uint8_t> huge = codestream;
    Patch32(huge, 8, 60000);
    Patch32(huge, 12, 60000);
    Patch32(huge, 24, 60000);
    Patch32(huge, 28, 60000);
    EXPECT_THROW(Load(huge), EJpeg2000Error);

    std::vector<uint8_t> tiny = codestream;
    Patch32(tiny, 24, 1); // 256 one-pixel tiles of three components
    Patch32(tiny, 28, 1);
    try {
        Load(tiny);
        FAIL();
    } catch (const EJpeg2000Error& e) {
        // Only requires the word tiles in the message, whatever wording surrounds it.
        EXPECT_NE(e.Message().find("tiles"), std::string::npos) << e.Message();
    }

    // The same oversized codestream inside a JP2 wrapper must be refused as well.
    std::vector<uint8_t> wrapped = test::MakeJp2(huge, kSRGB, {});
    EXPECT_THROW(Load(wrapped), EJpeg2000Error);
}

TEST(Jpeg2000ReadTest, FailedLoadKeepsThePicture) {
    const auto picture = Load(test::EncodeFixture(test::PlainImage(3, 2, 3)));
    const test::RgbImage before = test::ToRgb(*picture);
    // Five zero bytes do not load, and the picture decoded before must be left exactly as it was.
    EXPECT_THROW(picture->LoadFromStream(std::vector<uint8_t>(5, 0)), EJpeg2000Error);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*picture), before), 0);
}

TEST(Jpeg2000ReadTest, RegistryOpensEveryExtension) {
    // Must run before LoadBitmapFromFile, so that the JPEG 2000 extensions are known.
    EnsurePictureFormatsRegistered();
    test::TTempDir dir;
    const test::TFixtureImage image = test::PlainImage(9, 4, 3);
    const std::vector<uint8_t> codestream = test::EncodeFixture(image);
    const auto expected =
        Expected(image, [](const auto& s) { return RGBColor(U8(s[0]), U8(s[1]), U8(s[2])); });
    // Mixed case in the extensions shows that they match regardless of case. Each name is written
    // twice, raw and then JP2, and the second write replaces the first.
    for (const char* name : {"a.jp2", "b.J2K", "c.jpc", "d.JPC"}) {
        // The name does not decide the form: either opens under any of them.
        for (bool jp2 : {false, true}) {
            test::WriteBytes(dir.File(name),
                             jp2 ? test::MakeJp2(codestream, kSRGB, {}) : codestream);
            auto loaded = LoadBitmapFromFile(dir.File(name));
            EXPECT_EQ(loaded->PixelFormat(), pf24bit);
            EXPECT_FALSE(loaded->Transparent());
            EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), expected), 0) << name;
        }
    }
    test::WriteBytes(dir.File("bad.jp2"), {1, 2, 3, 4, 5});
    // An EJpeg2000Error rather than a generic failure shows that the .jp2 name was routed to the
    // JPEG 2000 reader.
    EXPECT_THROW(LoadBitmapFromFile(dir.File("bad.jp2")), EJpeg2000Error);
}

TEST(Jpeg2000ReadTest, GreyPictureCarriesAGreyPalette) {
    // Two components read as grey, and a grey picture carries a 256-entry ramp palette in which
    // entry i is (i, i, i, 0).
    const auto picture = Load(test::EncodeFixture(test::PlainImage(3, 3, 2)));
    const HPALETTE palette = picture->Palette();
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->size(), 256u);
    EXPECT_EQ((*palette)[77], (TPaletteEntry{77, 77, 77, 0}));
}

} // namespace
} // namespace quillora
