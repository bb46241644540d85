#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

class LoadBitmapFromFileTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsurePictureFormatsRegistered(); }
    test::TTempDir Dir;
};

TEST_F(LoadBitmapFromFileTest, BmpOpensWhateverTheCaseOfItsExtension) {
    auto picture =
        test::MakeBitmap(3, 2, [](int x, int y) { return RGBColor(x * 80, y * 90, 10); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    for (const char* name : {"a.bmp", "B.BMP", "c.Dib", "d.rle"}) {
        test::WriteBytes(Dir.File(name), bmp.Bytes());
        auto loaded = LoadBitmapFromFile(Dir.File(name));
        EXPECT_EQ(loaded->PixelFormat(), pf24bit);
        EXPECT_FALSE(loaded->Transparent());
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(*picture)), 0) << name;
    }
}

TEST_F(LoadBitmapFromFileTest, FailuresPassThrough) {
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("gone.bmp")), EFOpenError);
    for (const char* name : {"readme.txt", "photo.webp", "photo"}) {
        EXPECT_THROW(LoadBitmapFromFile(Dir.File(name)), EInvalidGraphic) << name;
    }
    test::WriteBytes(Dir.File("junk.bmp"), {'X', 'Y', 0, 0});
    try {
        LoadBitmapFromFile(Dir.File("junk.bmp"));
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    test::WriteBytes(Dir.File("short.bmp"), {'B', 'M', 0, 0});
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("short.bmp")), EReadError);
}

} // namespace
} // namespace quillora
