// The window's loader given a file that another program cuts short while it
// is read: the load fails in words and the document keeps its picture.
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "ui/Document.h"

#include "support/TestPoints.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillora {
namespace {

TEST(DocumentLoad, AFileCutWhileItIsReadKeepsThePicture) {
    EnsurePictureFormatsRegistered();
    const test::TTempDir dir;
    const auto picture = test::MakeBitmap(800, 600, [](int x, int y) {
        return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 5);
    });
    std::string first;
    std::string cut;
    SaveGraphicToFile(dir.File("first.png"), *picture, 0, true, first);
    SaveGraphicToFile(dir.File("cut.jpg"), *picture, 0, true, cut);
    TDocument document;
    ASSERT_TRUE(document.LoadDocument(first));

    const test::TScopedTestPoints cutting(
        [&](const std::string& point, const std::string& subject) {
            if (point == "mapped" && subject == cut) {
                std::filesystem::resize_file(cut, 10000);
            }
        });
    const TLoadResult result = document.LoadDocument(cut);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Error, "Stream read error (the file was cut short while it was read)");
    EXPECT_EQ(document.FileName(), first);
    EXPECT_EQ(document.Picture().Width(), 800);
}

} // namespace
} // namespace quillora
