// Photos turned upright while loading by the Orientation tag of their EXIF
// data (JPEG APP1, PNG eXIf) or of the TIFF itself.
#include "files/readers/ExifOrientation.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/JpegPreview.h"
#include "files/readers/UprightTurn.h"

#include "files/LibFixtures.h"
#include "files/LoadChecks.h"

#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <string>

namespace quillora {
namespace {

// --- EXIF data ---------------------------------------------------------------

constexpr uint16_t kShort = 3;
// Type codes for directory entries: a SHORT takes two bytes and a LONG four. The damaged cases use
// kLong to store an orientation under a type other than SHORT.
constexpr uint16_t kLong = 4;

// One 12-byte directory entry: tag, type, count and the four-byte value field. The defaults
// describe a single SHORT.
struct TiffEntry {
    uint16_t Tag = 0;
    uint16_t Type = kShort;
    uint32_t Count = 1;
    uint32_t Value = 0;
};

// TIFF-structured EXIF data: header, then one directory at directoryOffset
// (8 when not given) holding the entries, with the stated count of entries.
struct ExifBlock {
    // Chooses both the 'MM' or 'II' mark and the byte order of every number that Bytes writes.
    bool BigEndian = false;
    std::vector<TiffEntry> Entries;
    // Overrides only the offset stored in the header. Bytes still writes the directory straight
    // after the 8-byte header, so any other value points somewhere else.
    std::optional<uint32_t> DirectoryOffset;
    // Overrides the entry count that is written, so a case can claim more entries than follow. For
    // example, 40 entries would need 480 bytes where Oriented supplies 24.
    std::optional<uint16_t> StatedCount;

