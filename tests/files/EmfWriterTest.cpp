/*
 * Tests WriteEmf, which stores a TBitmap as an enhanced metafile. Write captures the bytes through
 * a memory stream. U32At reads little-endian fields, and Records walks the record chain by each
 * record's size field, so the header values, record count and blit record can be checked by
 * offset. The other tests load the output back through the metafile reader or the format registry
 * and compare pixels. They cover opaque and transparent pictures, automatic and fixed transparent
 * colours, and the empty picture.
 */
#include "files/EmfWriter.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/metafile/MetafileReader.h"
#include "platform/Streams.h"

#include "complib/bitmapStuff.h"
#include "files/metafile/MetafileBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::metafiles::LoadMetafile;

// Assembles 4 bytes, lowest first; the caller must keep at + 4 within the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

struct TRecordInfo {
    uint32_t Type;
    size_t Offset;
    uint32_t Size;
};

// The walk stops once fewer than 8 bytes remain, so a truncated tail is ignored and no field is
// read past the end.
std::vector<TRecordInfo> Records(const std::vector<uint8_t>& bytes) {
    std::vector<TRecordInfo> out;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const uint32_t size = U32At(bytes, at + 4);
        out.push_back({U32At(bytes, at), at, size});
        // A zero size would never advance the offset, so the walk stops there to avoid an endless
        // loop.
        if (size == 0) {
            break;
        }
        at += size;
    }
    return out;
}

std::vector<uint8_t> Write(const TBitmap& picture) {
    TMemoryStream stream;
    WriteEmf(picture, stream);
    return stream.Bytes();
}

// Colours that differ in every channel and at every pixel, on an odd width
// so that the rows carry padding.
TColor Pattern(int32_t x, int32_t y) {
    // Up to 37x23, the channels stay below 256 (253, 244 and 177 at most), so no value wraps.
    return RGBColor(static_cast<uint8_t>(x * 7 + 1), static_cast<uint8_t>(y * 11 + 2),
                    static_cast<uint8_t>((x + y) * 3 + 3));
}

TEST(EmfWriter, HeaderAndRecordLayout) {
    auto picture = test::MakeBitmap(37, 23, Pattern);
    const std::vector<uint8_t> bytes = Write(*picture);

    EXPECT_EQ(U32At(bytes, 0), 1u);   // EMR_HEADER
    EXPECT_EQ(U32At(bytes, 4), 108u); // with both header extensions
    EXPECT_EQ(U32At(bytes, 8), 0u);   // bounds, inclusive pixels
    // Bounds are inclusive, so right and bottom are 36 and 22, one less than the size.
    EXPECT_EQ(U32At(bytes, 16), 36u);
    EXPECT_EQ(U32At(bytes, 20), 22u);
    // 37 * 2540 / 96 = 978.96 gives 979, and 23 * 2540 / 96 = 608.54 gives 609.
    EXPECT_EQ(U32At(bytes, 32), 979u); // frame: 37 px at 96 dpi in 0.01 mm
    EXPECT_EQ(U32At(bytes, 36), 609u);
    EXPECT_EQ(U32At(bytes, 40), 0x464D4520u);
    EXPECT_EQ(U32At(bytes, 44), 0x10000u);
    // The header's size field must equal the whole stream length.
    EXPECT_EQ(U32At(bytes, 48), bytes.size());
    EXPECT_EQ(U32At(bytes, 52), 3u);          // records
    EXPECT_EQ(U32At(bytes, 56) & 0xFFFF, 1u); // handles
    // The reference device: 96 dpi in pixels, millimetres and micrometres.
    EXPECT_EQ(U32At(bytes, 72) * 254, U32At(bytes, 80) * 960);
    EXPECT_EQ(U32At(bytes, 76) * 254, U32At(bytes, 84) * 960);
    EXPECT_EQ(U32At(bytes, 100), U32At(bytes, 80) * 1000);

    const std::vector<TRecordInfo> records = Records(bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].Type, 81u); // EMR_STRETCHDIBITS
    EXPECT_EQ(records[2].Type, 14u); // EMR_EOF
    size_t total = 0;
    for (const TRecordInfo& r : records) {
        // Every record length must be a multiple of 4, and all the lengths together must cover the
        // file exactly.
        EXPECT_EQ(r.Size % 4, 0u);
        total += r.Size;
    }
    EXPECT_EQ(total, bytes.size());
    EXPECT_EQ(U32At(bytes, records[2].Offset + 16), 20u); // nSizeLast

    const size_t blit = records[1].Offset;
    EXPECT_EQ(U32At(bytes, blit + 24), 0u);  // destination (0, 0)
    EXPECT_EQ(U32At(bytes, blit + 40), 37u); // whole source
    EXPECT_EQ(U32At(bytes, blit + 44), 23u);
    EXPECT_EQ(U32At(bytes, blit + 68), 0x00CC0020u); // SRCCOPY
    EXPECT_EQ(U32At(bytes, blit + 72), 37u);         // at its own size
    EXPECT_EQ(U32At(bytes, blit + 76), 23u);
    // The bitmap-info offset is relative to the start of the blit record.
    const size_t bmi = blit + U32At(bytes, blit + 48);
    EXPECT_EQ(U32At(bytes, bmi + 14) & 0xFFFF, 24u);
    // 37 * 3 = 111 bytes per row, padded to 112, times 23 rows.
    EXPECT_EQ(U32At(bytes, blit + 60), 112u * 23); // rows of 37 * 3 bytes padded to 112
}

