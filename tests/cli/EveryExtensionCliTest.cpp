// Every registered extension, in any case, through the command line: --info
// reports the picture, and -o writes a BMP that opens again at the same size
// (and, where the source is exact, with the same pixels).
#include "cli/CliRun.h"
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "files/TgaWriter.h"
#include "files/metafile/MetafileRecords.h"
#include "platform/BitmapFile.h"

#include "files/LibFixtures.h"
#include "files/metafile/MetafileBuilder.h"
#include "files/readers/EpsFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quillora {
namespace {

// A 3x2 icon with one 8-bit image of one colour (0xRRGGBB), nothing masked.
std::vector<uint8_t> TinyIcon(uint32_t rgb) {
    // These are the first 16 bytes of the image header. The next line pads them with zeros to 40
    // bytes.
    std::vector<uint8_t> image = {40, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 8, 0};
    image.resize(40, 0);
    image[32] = 1; // colours used
    // The single palette entry is stored low byte first. For 0x0A78E6 that is E6, 78, 0A, 0, which
    // is RGB(10, 120, 230), the colour of the test picture it is compared against.
    image.insert(image.end(), {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb >> 16), 0});
    // All index bytes are zero, so every pixel takes palette entry 0. The image part ends at 40 +
    // 4 + 8 + 8 = 60 bytes.
    image.resize(image.size() + 2 * 4 + 2 * 4, 0); // index rows, then AND mask rows
    std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0, 3, 2, 0, 0, 1, 0, 8, 0};
    file.reserve(22 + image.size()); // also keeps GCC 12 at -O3 from a false overflow warning
    const auto size = static_cast<uint32_t>(image.size());
    // The image size is written low byte first in two bytes (60 becomes 60, 0). The offset 22
    // equals the 14 bytes already in the file plus these 8.
    file.insert(file.end(),
                {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0, 22, 0, 0, 0});
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    return test::ReadBytes(path);
}

// The codestream inside a JP2 file: the jp2c box is the last one written.
std::vector<uint8_t> Codestream(const std::vector<uint8_t>& jp2) {
    const std::string marker = "jp2c";
    // The codestream starts right after the four-byte box type.
    const auto at = std::search(jp2.begin(), jp2.end(), marker.begin(), marker.end());
    return {at + 4, jp2.end()};
}

// Each case is one file to write: a name whose extension, in any letter case, selects the reader;
// the bytes; and the exact --info output expected.
struct TExtensionCase {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::string Info;
    // The saved BMP must hold exactly this picture's pixels, when given.
    const TBitmap* SamePixelsAs = nullptr;
};

