// Loading a file that another program cuts short while it is being read.
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "platform/Errors.h"

#include "support/TestPoints.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillora {
namespace {

TEST(ChangingFile, AFileCutWhileItIsReadFailsWithTheCutShortError) {
    EnsurePictureFormatsRegistered();
    const test::TTempDir dir;
    // Noise, so that every format's file spans many pages.
    const auto picture = test::MakeBitmap(1000, 700, [](int x, int y) {
        const uint32_t hash =
            (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
        return static_cast<TColor>((hash ^ (hash >> 13)) & 0xFFFFFF);
    });
    for (const char* name : {"big.bmp", "big.jpg", "big.png"}) {
        SCOPED_TRACE(name);
        std::string saved;
        SaveGraphicToFile(dir.File(name), *picture, 0, true, saved);
        // Cut between opening and reading, where a concurrent truncation hits.
        const test::TScopedTestPoints cut(
            [&](const std::string& point, const std::string& subject) {
                if (point == "mapped" && subject == saved) {
                    std::filesystem::resize_file(saved, std::filesystem::file_size(saved) / 4);
                }
            });
        try {
            LoadBitmapFromFile(saved);
            ADD_FAILURE() << "loaded";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "Stream read error (the file was cut short while it was read)");
        }
    }
}

} // namespace
} // namespace quillora
