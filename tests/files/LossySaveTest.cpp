// WebP and AVIF saving, and saving at a chosen quality or within a target
// size (JPEG, WebP, AVIF).
#include "complib/bitmapStuff.h"
#include "files/AvifWriter.h"
#include "files/JpegWriter.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/WebpWriter.h"
#include "files/save2file.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace quillora {
namespace {

namespace fs = std::filesystem;

// Smooth shading with a few edges, as in a photo.
std::unique_ptr<TBitmap> Photo(int width = 96, int height = 64) {
    // Every call returns the same picture, so encodings of it can be compared byte for byte.
    return test::MakeBitmap(width, height, [](int x, int y) {
        // Adds 40 on alternate 32-pixel squares: (0, 0) gets 40 and (32, 0) none; min keeps larger
        // pictures within 255.
        const int edge = (x / 32 + y / 32) % 2 == 0 ? 40 : 0;
        return RGBColor(static_cast<uint8_t>(std::min(255, 2 * x + edge)),
                        static_cast<uint8_t>(std::min(255, 3 * y + edge)),
                        static_cast<uint8_t>(120 + (x + y) / 2));
    });
}

// Writes bitmap with one of the quality writers into memory, giving the bytes a save at that
// quality should produce.
std::vector<uint8_t> Encode(void (*write)(const TBitmap&, TStream&, int), const TBitmap& bitmap,
                            int quality) {
    TMemoryStream stream;
    write(bitmap, stream, quality);
    return stream.Bytes();
}

// Decodes file with a reference decoder command ("dwebp %s -o %s") into a
// PNG; false when the tool is missing.
bool ReferenceDecode(const std::string& command, const std::string& file, const std::string& png) {
    // The tool is the command's first word; the shell's command -v fails when it is not on the
    // path.
    const std::string tool = command.substr(0, command.find(' '));
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
        return false;
    }
    char line[1024];
    // The command holds two %s: first the file to decode, then the PNG to write.
    std::snprintf(line, sizeof line, command.c_str(), file.c_str(), png.c_str());
    // Output is silenced; only the exit status counts.
    EXPECT_EQ(std::system((std::string(line) + " >/dev/null 2>&1").c_str()), 0) << line;
    return true;
}

class LossySaveTest : public ::testing::Test {
  protected:
    // The registry must be filled before saving or loading picks a format from the name.
    void SetUp() override { EnsurePictureFormatsRegistered(); }
    test::TTempDir Dir;
};

// What the formats' own decoders read back is close to the picture.
TEST_F(LossySaveTest, ReferenceDecodersReadTheFilesBack) {
    const auto picture = Photo();
    const struct {
        const char* Name;
        const char* Decoder;
    } cases[] = {
        {"out.webp", "dwebp %s -o %s"},
        {"out.avif", "heif-convert %s %s"},
    };
    for (const auto& c : cases) {
        std::string saved;
        SaveGraphicToFile(Dir.File(c.Name), *picture, 0, false, saved);
        // The path comes back unchanged, extension included.
        EXPECT_EQ(saved, Dir.File(c.Name));
        const std::string png = Dir.File(std::string(c.Name) + ".png");
        // A missing decoder fails the test rather than skipping it.
        if (!ReferenceDecode(c.Decoder, saved, png)) {
            ADD_FAILURE() << c.Decoder << " is missing: tools/install-deps.sh installs it";
            continue;
        }
        // At least 30 dB PSNR against the source.
        EXPECT_GE(test::Psnr(test::ToRgb(*LoadBitmapFromFile(png)), test::ToRgb(*picture)), 30.0)
            << c.Name;
        // Our own readers agree.
        EXPECT_GE(test::Psnr(test::ToRgb(*LoadBitmapFromFile(saved)), test::ToRgb(*picture)), 30.0)
            << c.Name;
    }
}

TEST_F(LossySaveTest, LowerQualityMakesSmallerFiles) {
    const auto picture = Photo();
    for (auto write : {WriteJpegAtQuality, WriteWebpAtQuality, WriteAvifAtQuality}) {
        EXPECT_LT(Encode(write, *picture, 20).size(), Encode(write, *picture, 90).size());
    }
    // The defaults are the formats' own: JPEG's stays byte for byte.
    TMemoryStream jpeg;
    WriteJpeg(*picture, jpeg);
    EXPECT_EQ(jpeg.Bytes(), Encode(WriteJpegAtQuality, *picture, kJpegQuality));
    TMemoryStream webp;
    WriteWebp(*picture, webp);
    // WebP's default is pinned byte for byte too, at kWebpQuality.
    EXPECT_EQ(webp.Bytes(), Encode(WriteWebpAtQuality, *picture, kWebpQuality));
}