TEST(EveryExtensionCli, InfoAndSaveAsBmp) {
    const std::string data = QUILLORA_TEST_DATA;
    const char* opaque = "3x2 bpp=24 transparent=0\n";
    const char* thirteen = "13x7 bpp=24 transparent=0\n";

    // The whole picture is one colour, RGB(10, 120, 230), the same colour written into the icon
    // and PPM cases, so those can be compared pixel for pixel.
    auto picture = test::MakeBitmap(3, 2, [](int, int) { return RGBColor(10, 120, 230); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    TMemoryStream tga;
    WriteTga(*picture, tga);
    // The plain-text PPM spells out the same six pixels as the bitmap.
    const std::string ppmText = "P3 3 2 255\n10 120 230 10 120 230 10 120 230\n"
                                "10 120 230 10 120 230 10 120 230\n";
    const std::vector<uint8_t> ppm(ppmText.begin(), ppmText.end());

    // The PNG, JPEG and TIFF inputs use a flat value of 90 and are checked only for size, not
    // pixels. pngAlpha needs 24 bytes, four per pixel.
    const std::vector<uint8_t> png =
        test::WritePng(3, 2, PNG_FORMAT_RGB, std::vector<uint8_t>(18, 90));
    const std::vector<uint8_t> pngAlpha =
        test::WritePng(3, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(24, 90));
    const std::vector<uint8_t> jpeg = test::WriteJpeg(3, 2, JCS_RGB, std::vector<uint8_t>(18, 90));
    const std::vector<uint8_t> gif =
        test::WriteGif(3, 2, {{0, 0, 0}, {9, 9, 9}}, {{0, 0, 3, 2, std::vector<uint8_t>(6, 1)}});
    const std::vector<uint8_t> tiff = test::WriteTiff(
        {{3, 2, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, std::vector<uint8_t>(18, 90)}});

    test::metafiles::TEmfBuilder emf(40, 30);
    emf.Add(gdi::EMR_RECTANGLE, {5, 5, 20, 20});
    // The expected 96x48 equals 1440 and 720 each multiplied by 96 and divided by 1440.
    test::metafiles::TWmfBuilder wmf(0, 0, 1440, 720, 1440);
    wmf.Add(gdi::META_RECTANGLE, {10, 10, 0, 0});
    // The EPS wraps a 5x3 TIFF, and --info is expected to report that 5x3 size.
    const std::vector<uint8_t> eps = test::metafiles::WriteEps(test::WriteTiff(
        {{5, 3, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, std::vector<uint8_t>(45, 90)}}));

    auto varied =
        test::MakeBitmap(33, 21, [](int x, int y) { return RGBColor(x * 7, y * 12, x ^ y); });
    TJpeg2000Bitmap jpeg2000;
    // Lossless coding makes the round trip exact, which is why the JPEG 2000 cases can demand the
    // same pixels as varied.
    jpeg2000.SetLossless(true);
    jpeg2000.Assign(varied.get());
    TMemoryStream jp2;
    jpeg2000.SaveToStream(jp2);
    const char* jpeg2000Info = "33x21 bpp=24 transparent=0\n";

    // A Photo CD file is 768 KiB of mostly base image: a grey one is made here.
    std::vector<uint8_t> pcd(96 * 0x800 + 768 * 3 * 256, 128);
    // Only the PCD_IPI text at offset 0x800 and the byte set below are changed. The rest stays at
    // 128, and the expected size is 768x512.
    std::memcpy(pcd.data() + 0x800, "PCD_IPI", 7);
    pcd[0x0E02] = 0;

    // Cases without SamePixelsAs either come from lossy or differently coloured sources or are
    // checked for size only.
    const std::vector<TExtensionCase> cases = {
        // The bitmap class and the hand-written readers of common formats.
        {"photo.bmp", bmp.Bytes(), opaque, picture.get()},
        {"old.RLE", bmp.Bytes(), opaque, picture.get()},
        {"app.ico", TinyIcon(0x0A78E6), "3x2 bpp=24 transparent=1\n", picture.get()},
        {"scan.tga", tga.Bytes(), opaque, picture.get()},
        {"scan.vda", tga.Bytes(), opaque, picture.get()},
        {"grid.ppm", ppm, opaque, picture.get()},
        // The library readers.
        {"picture.tiff", tiff, opaque},
        {"picture.TIF", tiff, opaque},
        {"picture.fax", tiff, opaque},
        {"anim.gif", gif, opaque},
        {"photo.jpg", jpeg, opaque},
        {"PHOTO.JPEG", jpeg, opaque},
        {"photo.Jpe", jpeg, opaque},
        {"photo.jfif", jpeg, opaque},
        {"photo.png", png, opaque},
        {"LOGO.PNG", pngAlpha, "3x2 bpp=24 transparent=1\n"},
        {"a.jp2", jp2.Bytes(), jpeg2000Info, varied.get()},
        {"b.j2k", Codestream(jp2.Bytes()), jpeg2000Info, varied.get()},
        {"c.JPC", Codestream(jp2.Bytes()), jpeg2000Info, varied.get()},
        // Metafiles (always transparent) and EPS previews.
        {"drawing.emf", emf.Finish(), "40x30 bpp=24 transparent=1\n"},
        {"drawing.WMF", wmf.Finish(), "96x48 bpp=24 transparent=1\n"},
        {"drawing.eps", eps, "5x3 bpp=24 transparent=0\n"},
        // The paint programs' formats.
        {"picture.pcx", FileBytes(data + "/pcx/im-rgb.pcx"), thirteen},
        {"picture.PCC", FileBytes(data + "/pcx/np-rgb.pcx"), thirteen},
        {"picture.scr", FileBytes(data + "/pcx/im-palette.pcx"), thirteen},
        {"picture.rpf", FileBytes(data + "/rla/rgb-matte.rpf"), thirteen},
        {"picture.Rla", FileBytes(data + "/rla/rgb-matte.rla"), thirteen},
        {"picture.sgi", FileBytes(data + "/sgi/im-rle.sgi"), thirteen},
        {"picture.rgba", FileBytes(data + "/sgi/im-alpha.rgba"), thirteen},
        {"picture.rgb", FileBytes(data + "/sgi/np-rle.rgb"), thirteen},
        {"picture.BW", FileBytes(data + "/sgi/np-verbatim.bw"), thirteen},
        {"picture.psd", FileBytes(data + "/psd/im-rle.psd"), thirteen},
        {"picture.pdd", FileBytes(data + "/psd/im-layers.psd"), thirteen},
        {"picture.cel", FileBytes(data + "/autodesk/animator.cel"), thirteen},
        {"picture.pic", FileBytes(data + "/autodesk/animator-pro.pic"), thirteen},
        {"picture.pcd", pcd, "768x512 bpp=24 transparent=0\n"},
        {"picture.cut", FileBytes(data + "/cut/halo.cut"), thirteen},
        {"picture.psp", FileBytes(data + "/psp/psp8-composite.psp"), thirteen},
    };
    test::TTempDir dir;
    // All cases share one temporary folder. Each one is written under its own name, so the saved
    // files cannot collide.
    for (const TExtensionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteBytes(dir.File(c.Name), c.Bytes);
        const test::TCliRun info = test::RunTool({dir.File(c.Name), "--info"});
        EXPECT_EQ(info.Status, 0) << info.Err;
        EXPECT_EQ(info.Out, c.Info);

        // The save name only appends .bmp, for example old.RLE.bmp, so every case is written as
        // BMP whatever its source format.
        const std::string saved = dir.File(c.Name + ".bmp");
        const test::TCliRun save = test::RunTool({dir.File(c.Name), "-o", saved});
        // If the save fails there is no file to reread, so the loop stops at that case.
        ASSERT_EQ(save.Status, 0) << save.Err;
        const test::TCliRun reread = test::RunTool({saved, "--info"});
        EXPECT_EQ(reread.Status, 0) << reread.Err;
        // The size is the text before the first space, for example 13x7. The reread BMP must
        // report 24 bits and transparent=0 even where the source, such as app.ico, was
        // transparent.
        const std::string size = c.Info.substr(0, c.Info.find(' '));
        EXPECT_EQ(reread.Out, size + " bpp=24 transparent=0\n");
        if (c.SamePixelsAs != nullptr) {
            TBitmap reloaded;
            // The saved BMP is loaded directly and must match the reference picture exactly, with
            // a largest channel difference of 0.
            reloaded.LoadFromStream(test::ReadBytes(saved));
            EXPECT_EQ(test::MaxDiff(test::ToRgb(reloaded), test::ToRgb(*c.SamePixelsAs)), 0);
        }
    }
}

// A damaged file fails with the reader's own message and status 1.
TEST(EveryExtensionCli, DamagedFilesReportTheReadersError) {
    struct TDamagedCase {
        std::string Name;
        std::string Bytes;
        std::string Error;
    };
    // Byte strings with embedded zero bytes are built with an explicit length, since constructing
    // from a plain literal would stop at the first zero.
    const std::vector<TDamagedCase> cases = {
        {"bad.bmp", "BZ..........", "Bitmap image is not valid\n"},
        {"bad.ico", std::string("\1\0\1\0\1\0", 6), "Icon image is not valid\n"},
        {"short.ico", std::string("\0\0\1\0\1\0", 6), "Stream read error\n"},
        {"bad.tga", std::string(18, '\0'),
         "Cannot load image. Invalid or unexpected Targa image format.\n"},
        {"bad.pgm", "P9", "Cannot load image. Invalid or unexpected PPM image format.\n"},
        {"bad.psd", std::string("8BPX\0\1", 6),
         "Cannot load image. Invalid or unexpected Photoshop image format.\n"},
        {"short.sgi", std::string("\x01\xDA\0", 3), "Stream read error\n"},
        {"plain.eps", "%!PS", "The EPS file has no TIFF preview\n"},
        {"bad.jp2", std::string("\1\2\3\4\5", 5), "Unknown JPEG 2000 file type\n"},
    };
    test::TTempDir dir;
    for (const TDamagedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The string's characters become the file bytes unchanged.
        test::WriteBytes(dir.File(c.Name), {c.Bytes.begin(), c.Bytes.end()});
        const test::TCliRun run = test::RunTool({dir.File(c.Name), "--info"});
        // Each reader failure exits with status 1 and prints only that reader's message, with
        // nothing added before or after.
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, c.Error);
    }
}

} // namespace
} // namespace quillora