    // Builds the block in one pass: an 8-byte header, a 2-byte count, 12 bytes per entry and a
    // 4-byte next pointer. Two entries give 8 + 2 + 24 + 4 = 38 bytes.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // Appends the low 16 bits of v in the block's order: 42 becomes 2A 00 in little endian and
        // 00 2A in big endian.
        auto put16 = [&](uint32_t v) {
            const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
            out.insert(out.end(), BigEndian ? std::initializer_list<uint8_t>{hi, lo}
                                            : std::initializer_list<uint8_t>{lo, hi});
        };
        // Splits v into halves and puts the high half first only in big endian, so 8 in little
        // endian gives 08 00 00 00.
        auto put32 = [&](uint32_t v) {
            put16(BigEndian ? v >> 16 : v & 0xFFFF);
            put16(BigEndian ? v & 0xFFFF : v >> 16);
        };
        out = BigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
        put16(42);
        put32(DirectoryOffset.value_or(8));
        put16(StatedCount.value_or(static_cast<uint16_t>(Entries.size())));
        for (const TiffEntry& e : Entries) {
            put16(e.Tag);
            put16(e.Type);
            put32(e.Count);
            if (e.Type == kShort) {
                put16(e.Value); // a SHORT sits at the start of the value field
                put16(0);
            } else {
                put32(e.Value);
            }
        }
        put32(0); // no next directory
        return out;
    }
};

// A resolution unit first, so the orientation is not the first entry.
ExifBlock Oriented(uint32_t value, bool bigEndian = false) {
    // The value is passed through unchecked, so callers can build out-of-range values such as 0, 9
    // or 0xFFFF.
    return ExifBlock{bigEndian, {{296, kShort, 1, 2}, {274, kShort, 1, value}}, {}, {}};
}

// Takes a by value, so the result is built on that copy and the caller's vector is left as it was.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The six bytes an APP1 segment carries before its TIFF data. ExifSegmentOrientation receives them
// in front of the block, while TiffDataOrientation receives the bare block.
const std::vector<uint8_t> kExifPrefix = {'E', 'x', 'i', 'f', 0, 0};

// Each value from 1 to 8 must come back as the TOrientation of the same number, in both byte
// orders and through both entry points.
TEST(ExifOrientationTest, ReadsTheTagInEitherByteOrder) {
    for (bool big : {false, true}) {
        for (uint32_t value = 1; value <= 8; ++value) {
            const std::vector<uint8_t> tiff = Oriented(value, big).Bytes();
            EXPECT_EQ(TiffDataOrientation(tiff), static_cast<TOrientation>(value))
                << big << " " << value;
            EXPECT_EQ(ExifSegmentOrientation(Concat(kExifPrefix, tiff)),
                      static_cast<TOrientation>(value));
        }
    }
}

TEST(ExifOrientationTest, MissingUnknownOrDamagedDataIsUpright) {
    const std::vector<uint8_t> good = Oriented(6).Bytes();
    // Overwrites bytes of a copy of good at offset at, so good stays intact for the other cases.
    auto patched = [&good](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<ptrdiff_t>(at));
        return out;
    };
    struct Case {
        const char* Name;
        std::vector<uint8_t> Tiff;
    };
    // Each case is one of these: shorter than it claims (the 38-byte block cut to 8 bytes, or to
    // 28 bytes, which ends inside the orientation entry at bytes 22 to 33), a directory at 4000,
    // or a count of 40 or 0xFFFF; an offset that overflows when added to (0xFFFFFFFE) or that
    // lands inside the header (2); a value outside 1 to 8; the tag with the wrong type or count;
    // or a mark or magic number that is not plain TIFF.
    const Case cases[] = {
        {"Empty", {}},
        {"OnlyTheHeader", {good.begin(), good.begin() + 8}},
        {"CutInsideTheDirectory", {good.begin(), good.end() - 10}},
        {"NoOrientationTag", ExifBlock{false, {{296, kShort, 1, 2}}, {}, {}}.Bytes()},
        {"ValueZero", Oriented(0).Bytes()},
        {"ValueNine", Oriented(9).Bytes()},
        {"ValueHuge", Oriented(0xFFFF, true).Bytes()},
        {"OrientationAsLong", ExifBlock{false, {{274, kLong, 1, 6}}, {}, {}}.Bytes()},
        {"TwoValues", ExifBlock{false, {{274, kShort, 2, 6}}, {}, {}}.Bytes()},
        {"DirectoryPastTheEnd", ExifBlock{false, Oriented(6).Entries, 4000, {}}.Bytes()},
        {"DirectoryOffsetWraps", ExifBlock{false, Oriented(6).Entries, 0xFFFFFFFE, {}}.Bytes()},
        {"DirectoryInsideTheHeader", ExifBlock{false, Oriented(6).Entries, 2, {}}.Bytes()},
        {"EntryCountPastTheEnd", ExifBlock{false, Oriented(6).Entries, {}, 40}.Bytes()},
        {"EntryCountAtMost", ExifBlock{false, Oriented(6).Entries, {}, 0xFFFF}.Bytes()},
        {"MixedByteOrderMark", patched(0, {'I', 'M'})},
        {"BigTiffMagic", patched(2, {43, 0})},
    };
    // Each damaged block must read as upright both bare and behind the Exif prefix.
    for (const Case& c : cases) {
        EXPECT_EQ(TiffDataOrientation(c.Tiff), TOrientation::Upright) << c.Name;
        EXPECT_EQ(ExifSegmentOrientation(Concat(kExifPrefix, c.Tiff)), TOrientation::Upright)
            << c.Name;
    }
    // Segments that are not Exif at all.
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // The good block must not be found without the exact six-byte prefix. The cases are: nothing,
    // 'Exif' without its two zeros, a nonzero sixth byte, an XMP namespace header, and the bare
    // TIFF data.
    for (const std::vector<uint8_t>& segment :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'E', 'x', 'i', 'f'},
          Concat({'E', 'x', 'i', 'f', 0, 1}, good), Concat({xmp.begin(), xmp.end()}, good), good}) {
        EXPECT_EQ(ExifSegmentOrientation(segment), TOrientation::Upright);
    }
}

// --- The turn ------------------------------------------------------------------

// The tag's definition: which side of the upright picture the stored first
// row and the stored first column lie on.
enum TSide { Top, Bottom, Left, Right };
// The sides named here are those of the upright picture, not of the stored one.
struct TagMeaning {
    TSide FirstRow;
    TSide FirstColumn;
};
// The table is indexed by the tag value directly; slot 0 only pads it. For tag 6, stored row 0
// becomes the upright picture's right column and stored column 0 becomes its top row.
constexpr TagMeaning kMeanings[9] = {
    {},          {Top, Left},  {Top, Right},    {Bottom, Right}, {Bottom, Left},
    {Left, Top}, {Right, Top}, {Right, Bottom}, {Left, Bottom}};

