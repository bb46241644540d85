/*
 * Checks TJpeg2000Bitmap's writer. Save sets lossless mode and quality, assigns a bitmap and
 * returns the stream's bytes, and Load reads them back. The tests inspect the exact JP2 boxes, the
 * markers of the codestream's main header and the COD fields, lossless round trips, decoding
 * through the OpenJPEG library itself, lossy quality and size, identical bytes across encoder
 * thread counts, the formula from quality to rate, other pixel formats, saving to a file and the
 * defaults. Be32, Cat and Text assemble the expected byte sequences.
 */
#include "Jpeg2000Fixtures.h"

#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "complib/jpeg2000/jpeg2000writer.h"
#include "platform/ThreadBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openjpeg.h>

#include <algorithm>
#include <cmath>

namespace quillora {
namespace {

// The default quality of 97 here differs from the class's own default of 80, checked in Defaults.
std::vector<uint8_t> Save(const TBitmap& bitmap, bool lossless, uint8_t quality = 97) {
    TJpeg2000Bitmap jpeg2000;
    jpeg2000.SetLossless(lossless);
    jpeg2000.SetQuality(quality);
    jpeg2000.Assign(&bitmap);
    TMemoryStream stream;
    jpeg2000.SaveToStream(stream);
    return stream.Bytes();
}

std::unique_ptr<TJpeg2000Bitmap> Load(const std::vector<uint8_t>& data) {
    auto picture = std::make_unique<TJpeg2000Bitmap>();
    picture->LoadFromStream(data);
    return picture;
}

// A picture with smooth areas, edges and fine detail.
std::unique_ptr<TBitmap> Photo(int32_t width, int32_t height) {
    return test::MakeBitmap(width, height, [](int x, int y) {
        const double r = 128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07);
        const int g = (x / 16 + y / 16) % 2 == 0 ? 40 : 210;
        const int b = (x * 7 + y * 13) % 256;
        return RGBColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    });
}

// Big-endian, the byte order of JP2 box lengths and fields.
std::vector<uint8_t> Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Takes exactly four characters, such as a box type, with no terminator.
std::vector<uint8_t> Text(const char* four) {
    return {four, four + 4};
}

TEST(Jpeg2000WriteTest, WritesTheJp2Boxes) {
    struct Case {
        TPixelFormat Format;
        uint8_t Components;
        std::vector<uint8_t> Channels;
    };
    const std::vector<Case> cases = {
        {pf24bit, 3, {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 3}},
        {pf32bit, 4, {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 3, 0, 3, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        auto bitmap = Photo(300, 200);
        bitmap->SetPixelFormat(c.Format);
        const std::vector<uint8_t> file = Save(*bitmap, false);
        // The box header takes 8 bytes, the channel count 2, and each channel 6: that makes 26 for
        // three components and 32 for four.
        const uint32_t cdefLength = 8 + 2 + 6 * uint32_t{c.Components};
        const std::vector<uint8_t> expected = Cat({
            {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A},
            Be32(20),
            Text("ftyp"),
            Text("jp2 "),
            Be32(0),
            Text("jp2 "),
            Be32(8 + 22 + 15 + cdefLength),
            Text("jp2h"),
            Be32(22),
            Text("ihdr"),
            Be32(200),
            Be32(300),
            {0, c.Components, 7, 7, 0, 0},
            Be32(15),
            Text("colr"),
            {1, 0, 0},
            Be32(16),
            Be32(cdefLength),
            Text("cdef"),
            {0, c.Components},
            c.Channels,
        });
        // Requires room beyond the fixed boxes for at least the codestream box's header.
        ASSERT_GT(file.size(), expected.size() + 8);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin())) << c.Components;

        // Then the codestream box, to the end of the file, holding SOC SIZ ... EOC.
        const size_t at = expected.size();
        // The jp2c length covers everything from its header to the end of the file.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + at, file.begin() + at + 8),
                  Cat({Be32(static_cast<uint32_t>(file.size() - at)), Text("jp2c")}));
        EXPECT_EQ(file[at + 8], 0xFF);
        EXPECT_EQ(file[at + 9], 0x4F);
        EXPECT_EQ(file[at + 10], 0xFF);
        EXPECT_EQ(file[at + 11], 0x51);
        EXPECT_EQ(file[file.size() - 2], 0xFF);
        EXPECT_EQ(file[file.size() - 1], 0xD9);
    }
}