TEST_F(LossySaveTest, OddAndTinyPicturesSave) {
    // 1 x 1, an odd 13 x 7 and a 2 x 1 strip; the reloaded file must keep the exact size.
    for (const auto& [w, h] : {std::pair{1, 1}, {13, 7}, {2, 1}}) {
        const auto picture = Photo(w, h);
        for (const char* name : {"odd.webp", "odd.avif"}) {
            std::string saved;
            SaveGraphicToFile(Dir.File(name), *picture, 0, false, saved);
            const auto loaded = LoadBitmapFromFile(saved);
            EXPECT_EQ(loaded->Width(), w) << name;
            EXPECT_EQ(loaded->Height(), h) << name;
        }
    }
}

TEST_F(LossySaveTest, WebpRefusesSidesBeyondItsLimit) {
    // 16384 pixels wide, one more than the 16383 the message must name.
    const auto wide = test::MakeBitmap(16384, 1, [](int, int) { return RGBColor(1, 2, 3); });
    std::string saved;
    try {
        SaveGraphicToFile(Dir.File("wide.webp"), *wide, 0, false, saved);
        ADD_FAILURE() << "saved";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(e.Message().find("16383"), std::string::npos) << e.Message();
    }
    // A refused save leaves no file, not even a partial one.
    EXPECT_TRUE(fs::is_empty(Dir.Path()));
}

TEST_F(LossySaveTest, ChosenQualityIsWrittenAndReturned) {
    const auto picture = Photo();
    std::string saved;
    // The settings are a quality and a target size, 0 meaning unset: quality 40 is written and
    // returned.
    EXPECT_EQ(SaveGraphicToFile(Dir.File("q.jpg"), *picture, 0, false, saved, {40, 0}), 40);
    // The file equals a direct encoding at 40.
    EXPECT_EQ(test::ReadBytes(saved), Encode(WriteJpegAtQuality, *picture, 40));
    // No settings return 0.
    EXPECT_EQ(SaveGraphicToFile(Dir.File("d.jpg"), *picture, 0, false, saved, {}), 0);

    // Formats without a quality refuse one, and write nothing.
    for (const TSaveQuality& settings : {TSaveQuality{40, 0}, TSaveQuality{0, 5000}}) {
        EXPECT_THROW(SaveGraphicToFile(Dir.File("q.png"), *picture, 0, false, saved, settings),
                     Exception);
    }
    // Quality 101 is refused for WebP.
    EXPECT_THROW(SaveGraphicToFile(Dir.File("q.webp"), *picture, 0, false, saved, {101, 0}),
                 Exception);
    EXPECT_FALSE(test::FileExists(Dir.File("q.png")));
    EXPECT_FALSE(test::FileExists(Dir.File("q.webp")));
}

// The highest quality whose file fits: one more would not.
TEST_F(LossySaveTest, TargetSizeFindsTheHighestQualityThatFits) {
    const auto picture = Photo();
    const struct {
        const char* Name;
        void (*Write)(const TBitmap&, TStream&, int);
    } formats[] = {
        {"t.jpg", WriteJpegAtQuality},
        {"t.webp", WriteWebpAtQuality},
        {"t.avif", WriteAvifAtQuality},
    };
    for (const auto& f : formats) {
        // The midpoint of the sizes at qualities 30 and 80, so the answer lies in [30, 80): e.g.
        // 2000 and 6000 bytes give a 4000-byte target.
        const uint64_t target =
            (Encode(f.Write, *picture, 30).size() + Encode(f.Write, *picture, 80).size()) / 2;
        std::string saved;
        const int quality =
            SaveGraphicToFile(Dir.File(f.Name), *picture, 0, false, saved, {0, target});
        ASSERT_GE(quality, 30) << f.Name;
        ASSERT_LT(quality, 80) << f.Name;
        EXPECT_LE(fs::file_size(saved), target) << f.Name;
        // The saved file is exactly the encoding at the returned quality.
        EXPECT_EQ(test::ReadBytes(saved), Encode(f.Write, *picture, quality)) << f.Name;
        // Quality + 1 would exceed the target, so no higher quality fits.
        EXPECT_GT(Encode(f.Write, *picture, quality + 1).size(), target) << f.Name;
    }
    // A quality caps the search.
    std::string saved;
    // A 1 GiB target that any quality meets still returns the given 25.
    EXPECT_EQ(SaveGraphicToFile(Dir.File("cap.jpg"), *picture, 0, false, saved, {25, 1 << 30}), 25);
}

TEST_F(LossySaveTest, UnreachableTargetWritesNothingAndSaysTheSmallestSize) {
    const auto picture = Photo();
    // Quality 1 gives the smallest file, which the error message quotes.
    const size_t smallest = Encode(WriteWebpAtQuality, *picture, 1).size();
    std::string saved;
    try {
        // 100 bytes is below that smallest size.
        SaveGraphicToFile(Dir.File("tiny.webp"), *picture, 0, false, saved, {0, 100});
        ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The picture does not fit into 100 bytes: the smallest file, at "
                               "quality 1, takes " +
                                   std::to_string(smallest) + " bytes; nothing was written");
    }
    EXPECT_TRUE(fs::is_empty(Dir.Path()));
}

} // namespace
} // namespace quillora