// The upright picture by that definition: stored pixel (column c, row r).
test::RgbImage Upright(const test::RgbImage& stored, uint32_t tag) {
    // Built straight from the table and separately from TurnUpright, so the comparison checks the
    // turn against the tag's definition.
    const TagMeaning m = kMeanings[tag];
    // When the first row lies on the left or right, width and height swap: a 150 by 131 stored
    // picture becomes 131 by 150.
    const bool sideways = m.FirstRow == Left || m.FirstRow == Right;
    test::RgbImage out{sideways ? stored.Height : stored.Width,
                       sideways ? stored.Width : stored.Height,
                       std::vector<uint8_t>(stored.Rgb.size())};
    for (int32_t r = 0; r < stored.Height; ++r) {
        for (int32_t c = 0; c < stored.Width; ++c) {
            int32_t x = 0;
            int32_t y = 0;
            if (sideways) {
                // Stored row r becomes the column r away from the left or right edge, and stored
                // column c becomes the row c away from the top or bottom. Tag 6 (Right, Top) sends
                // stored (0,0) to x = 131 - 1 - 0 = 130, y = 0, which is the top-right corner.
                x = m.FirstRow == Left ? r : out.Width - 1 - r;
                y = m.FirstColumn == Top ? c : out.Height - 1 - c;
            } else {
                y = m.FirstRow == Top ? r : out.Height - 1 - r;
                x = m.FirstColumn == Left ? c : out.Width - 1 - c;
            }
            // Both images are packed RGB rows with three bytes per pixel and no padding.
            const size_t from = 3 * (static_cast<size_t>(r) * stored.Width + c);
            const size_t to = 3 * (static_cast<size_t>(y) * out.Width + x);
            std::copy_n(stored.Rgb.begin() + from, 3, out.Rgb.begin() + to);
        }
    }
    return out;
}

// Every pixel differs, so any misplaced one shows. Wider and taller than the
// turn's tiles of 64 pixels, and neither side a multiple of them.
TColor Distinct(int32_t x, int32_t y) {
    // For the 150 by 131 picture both coordinates fit in a byte, so red and green together
    // identify each pixel; blue stays 7.
    return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7);
}

TEST(UprightTurnTest, EveryOrientationMovesEveryPixel) {
    const auto stored = test::MakeBitmap(150, 131, Distinct);
    const test::RgbImage storedRgb = test::ToRgb(*stored);
    for (uint32_t tag = 1; tag <= 8; ++tag) {
        TBitmap picture;
        // Each tag starts again from the original stored bitmap. The last check confirms that
        // turning picture never altered stored.
        picture.Assign(stored.get());
        TurnUpright(picture, static_cast<TOrientation>(tag));
        // The turned picture is expected in 24-bit pixels.
        EXPECT_EQ(picture.PixelFormat(), pf24bit);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(picture), Upright(storedRgb, tag)), 0) << tag;
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*stored), storedRgb), 0) << "source changed";
    }
}

// --- The readers -------------------------------------------------------------------

constexpr int32_t kWidth = 70;
constexpr int32_t kHeight = 45;

// Red (3x) reaches 207 and green (5y) reaches 220, both within a byte. Blue jumps from 40 to 200
// at x = 35, so a mirrored picture differs in every corner.
std::vector<uint8_t> StoredSamples() {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Smooth enough for JPEG to keep, different in every corner.
            rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5),
                                   static_cast<uint8_t>(x < kWidth / 2 ? 40 : 200)});
        }
    }
    return rgb;
}

// The APP1 segment inserted straight after SOI, where cameras put it.
std::vector<uint8_t> JpegWithExif(const std::optional<std::vector<uint8_t>>& exif) {
    // The segment length counts its own two bytes plus the prefix and the data, stored big-endian:
    // a 38-byte Oriented block gives 2 + 6 + 38 = 46. Offset 2 is right after the FF D8 start
    // marker.
    std::vector<uint8_t> jpeg = test::WriteJpeg(kWidth, kHeight, JCS_RGB, StoredSamples());
    if (exif) {
        const std::vector<uint8_t> content = Concat(kExifPrefix, *exif);
        const size_t length = content.size() + 2;
        std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                        static_cast<uint8_t>(length)};
        segment = Concat(segment, content);
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    }
    return jpeg;
}

// The eXIf chunk inserted before the first IDAT.
std::vector<uint8_t> PngWithExif(const std::optional<std::vector<uint8_t>>& exif) {
    std::vector<uint8_t> png = test::WritePng(kWidth, kHeight, PNG_FORMAT_RGB, StoredSamples());
    if (exif) {
        const std::string idat = "IDAT";
        // Steps back four bytes from the IDAT type to that chunk's length field, so the new chunk
        // goes in front of the whole IDAT chunk.
        const auto at = std::search(png.begin(), png.end(), idat.begin(), idat.end()) - 4;
        // A PNG chunk length counts only the data, not the type or the CRC, and is written
        // big-endian.
        const auto length = static_cast<uint32_t>(exif->size());
        std::vector<uint8_t> chunk = {static_cast<uint8_t>(length >> 24),
                                      static_cast<uint8_t>(length >> 16),
                                      static_cast<uint8_t>(length >> 8),
                                      static_cast<uint8_t>(length),
                                      'e',
                                      'X',
                                      'I',
                                      'f'};
        chunk = Concat(chunk, *exif);
        // The CRC covers the chunk type and the data but not the length, which is why it starts
        // four bytes in.
        const auto crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, chunk.size() - 4));
        chunk.insert(chunk.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                   static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
        png.insert(at, chunk.begin(), chunk.end());
    }
    return png;
}