// Main-header marker segments of the written codestream, up to the first tile.
std::vector<uint32_t> MainHeaderMarkers(const std::vector<uint8_t>& file) {
    size_t at = 0;
    while (!(file[at + 4] == 'j' && file[at + 5] == 'p' && file[at + 6] == '2' &&
             file[at + 7] == 'c')) {
        at += (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
              (size_t{file[at + 2]} << 8) | file[at + 3];
    }
    std::vector<uint32_t> markers;
    at += 8 + 2;
    while (true) {
        const uint32_t marker = uint32_t{file[at]} << 8 | file[at + 1];
        markers.push_back(marker);
        if (marker == 0xFF90) {
            return markers;
        }
        at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
    }
}

TEST(Jpeg2000WriteTest, CodestreamUsesTheFixedParameters) {
    const std::vector<uint8_t> file = Save(*Photo(64, 64), false);
    const std::vector<uint32_t> markers = MainHeaderMarkers(file);
    // SIZ, COD, QCD, then the first tile: no comment, no other markers.
    EXPECT_EQ(markers, (std::vector<uint32_t>{0xFF51, 0xFF52, 0xFF5C, 0xFF90}));

    // COD: no precincts, SOP or EPH; LRCP; one layer; no colour transform;
    // five decomposition levels; 64 x 64 code blocks; the 5/3 wavelet.
    const uint8_t codMarker[] = {0xFF, 0x52};
    const auto cod =
        std::search(file.begin(), file.end(), std::begin(codMarker), std::end(codMarker));
    ASSERT_NE(cod, file.end());
    // cod + 4 skips the marker and its length, so these ten bytes are the coding parameters listed
    // above.
    EXPECT_EQ(std::vector<uint8_t>(cod + 4, cod + 14),
              (std::vector<uint8_t>{0, 0, 0, 1, 0, 5, 4, 4, 0, 1}));
}

TEST(Jpeg2000WriteTest, LosslessReadsBackExactly) {
    for (const auto& [width, height] :
         std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {1, 40}, {31, 33}, {257, 130}}) {
        auto bitmap = Photo(width, height);
        const auto loaded = Load(Save(*bitmap, true));
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(*bitmap)), 0)
            << width << "x" << height;
    }
}

TEST(Jpeg2000WriteTest, WrittenFileDecodesWithTheLibrarysOwnReader) {
    test::TTempDir dir;
    auto bitmap = Photo(70, 50);
    bitmap->SetPixelFormat(pf32bit);
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 70; ++x) {
            // Gives the fourth byte of each 32-bit pixel an opacity that varies, so the alpha
            // channel carries real data.
            bitmap->ScanLine(y)[4 * x + 3] = static_cast<uint8_t>(x * 3 + y);
        }
    }
    test::WriteBytes(dir.File("x.jp2"), Save(*bitmap, true));
    const test::TLibraryDecode decoded = test::DecodeWithLibrary(dir.File("x.jp2"), true);
    ASSERT_TRUE(decoded.Ok);
    EXPECT_EQ(decoded.ColourSpace, OPJ_CLRSPC_SRGB);
    EXPECT_EQ(decoded.Width, 70u);
    EXPECT_EQ(decoded.Height, 50u);
    ASSERT_EQ(decoded.Components.size(), 4u);
    EXPECT_EQ(decoded.Alpha, (std::vector<uint32_t>{0, 0, 0, 1}));
    // Maps components to bytes in the scanline: red is read from byte 2 and blue from byte 0,
    // which shows the bitmap stores blue first and the opacity in byte 3.
    const int bytes[] = {2, 1, 0, 3};
    for (size_t c = 0; c < 4; ++c) {
        for (int32_t y = 0; y < 50; ++y) {
            for (int32_t x = 0; x < 70; ++x) {
                ASSERT_EQ(decoded.Components[c][static_cast<size_t>(y * 70 + x)],
                          bitmap->ScanLine(y)[4 * x + bytes[c]])
                    << c << " " << x << "," << y;
            }
        }
    }
}

TEST(Jpeg2000WriteTest, OpacityIsComposedOverWhiteOnReading) {
    auto bitmap = test::MakeBitmap(2, 1, [](int, int) { return RGBColor(0, 100, 200); });
    bitmap->SetPixelFormat(pf32bit);
    // Sets the first pixel's opacity byte to 0 and the second's to 255.
    bitmap->ScanLine(0)[3] = 0;
    bitmap->ScanLine(0)[7] = 255;
    const auto loaded = Load(Save(*bitmap, true));
    // Zero opacity reads back as pure white, and full opacity keeps the colour exactly, as in
    // OverWhite in the read tests.
    EXPECT_EQ(loaded->Pixel(0, 0), clWhite);
    EXPECT_EQ(loaded->Pixel(1, 0), RGBColor(0, 100, 200));
}

TEST(Jpeg2000WriteTest, LossyQuality97) {
    // Grain makes the picture too rich to code losslessly within the rate.
    auto bitmap = test::MakeBitmap(640, 480, [](int x, int y) {
        const uint32_t hash =
            (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) *
            2654435761u;
        // The top five bits of the hash give 0..31, so grain lies between -16 and 15.
        const int grain = static_cast<int>(hash >> 27) - 16;
        auto level = [grain](double v) {
            return static_cast<uint8_t>(std::clamp(v + grain, 0.0, 255.0));
        };
        return RGBColor(level(128 + 90 * std::sin(x * 0.03)), level(100 + y / 4.0),
                        level((x + y) % 200 + 20));
    });
    const std::vector<uint8_t> file = Save(*bitmap, false, 97);
    const auto loaded = Load(file);
    const double psnr = test::Psnr(test::ToRgb(*loaded), test::ToRgb(*bitmap));
    EXPECT_GT(psnr, 35.0);  // 38.4 dB with OpenJPEG 2.5
    EXPECT_LT(psnr, 100.0); // lossy after all
    // The rate allocation works to about 285 thousand bytes of coded data.
    EXPECT_LT(file.size(), 300000u);
    EXPECT_GT(file.size(), 200000u);
    // Quality 80 must cost less than half the bytes of quality 97.
    EXPECT_LT(Save(*bitmap, false, 80).size(), file.size() / 2);
}