TEST(EmfWriter, OpaquePictureComesBackExactly) {
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        auto picture = test::MakeBitmap(37, 23, Pattern);
        picture->SetPixelFormat(format);
        const auto metafile = LoadMetafile(Write(*picture));
        ASSERT_EQ(metafile->Width(), 37);
        ASSERT_EQ(metafile->Height(), 23);
        // A loaded metafile reports itself as transparent even when the picture was opaque.
        EXPECT_TRUE(metafile->Transparent());
        // Both 24-bit and 32-bit sources must come back with no channel difference.
        EXPECT_EQ(test::MaxDiff(test::ToRgb(metafile->Image()), test::ToRgb(*picture)), 0);
    }
}

TEST(EmfWriter, TransparentColourIsLeftOut) {
    // The bottom-left pixel's colour is the transparent one.
    const TColor key = RGBColor(10, 200, 30);
    auto picture = test::MakeBitmap(21, 13, [&](int32_t x, int32_t y) {
        return (x + y) % 3 == 0 || (x == 0 && y == 12) ? key : Pattern(x, y);
    });
    picture->SetTransparent(true);
    const std::vector<uint8_t> bytes = Write(*picture);
    const std::vector<TRecordInfo> records = Records(bytes);
    // Transparency adds one record, which gives 4 in the chain and in the header count.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(U32At(bytes, 52), 4u);

    const auto metafile = LoadMetafile(bytes);
    const TBitmap& image = metafile->Image();
    for (int32_t y = 0; y < 13; ++y) {
        for (int32_t x = 0; x < 21; ++x) {
            // Pixels in the key colour read back as white, and all others keep their pattern
            // colour.
            const TColor expected = picture->Pixel(x, y) == key ? clWhite : Pattern(x, y);
            ASSERT_EQ(image.Pixel(x, y), expected) << x << "," << y;
        }
    }

    // A fixed transparent colour instead of the automatic one.
    picture->SetTransparentColor(Pattern(1, 0));
    const auto fixed = LoadMetafile(Write(*picture));
    // Pattern(1, 0) is now the fixed transparent colour, so it reads back as white.
    EXPECT_EQ(fixed->Image().Pixel(1, 0), clWhite);
    // The old key is no longer transparent, so bottom-left keeps it.
    EXPECT_EQ(fixed->Image().Pixel(0, 12), key);
}

TEST(EmfWriter, LoadsThroughTheRegistryAtItsSize) {
    EnsurePictureFormatsRegistered();
    test::TTempDir dir;
    auto picture = test::MakeBitmap(300, 200, Pattern);
    // The upper-case extension must still lead the registry to the metafile reader.
    test::WriteBytes(dir.File("picture.EMF"), Write(*picture));
    const auto loaded = LoadBitmapFromFile(dir.File("picture.EMF"));
    EXPECT_EQ(loaded->Width(), 300);
    EXPECT_EQ(loaded->Height(), 200);
    EXPECT_TRUE(loaded->Transparent());
    EXPECT_EQ(test::MaxDiff(test::ToRgb(*loaded), test::ToRgb(*picture)), 0);
}

TEST(EmfWriter, EmptyPictureWritesHeaderAndEnd) {
    TBitmap empty;
    const std::vector<uint8_t> bytes = Write(empty);
    const std::vector<TRecordInfo> records = Records(bytes);
    // With no pixels there is no blit record, only the header and the end record.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Type, 14u);
    EXPECT_EQ(U32At(bytes, 48), bytes.size());
}

} // namespace
} // namespace quillora