// A lossless WebP with an EXIF chunk (with the "Exif\0\0" some writers put
// before it when prefixed).
std::vector<uint8_t> WebpWithExif(const std::optional<std::vector<uint8_t>>& exif,
                                  bool prefixed = false) {
    const std::vector<uint8_t> rgb = StoredSamples();
    uint8_t* encoded = nullptr;
    // The stride is three bytes per pixel with no padding. The library allocates encoded, and
    // WebPFree releases it once it has been copied into webp.
    const size_t size = WebPEncodeLosslessRGB(rgb.data(), kWidth, kHeight, kWidth * 3, &encoded);
    EXPECT_GT(size, 0u);
    std::vector<uint8_t> webp(encoded, encoded + size);
    WebPFree(encoded);
    if (!exif) {
        return webp;
    }
    const std::vector<uint8_t> content = prefixed ? Concat(kExifPrefix, *exif) : *exif;
    WebPMux* mux = WebPMuxNew();
    const WebPData image{webp.data(), webp.size()};
    const WebPData chunk{content.data(), content.size()};
    // The final argument 1 tells the mux to copy the data, so webp and content need not outlive
    // it.
    EXPECT_EQ(WebPMuxSetImage(mux, &image, 1), WEBP_MUX_OK);
    EXPECT_EQ(WebPMuxSetChunk(mux, "EXIF", &chunk, 1), WEBP_MUX_OK);
    WebPData assembled{};
    // The assembled container holds the image and the EXIF chunk. Its buffer is copied out, then
    // freed along with the mux.
    EXPECT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    std::vector<uint8_t> result(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return result;
}

std::vector<uint8_t> TiffWithTag(uint16_t tag) {
    test::TiffPage page;
    page.Width = kWidth;
    page.Height = kHeight;
    page.Samples = StoredSamples();
    page.Orientation = tag;
    return test::WriteTiff({page});
}

// For the big-endian and prefixed entries, a tag of 0 still builds an Orientation entry, with
// value 0. The EXIF tests above expect that value to read as upright.
struct Format {
    const char* Name;
    const char* Extension;
    // The file with the given Orientation value (0: none at all).
    std::function<std::vector<uint8_t>(uint16_t)> File;
};

// Lets googletest print a Format parameter by its name in failure messages.
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.Name;
}

const Format kFormats[] = {
    {"Jpeg", "jpg",
     [](uint16_t tag) {
         // Tag 0 leaves out the EXIF data altogether.
         return JpegWithExif(tag == 0 ? std::nullopt : std::optional(Oriented(tag).Bytes()));
     }},
    {"JpegBigEndian", "jpg",
     [](uint16_t tag) { return JpegWithExif(Oriented(tag, true).Bytes()); }},
    {"Tiff", "tif", TiffWithTag},
    {"Png", "png",
     [](uint16_t tag) {
         return PngWithExif(tag == 0 ? std::nullopt : std::optional(Oriented(tag).Bytes()));
     }},
    {"PngBigEndian", "png", [](uint16_t tag) { return PngWithExif(Oriented(tag, true).Bytes()); }},
    {"Webp", "webp",
     [](uint16_t tag) {
         return WebpWithExif(tag == 0 ? std::nullopt : std::optional(Oriented(tag).Bytes()));
     }},
    {"WebpPrefixed", "webp",
     [](uint16_t tag) { return WebpWithExif(Oriented(tag, true).Bytes(), true); }},
};

class CameraOrientationTest : public test::LoadFileTest,
                              public ::testing::WithParamInterface<std::tuple<Format, uint16_t>> {
  protected:
    test::RgbImage LoadRgb(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Loads through the fixture's Load and flattens the result to packed RGB for exact
        // comparison.
        return test::ToRgb(*Load(name, bytes));
    }
};

