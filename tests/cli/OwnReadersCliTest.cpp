/*
 * Gives the tool's own readers a file under every extension they claim: BMP, TGA and icon bytes
 * built in memory, and a text PPM. Each must give the expected --info line, and the BMP saved with
 * -o must match the source pixels exactly. Damaged files of each kind must make RunCli exit with 1
 * and print the reader's own error message.
 */
#include "cli/CliCommands.h"
#include "cli/CliRun.h"
#include "files/TgaWriter.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

// A 3x2 icon with one 8-bit image of one colour (0xRRGGBB), nothing masked.
std::vector<uint8_t> TinyIcon(uint32_t rgb) {
    // Icon image header: size 40, width 3, height 4 (the icon's 2 rows twice over, for the colour
    // image and the AND mask), 1 plane, 8 bits a pixel; the rest stays zero.
    std::vector<uint8_t> image = {40, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 8, 0};
    image.resize(40, 0);
    image[32] = 1; // colours used
    // The one palette entry, stored blue, green, red, then a zero byte, so 0x0A78E6 is written as
    // 0xE6, 0x78, 0x0A, 0.
    image.insert(image.end(), {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb >> 16), 0});
    // Each row is padded to 4 bytes, both the 3 index bytes and the 3 mask bits; all are zero, so
    // every pixel takes palette entry 0 and none is masked.
    image.resize(image.size() + 2 * 4 + 2 * 4, 0); // index rows, then AND mask rows
    // Directory: reserved 0, type 1, one entry; then the entry's width 3, height 2, colour count
    // 0, reserved 0, 1 plane and 8 bits, followed by the image's size and its offset, 22 = 6 + 16.
    std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0, 3, 2, 0, 0, 1, 0, 8, 0};
    file.reserve(22 + image.size()); // also keeps GCC 12 at -O3 from a false overflow warning
    const auto size = static_cast<uint32_t>(image.size());
    file.insert(file.end(),
                {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0, 22, 0, 0, 0});
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// One file of each extension the own readers handle: --info reports the
// picture, and -o writes it as a BMP holding the same pixels.
TEST(OwnReadersCli, InfoAndSaveForEachExtension) {
    // RGB 10, 120, 230 is the icon's 0x0A78E6, so every case is compared against this one picture.
    auto picture = test::MakeBitmap(3, 2, [](int, int) { return RGBColor(10, 120, 230); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    TMemoryStream tga;
    WriteTga(*picture, tga);
    const std::string ppm = "P3 3 2 255\n"
                            "10 120 230 10 120 230 10 120 230\n10 120 230 10 120 230 10 120 230\n";
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Info;
    };
    // .RLE and .vda reuse the BMP and TGA bytes, so only the extension differs; the icon alone
    // reports transparent=1, even with nothing masked.
    const std::vector<Case> cases = {
        {"photo.bmp", bmp.Bytes(), "3x2 bpp=24 transparent=0\n"},
        {"old.RLE", bmp.Bytes(), "3x2 bpp=24 transparent=0\n"},
        {"app.ico", TinyIcon(0x0A78E6), "3x2 bpp=24 transparent=1\n"},
        {"scan.tga", tga.Bytes(), "3x2 bpp=24 transparent=0\n"},
        {"scan.vda", tga.Bytes(), "3x2 bpp=24 transparent=0\n"},
        {"grid.ppm", {ppm.begin(), ppm.end()}, "3x2 bpp=24 transparent=0\n"},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteBytes(dir.File(c.Name), c.Bytes);
        const test::TCliRun info = test::RunTool({dir.File(c.Name), "--info"});
        EXPECT_EQ(info.Status, 0) << info.Err;
        EXPECT_EQ(info.Out, c.Info);

        const std::string saved = dir.File(std::string(c.Name) + ".bmp");
        const test::TCliRun save = test::RunTool({dir.File(c.Name), "-o", saved});
        ASSERT_EQ(save.Status, 0) << save.Err;
        TBitmap reloaded;
        reloaded.LoadFromStream(test::ReadBytes(saved));
        EXPECT_EQ(test::MaxDiff(test::ToRgb(reloaded), test::ToRgb(*picture)), 0);
    }
}

TEST(OwnReadersCli, DamagedFilesReportTheReadersError) {
    test::TTempDir dir;
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Error;
    };
    // bad.ico differs from short.ico only in its first, reserved byte; short.ico claims one entry
    // but ends after the 6-byte directory header.
    const std::vector<Case> cases = {
        {"bad.bmp", "BZ..........", "Bitmap image is not valid\n"},
        {"bad.ico", std::string("\1\0\1\0\1\0", 6), "Icon image is not valid\n"},
        {"short.ico", std::string("\0\0\1\0\1\0", 6), "Stream read error\n"},
        {"bad.tga", std::string(18, '\0'),
         "Cannot load image. Invalid or unexpected Targa image format.\n"},
        {"bad.pgm", "P9", "Cannot load image. Invalid or unexpected PPM image format.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteBytes(dir.File(c.Name), {c.Bytes.begin(), c.Bytes.end()});
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli({dir.File(c.Name), "--info"}, out, err), 1);
        EXPECT_EQ(err.str(), c.Error);
    }
}

} // namespace
} // namespace quillora
