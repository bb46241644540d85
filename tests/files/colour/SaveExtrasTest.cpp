// Saving with the opened file's profile and camera data: carried where the
// format has room for them, converted or left out elsewhere, and the plain
// file when nothing usable was asked for.
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/readers/ExifOrientation.h"
#include "files/readers/ExifPatch.h"
#include "files/save2file.h"

#include "files/colour/ColourFixtures.h"
#include "files/readers/CameraBlock.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <webp/mux.h>

namespace quillora::test {
namespace {

// What a file carries, read with its format's own library where the
// program's readers keep nothing of it.
TEmbeddedData StoredExtras(const std::string& path) {
    // The WebP and AVIF branches read the file with their own libraries, so the checks do not
    // depend on the program's readers. Any other extension goes through LoadPicture with
    // KeepProfile set.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    TEmbeddedData stored;
    if (path.ends_with(".webp")) {
        const WebPData data{bytes.data(), bytes.size()};
        // With 0 for copy_data the mux points into bytes instead of copying them, so bytes must
        // outlive it; it is deleted before the function returns.
        WebPMux* mux = WebPMuxCreate(&data, 0);
        EXPECT_NE(mux, nullptr);
        WebPData chunk{};
        // A missing chunk leaves its field empty, which is what the tests' empty() checks rely on
        // to mean "not written".
        if (WebPMuxGetChunk(mux, "ICCP", &chunk) == WEBP_MUX_OK) {
            stored.IccProfile.assign(chunk.bytes, chunk.bytes + chunk.size);
        }
        if (WebPMuxGetChunk(mux, "EXIF", &chunk) == WEBP_MUX_OK) {
            stored.Exif.assign(chunk.bytes, chunk.bytes + chunk.size);
        }
        WebPMuxDelete(mux);
    } else if (path.ends_with(".avif")) {
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        EXPECT_EQ(
            heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr)
                .code,
            heif_error_Ok);
        EXPECT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
        // The raw profile size is 0 when the file has none, leaving the vector empty; the guard
        // then skips the copy into an empty buffer.
        stored.IccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle));
        if (!stored.IccProfile.empty()) {
            heif_image_handle_get_raw_color_profile(handle, stored.IccProfile.data());
        }
        heif_item_id id = 0;
        // Room for one ID only, so only the first Exif block is read; the call returns how many
        // IDs it found.
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            // The item starts with the offset of the TIFF header after it.
            std::vector<uint8_t> item(heif_image_handle_get_metadata_size(handle, id));
            heif_image_handle_get_metadata(handle, id, item.data());
            EXPECT_GE(item.size(), 4u);
            // The first four bytes form a big-endian count of bytes to skip, and 4 more are added
            // for the count itself. For example, 00 00 00 06 gives 10, so the TIFF data starts at
            // item[10]. An offset past the end leaves Exif empty.
            const size_t offset = 4 + (size_t{item[0]} << 24 | size_t{item[1]} << 16 |
                                       size_t{item[2]} << 8 | item[3]);
            if (offset <= item.size()) {
                stored.Exif.assign(item.begin() + static_cast<ptrdiff_t>(offset), item.end());
            }
        }
        heif_image_handle_release(handle);
        heif_context_free(context);
    } else {
        // Other formats return the profile and camera data through the program's own loader.
        stored = LoadPicture(path, {.KeepProfile = true}).Embedded;
    }
    return stored;
}

class SaveExtrasTest : public ::testing::Test {
  protected:
    // Registration runs before every test, so extension lookups in Save and FindSaveFormat find
    // their writers.
    void SetUp() override { EnsurePictureFormatsRegistered(); }

    // Writes into the fixture's temporary directory and returns the path that SaveGraphicToFile
    // reports through its out-parameter, which is the path the tests read back.
    std::string Save(const TBitmap& picture, const std::string& extension,
                     const TSaveExtras& extras, const TSaveQuality& quality = {}) {
        std::string saved;
        SaveGraphicToFile(FDir.File("out" + extension), picture, 0, false, saved, quality, extras);
        return saved;
    }

    static std::unique_ptr<TBitmap> Chart() {
        const RgbImage chart = ColourChart();
        return MakeBitmap(chart.Width, chart.Height, [&](int32_t x, int32_t y) {
            // Rgb holds three bytes per pixel, row by row. For a chart 10 wide, pixel (2, 1)
            // starts at index 3 * 12 = 36.
            const uint8_t* rgb = &chart.Rgb[static_cast<size_t>(3 * (y * chart.Width + x))];
            return RGBColor(rgb[0], rgb[1], rgb[2]);
        });
    }

    TTempDir FDir;
};

TEST_F(SaveExtrasTest, ProfileCarriedWhereTheFormatHasRoom) {
    const std::vector<uint8_t> adobe = ProfileBytes("AdobeRGB1998.icc");
    const std::unique_ptr<TBitmap> chart = Chart();
    const TSaveExtras extras{.IccProfile = adobe};
    // Only a profile is asked for, so each of these five formats must hold it byte for byte and
    // carry no camera data.
    for (const char* extension : {".jpg", ".png", ".jp2", ".webp", ".avif"}) {
        SCOPED_TRACE(extension);
        const TEmbeddedData stored = StoredExtras(Save(*chart, extension, extras));
        EXPECT_EQ(stored.IccProfile, adobe);
        EXPECT_TRUE(stored.Exif.empty());
    }
    // Lossy saves at a chosen quality or size carry it too.
    for (const char* extension : {".jpg", ".webp", ".avif"}) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(StoredExtras(Save(*chart, extension, extras, {.Quality = 40})).IccProfile, adobe);
    }
    // The size target is only 2000 bytes above the profile's own length, and the profile must
    // still come back whole.
    EXPECT_EQ(
        StoredExtras(Save(*chart, ".jpg", extras, {.TargetSize = adobe.size() + 2000})).IccProfile,
        adobe);
    // The pixels stay in the profile's colours.
    EXPECT_EQ(
        MaxDiff(ToRgb(*LoadPicture(Save(*chart, ".png", extras), {.KeepProfile = true}).Picture),
                ColourChart()),
        0);
}