TEST(Jpeg2000WriteTest, BytesDoNotDependOnTheEncodersThreads) {
    // Many code blocks, so that several threads get work, and a rate that
    // makes the allocation drop passes.
    auto bitmap = Photo(300, 200);
    ASSERT_TRUE(opj_has_thread_support());
    // A budget that grants every thread asked for, whatever the machine.
    const int budget = SetThreadBudget(8);
    for (const bool lossless : {false, true}) {
        const std::vector<uint8_t> alone = EncodeJpeg2000File(*bitmap, 60, lossless, 1);
        for (const int threads : {2, 3, 8}) {
            EXPECT_EQ(EncodeJpeg2000File(*bitmap, 60, lossless, threads), alone)
                << threads << " threads, lossless " << lossless;
        }
        // Save at quality 60 must give the same bytes as one encoding thread.
        EXPECT_EQ(Save(*bitmap, lossless, 60), alone);
    }
    SetThreadBudget(budget);
}

TEST(Jpeg2000WriteTest, RateFromQuality) {
    // The expected rates are the sample count divided by the target in bytes, where the target
    // grows with 100 / (115 - quality)^2. At 97 that is 921600 * 100 / 324 + 834 = 285278 bytes,
    // so the rate is 3.2305. Lossless asks for no rate at all.
    const uint64_t samples = 640 * 480 * 3;
    // 921600 / (921600 * 100 / 324 + 550 + 284) and the same with 100 / 1225.
    EXPECT_NEAR(Jpeg2000Rate(97, false, samples, 3), 3.23053f, 0.00001f);
    EXPECT_NEAR(Jpeg2000Rate(80, false, samples, 3), 12.1157f, 0.0001f);
    EXPECT_EQ(Jpeg2000Rate(97, true, samples, 3), 0.0f);
    // Qualities above 100 would shrink the square again, to a division by zero at 115.
    EXPECT_EQ(Jpeg2000Rate(115, false, samples, 3), Jpeg2000Rate(100, false, samples, 3));
    EXPECT_EQ(Jpeg2000Rate(255, false, samples, 3), Jpeg2000Rate(100, false, samples, 3));
}

TEST(Jpeg2000WriteTest, OtherPixelFormatsAreSavedFromA24BitCopy) {
    auto bitmap = Photo(40, 30);
    bitmap->SetPixelFormat(pf8bit);
    const test::RgbImage before = test::ToRgb(*bitmap);
    const std::vector<uint8_t> file = Save(*bitmap, true);
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
    // 12 + 20 + 8 + 8 skips the signature, ftyp, jp2h header and ihdr header. Then 4 + 4 bytes of
    // height and width lead to the low byte of the component count.
    EXPECT_EQ(file[12 + 20 + 8 + 8 + 9], 3); // ihdr: three components
    // The 8-bit picture is saved from a 24-bit copy. The bitmap itself stays 8-bit, and the file
    // reads back with its exact colours.
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*Load(file)), before), 0);
}

TEST(Jpeg2000WriteTest, SaveToFile) {
    test::TTempDir dir;
    TJpeg2000Bitmap jpeg2000;
    jpeg2000.SetLossless(true);
    auto bitmap = Photo(20, 10);
    jpeg2000.Assign(bitmap.get());
    // The name's extension does not matter: always a JP2 file.
    jpeg2000.SaveToFile(dir.File("x.j2k"));
    const std::vector<uint8_t> file = test::ReadBytes(dir.File("x.j2k"));
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}));
    // A second save to a name that already exists throws EFCreateError rather than overwriting the
    // file.
    EXPECT_THROW(jpeg2000.SaveToFile(dir.File("x.j2k")), EFCreateError);

    TJpeg2000Bitmap empty;
    try {
        // An empty bitmap cannot be encoded, and the failed save must leave no file behind.
        empty.SaveToFile(dir.File("empty.jp2"));
        FAIL();
    } catch (const EJpeg2000Error& e) {
        EXPECT_EQ(e.Message(), "JPEG 2000 image encoding failed");
    }
    EXPECT_FALSE(test::FileExists(dir.File("empty.jp2")));
}

TEST(Jpeg2000WriteTest, Defaults) {
    const TJpeg2000Bitmap jpeg2000;
    EXPECT_FALSE(jpeg2000.Lossless());
    EXPECT_EQ(jpeg2000.Quality(), 80);
    EXPECT_TRUE(TJpeg2000BitmapClassRef.InheritsFrom(TBitmapClassRef));
    EXPECT_EQ(TJpeg2000BitmapClassRef.Create()->ClassType().ClassName,
              std::string("TJpeg2000Bitmap"));
}

} // namespace
} // namespace quillora
