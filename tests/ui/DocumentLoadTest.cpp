// The window's loader given a file that another program cuts short while it
// is read: the load fails in words and the document keeps its picture.
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "ui/Document.h"
#include "ui/ImageRect.h"
#include "ui/Unit11.h"
#include "ui_Unit11.h"

#include "support/TestPoints.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>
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

// A damaged file that still loads shows its picture and says so once, in the
// notice over it; a whole file says nothing.
TEST(DocumentLoad, TheWindowShowsTheDamageOnce) {
    EnsurePictureFormatsRegistered();
    const test::TTempDir dir;
    const auto picture = test::MakeBitmap(256, 256, [](int x, int y) {
        return RGBColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 5);
    });
    std::string whole;
    SaveGraphicToFile(dir.File("whole.jpg"), *picture, 0, true, whole);
    std::vector<uint8_t> bytes = test::ReadBytes(whole);
    bytes.resize(bytes.size() / 2);
    test::WriteBytes(dir.File("cut.jpg"), bytes);

    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QLabel& notice = form.Controls().Image1->Notice();
    ASSERT_TRUE(form.LoadDocument(QString::fromStdString(whole)));
    EXPECT_FALSE(notice.isVisible());
    ASSERT_TRUE(form.LoadDocument(QString::fromStdString(dir.File("cut.jpg"))));
    EXPECT_EQ(form.Document().Picture().Width(), 256);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.text(), "The file is damaged (Premature end of JPEG file); the picture may be "
                             "incomplete");
}

} // namespace
} // namespace quillora