TEST_F(SaveExtrasTest, FormatsWithoutRoomGetSrgbPixels) {
    const std::vector<uint8_t> adobe = ProfileBytes("AdobeRGB1998.icc");
    // The chart's values are read as Adobe RGB and converted to sRGB with lcms, which gives what a
    // format without room for a profile should store.
    const RgbImage expected{ColourChart().Width, ColourChart().Height,
                            LcmsToSrgb(adobe, TYPE_RGB_8, ColourChart().Rgb)};
    for (const char* extension : {".bmp", ".tga"}) {
        SCOPED_TRACE(extension);
        const std::string saved = Save(*Chart(), extension, {.IccProfile = adobe});
        // A tolerance of 3 allows for rounding. The second check, more than 20 away from the raw
        // chart, proves that a conversion happened rather than a plain copy.
        EXPECT_LE(MaxDiff(ToRgb(*LoadBitmapFromFile(saved)), expected), 3);
        EXPECT_GT(MaxDiff(ToRgb(*LoadBitmapFromFile(saved)), ColourChart()), 20);
    }
}

TEST_F(SaveExtrasTest, CameraDataFittedIntoEachFormat) {
    const std::unique_ptr<TBitmap> chart = Chart();
    // The camera block is tried in both byte orders.
    for (const bool big : {false, true}) {
        const TCameraBlock block(big);
        for (const char* extension : {".jpg", ".png", ".webp", ".avif"}) {
            SCOPED_TRACE(std::string(extension) + (big ? " big-endian" : ""));
            const std::vector<uint8_t> exif =
                StoredExtras(Save(*chart, extension, {.Exif = block.Bytes})).Exif;
            // The expected bytes are the block as PatchExif rewrites it with these arguments; the
            // third argument, false here, becomes true when KeepGps is set below.
            EXPECT_EQ(exif, PatchExif(block.Bytes, {16, 12, false}));
            EXPECT_EQ(TiffDataOrientation(exif), TOrientation::Upright);
            // The stored block must end exactly at TCameraBlock::kGps, so nothing from that offset
            // on survives.
            EXPECT_EQ(exif.size(), TCameraBlock::kGps) << "location or thumbnail kept";
        }
    }
    const TCameraBlock block(false);
    const std::vector<uint8_t> withGps =
        StoredExtras(Save(*chart, ".webp", {.Exif = block.Bytes, .KeepGps = true})).Exif;
    EXPECT_EQ(withGps, PatchExif(block.Bytes, {16, 12, true}));
    // Reads the 4 bytes at kLatitude from the saved block, showing that the location data really
    // made it into the file.
    EXPECT_EQ(block.Get(withGps, TCameraBlock::kLatitude, 4), 0x47470000u);
    // JPEG 2000 files have no place for it.
    EXPECT_TRUE(StoredExtras(Save(*chart, ".jp2", {.Exif = block.Bytes})).Exif.empty());
}

// The WebP and HEIF readers hand the camera data back, so that a save from
// such a file can keep it.
TEST_F(SaveExtrasTest, ModernReadersKeepTheCameraData) {
    const std::unique_ptr<TBitmap> chart = Chart();
    const TCameraBlock block(true);
    for (const char* extension : {".webp", ".avif"}) {
        SCOPED_TRACE(extension);
        const std::string saved = Save(*chart, extension, {.Exif = block.Bytes});
        // LoadPicture without KeepProfile still hands back the camera data, and it must equal what
        // the format's own library finds.
        const std::vector<uint8_t> exif = LoadPicture(saved).Embedded.Exif;
        EXPECT_FALSE(exif.empty());
        EXPECT_EQ(exif, StoredExtras(saved).Exif);
    }
}

// Nothing asked for, or only a damaged block: byte for byte the file saved
// without extras.
TEST_F(SaveExtrasTest, PlainFileWithoutUsableExtras) {
    const std::unique_ptr<TBitmap> chart = Chart();
    TCameraBlock damaged(false);
    damaged.Put32(4, 5000); // the main directory lies past the end
    for (const char* extension : {".jpg", ".png", ".webp"}) {
        SCOPED_TRACE(extension);
        // The file saved with no extras is the reference that both other saves must match.
        const std::vector<uint8_t> plain = ReadBytes(Save(*chart, extension, {}));
        EXPECT_EQ(ReadBytes(Save(*chart, extension, {.Exif = damaged.Bytes})), plain);
        TMemoryStream written;
        // Writing straight through the format's writer into memory gives the same bytes, so
        // SaveGraphicToFile adds nothing when no usable extras are given.
        FindSaveFormat(extension)->Write(*chart, written);
        EXPECT_EQ(written.Bytes(), plain);
    }
}

} // namespace
} // namespace quillora::test
