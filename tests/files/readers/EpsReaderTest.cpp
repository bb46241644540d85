/*
 * Loads DOS EPS files through the picture registry and checks that the TIFF preview is what gets
 * shown, and which error each kind of bad file raises. Tiff encodes Pattern as a one-page LZW RGB
 * TIFF and WriteEps puts it after a 30-byte binary header, so every loaded pixel can be compared
 * with Pattern at the same spot.
 */
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "platform/Errors.h"

#include "files/LibFixtures.h"
#include "files/readers/EpsFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// For the 6x4 preview, red tops out at 40·5 = 200 and green at 60·3 = 180, so the byte casts never
// wrap.
TColor Pattern(int32_t x, int32_t y) {
    return RGBColor(static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y), 200);
}

std::vector<uint8_t> Tiff(int32_t width, int32_t height) {
    test::TiffPage page;
    page.Width = static_cast<uint32_t>(width);
    page.Height = static_cast<uint32_t>(height);
    page.Compression = COMPRESSION_LZW;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const TColor c = Pattern(x, y);
            page.Samples.insert(page.Samples.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    return test::WriteTiff({page});
}

class EpsReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsurePictureFormatsRegistered(); }

    // Every call reuses x.eps; a load that succeeds returns "loaded", which no expected error text
    // equals.
    std::string Message(const std::vector<uint8_t>& bytes) {
        test::WriteBytes(Dir.File("x.eps"), bytes);
        try {
            LoadBitmapFromFile(Dir.File("x.eps"));
        } catch (const Exception& e) {
            return e.Message();
        }
        return "loaded";
    }

    test::TTempDir Dir;
};

TEST_F(EpsReaderTest, ShowsTheTiffPreview) {
    test::WriteBytes(Dir.File("drawing.EPS"), test::metafiles::WriteEps(Tiff(6, 4)));
    const auto picture = LoadBitmapFromFile(Dir.File("drawing.EPS"));
    ASSERT_EQ(picture->Width(), 6);
    ASSERT_EQ(picture->Height(), 4);
    EXPECT_FALSE(picture->Transparent());
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(picture->Pixel(x, y), Pattern(x, y)) << x << "," << y;
        }
    }
}

TEST_F(EpsReaderTest, WithoutTiffPreviewOrDamaged) {
    const std::string noPreview = "The EPS file has no TIFF preview";
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\nshowpage\n";
    EXPECT_EQ(Message({ps.begin(), ps.end()}), noPreview);
    const std::vector<uint8_t> tiff = Tiff(6, 4);
    EXPECT_EQ(Message(test::metafiles::WriteEps(tiff, true)),
              noPreview); // a Windows-metafile preview only
    EXPECT_EQ(Message(std::vector<uint8_t>(100, 'x')),
              "Cannot load image. Invalid or unexpected EPS image format.");

    const std::vector<uint8_t> good = test::metafiles::WriteEps(tiff);
    // Cuts at 4 bytes (the magic only), at 29 (the header one byte short) and one byte short of
    // the preview each read past the end.
    for (size_t size : {size_t{4}, size_t{29}, good.size() - 1}) {
        test::WriteBytes(Dir.File("cut.eps"),
                         {good.begin(), good.begin() + static_cast<ptrdiff_t>(size)});
        EXPECT_THROW(LoadBitmapFromFile(Dir.File("cut.eps")), EReadError) << size;
    }
    std::vector<uint8_t> garbage = good;
    // The preview is last in the file, so this spoils only the TIFF data while the header still
    // points at it.
    std::fill(garbage.end() - static_cast<ptrdiff_t>(tiff.size()), garbage.end(), 0x55);
    test::WriteBytes(Dir.File("garbage.eps"), garbage);
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("garbage.eps")), EInvalidGraphic);
    // A preview that claims to overlap the header.
    std::vector<uint8_t> overlap = good;
    // Bytes 20 to 23 hold the TIFF preview's offset, and 4 points inside the 30-byte header.
    overlap[20] = 4;
    overlap[21] = overlap[22] = overlap[23] = 0;
    test::WriteBytes(Dir.File("overlap.eps"), overlap);
    EXPECT_THROW(LoadBitmapFromFile(Dir.File("overlap.eps")), EInvalidGraphic);
}

} // namespace
} // namespace quillora
