/*
 * Exercises LoadBitmapFromFile, which opens a picture file through the registered formats and
 * hands back a bitmap. The extension is matched without regard to case, and a file whose bytes
 * belong to another registered format is still decoded by its signature. Failures surface as the
 * program's own exception types. When no reader accepts the bytes, the message comes from the
 * reader that the extension names. Each test gets a fresh temporary folder, and SetUp makes the
 * registry ready first.
 */
#include "complib/bitmapStuff.h"
#include "files/GifWriter.h"
#include "files/JpegWriter.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/PngWriter.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

class LoadBitmapFromFileTest : public ::testing::Test {
  protected:
    // This runs before every test, so no test depends on another having registered the formats
    // first.
    void SetUp() override { EnsurePictureFormatsRegistered(); }
    test::TTempDir Dir;
};

TEST_F(LoadBitmapFromFileTest, BmpOpensWhateverTheCaseOfItsExtension) {
    auto picture =
        test::MakeBitmap(3, 2, [](int x, int y) { return RGBColor(x * 80, y * 90, 10); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    // The same BMP bytes are written under each name, upper case and the .dib and .rle extensions
    // included, and each must decode to identical pixels.
    for (const char* name : {"a.bmp", "B.BMP", "c.Dib", "d.rle"}) {
        test::WriteBytes(Dir.File(name), bmp.Bytes());
        auto loaded = LoadBitmapFromFile(Dir.File(name));
        EXPECT_EQ(loaded->PixelFormat(), pf24bit);
        EXPECT_FALSE(loaded->Transparent());
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(*picture)), 0) << name;
    }
}

TEST_F(LoadBitmapFromFileTest, FailuresPassThrough) {
    // A registered extension with no file behind it fails at opening. The names below fail with
    // EInvalidGraphic although none of those files exists, so the extension is judged before any
    // file is opened.
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("gone.bmp")), EFOpenError);
    for (const char* name : {"readme.txt", "photo.xyz", "photo"}) {
        EXPECT_THROW(LoadBitmapFromFile(Dir.File(name)), EInvalidGraphic) << name;
    }
    // A .bmp file whose first bytes are not the BMP signature is refused as invalid, with this
    // exact message.
    test::WriteBytes(Dir.File("junk.bmp"), {'X', 'Y', 0, 0});
    try {
        LoadBitmapFromFile(Dir.File("junk.bmp"));
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    // With the signature present but the header cut short, the reader runs out of bytes, which
    // surfaces as a read error rather than an invalid picture.
    test::WriteBytes(Dir.File("short.bmp"), {'B', 'M', 0, 0});
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("short.bmp")), EReadError);
}

TEST_F(LoadBitmapFromFileTest, AFileWithAnotherFormatsExtensionOpensByItsSignature) {
    auto picture =
        test::MakeBitmap(5, 3, [](int x, int y) { return RGBColor(x * 50, y * 90, 200); });
    TMemoryStream png;
    TMemoryStream jpeg;
    TMemoryStream bmp;
    TMemoryStream gif;
    WritePng(*picture, png);
    WriteJpeg(*picture, jpeg);
    WriteBmp(*picture, bmp);
    WriteGif(*picture, gif);
    const struct {
        const char* Name;
        const TMemoryStream& Bytes;
        bool Exact;
    } cases[] = {{"png.jpg", png, true},
                 {"jpeg.png", jpeg, false},
                 {"bmp.gif", bmp, true},
                 {"gif.bmp", gif, true},
                 {"png.tif", png, true}};
    // The ASSERT stops at the first case loaded at the wrong size. Pixel equality is checked only
    // where Exact is set, since the JPEG round trip changes values.
    for (const auto& c : cases) {
        test::WriteBytes(Dir.File(c.Name), c.Bytes.Bytes());
        auto loaded = LoadBitmapFromFile(Dir.File(c.Name));
        ASSERT_EQ(loaded->Width(), 5) << c.Name;
        EXPECT_EQ(loaded->Height(), 3) << c.Name;
        if (c.Exact) {
            EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(*picture)), 0) << c.Name;
        }
    }
}

TEST_F(LoadBitmapFromFileTest, AnUnrecognisedOrDamagedFileKeepsTheExtensionsMessage) {
    // Returns the exception's message, or "loaded" when the file was accepted, so an accepted file
    // fails the prefix checks below.
    auto message = [&](const char* name, std::vector<uint8_t> bytes) {
        test::WriteBytes(Dir.File(name), bytes);
        try {
            LoadBitmapFromFile(Dir.File(name));
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("loaded");
    };
    // libjpeg's reason names the first bytes, so only its code and text are compared.
    const std::string notJpeg = "JPEG error #53 (Not a JPEG file";
    // rfind with position 0 is a prefix test: it yields 0 only when the message starts with
    // notJpeg.
    EXPECT_EQ(message("junk.jpg", {'X', 'Y', 'Z', 0, 1, 2, 3, 4}).rfind(notJpeg, 0), 0u);
    // A PNG signature with nothing after it: the PNG reader refuses it too.
    EXPECT_EQ(
        message("cut.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}).rfind(notJpeg, 0),
        0u);
    // A WebP signature with no picture after it: the WebP reader refuses it too.
    EXPECT_EQ(
        message("riff.jpg", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}).rfind(notJpeg, 0),
        0u);
}

} // namespace
} // namespace quillora