TEST_P(CameraOrientationTest, PictureIsTurnedUprightWhileLoading) {
    const auto& [format, tag] = GetParam();
    const std::string extension = format.Extension;
    // The decoder's own pixels, as stored, are what the turn starts from.
    const test::RgbImage stored = LoadRgb("stored." + extension, format.File(0));
    ASSERT_EQ(stored.Width, kWidth);
    ASSERT_EQ(stored.Height, kHeight);
    // Comparing against the decoded tag-0 file rather than StoredSamples keeps JPEG loss out of
    // the test: both files encode the same samples, so MaxDiff must be exactly 0.
    const test::RgbImage loaded = LoadRgb("photo." + extension, format.File(tag));
    EXPECT_EQ(test::MaxDiff(loaded, Upright(stored, tag)), 0)
        << loaded.Width << "x" << loaded.Height;
}

// Range excludes its end, so tags run from 1 to 8. With seven formats that makes 56 cases, named
// like Jpeg_6.
INSTANTIATE_TEST_SUITE_P(AllEight, CameraOrientationTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::Range<uint16_t>(1, 9)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The preview is turned like the full picture, and its cover size and the
// full size it reports are upright.
TEST(JpegPreviewOrientationTest, PreviewIsUpright) {
    TBitmap stored;
    // The {} is an empty optional, so this preview comes from the JPEG without EXIF and serves as
    // the stored reference.
    ReadJpegPreview(JpegWithExif({}), 18, 12, stored);
    ASSERT_EQ(stored.Width(), 18); // a quarter of 70 x 45, rounded up
    for (uint16_t tag = 1; tag <= 8; ++tag) {
        // Tags 5 to 8 lie sideways, so the requested box swaps to 12 by 18 to stay upright.
        const bool sideways = tag >= 5;
        TBitmap turned;
        const TFullSize full = ReadJpegPreview(JpegWithExif(Oriented(tag).Bytes()),
                                               sideways ? 12 : 18, sideways ? 18 : 12, turned);
        // The reported full size is upright too: 45 by 70 for the sideways tags.
        EXPECT_EQ(full.Width, sideways ? kHeight : kWidth) << tag;
        EXPECT_EQ(full.Height, sideways ? kWidth : kHeight) << tag;
        EXPECT_EQ(test::MaxDiff(test::ToRgb(turned), Upright(test::ToRgb(stored), tag)), 0) << tag;
    }
}

using DamagedExifTest = test::LoadFileTest;

TEST_F(DamagedExifTest, PhotoLoadsAsStored) {
    const test::RgbImage jpegStored = test::ToRgb(*Load("plain.jpg", JpegWithExif({})));
    const test::RgbImage pngStored = test::ToRgb(*Load("plain.png", PngWithExif({})));
    // PNG is lossless, so its decode must equal the samples exactly. The JPEG reference is
    // whatever the decoder makes of the same encoded pixels.
    ASSERT_EQ(test::MaxDiff(pngStored, {kWidth, kHeight, StoredSamples()}), 0);
    const std::vector<uint8_t> good = Oriented(6).Bytes();
    // In order: an empty block, which is present rather than absent so each file still gets a
    // segment or chunk; the header and four more bytes; value 9; a big-endian directory past the
    // end; a count of 300; and, in the JPEG case, a doubled prefix.
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {good.begin(), good.begin() + 12},
        Oriented(9).Bytes(),
        ExifBlock{true, Oriented(6).Entries, 5000, {}}.Bytes(),
        ExifBlock{false, Oriented(6).Entries, {}, 300}.Bytes(),
        // The APP1 prefix inside a PNG chunk, as some writers put it.
        Concat(kExifPrefix, good),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*Load("d.jpg", JpegWithExif(damaged[i]))), jpegStored),
                  0);
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*Load("d.png", PngWithExif(damaged[i]))), pngStored),
                  0);
    }
}

// libtiff refuses to write a value outside 1 to 8; patch one in.
TEST_F(DamagedExifTest, TiffWithAnUnknownOrientationLoadsAsStored) {
    const test::RgbImage stored = test::ToRgb(*Load("plain.tif", TiffWithTag(0)));
    // Written with value 1 so that the entry exists; its value is then overwritten in place.
    std::vector<uint8_t> tiff = TiffWithTag(1);
    const std::vector<uint8_t> entry = {0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
    // Matches the orientation entry as libtiff laid it out; at[8] is the first byte of its value
    // field.
    const auto at = std::search(tiff.begin(), tiff.end(), entry.begin(), entry.end());
    ASSERT_NE(at, tiff.end());
    for (uint8_t value : {0, 9, 200}) {
        // Each pass reuses the same buffer and overwrites only that one byte.
        at[8] = value;
        EXPECT_EQ(test::MaxDiff(test::ToRgb(*Load("odd.tif", tiff)), stored), 0) << int{value};
    }
}

} // namespace
} // namespace quillora
