// The windows the program starts with: one per file named, as a file
// manager's "Open with" passes several.
#include "ui/OpenWindows.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"

#include "support/TestSupport.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(OpenWindows, OneWindowForEachFileSteppingDown) {
    EnsurePictureFormatsRegistered();
    // Clears remembered settings so window positions and sizes start from defaults rather than
    // from whatever an earlier test stored.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "quillora", "quillora").clear();
    test::TTempDir dir;
    QStringList files;
    // Three pictures of different widths give each window a distinct size in its caption; the path
    // opened is the one the save reports writing.
    for (const auto& [name, width] : {std::pair{"a.png", 30}, {"b.bmp", 20}, {"c.jpg", 12}}) {
        auto picture = test::MakeBitmap(width, 10, [](int x, int y) { return RGBColor(x, y, 5); });
        std::string written;
        SaveGraphicToFile(dir.File(name), *picture, 0, true, written);
        files.push_back(QString::fromStdString(written));
    }
    const auto windows = OpenWindows(files, TWindowSettings::Load());
    ASSERT_EQ(windows.size(), 3u);
    // Captions are matched by index, so the windows must come back in the order the files were
    // named.
    const char* const sizes[] = {"[30x10]", "[20x10]", "[12x10]"};
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(windows[i]->isVisible());
        EXPECT_TRUE(windows[i]->windowTitle().contains(sizes[i]))
            << windows[i]->windowTitle().toStdString();
        // Each window after the first sits further right and further down than the one before it.
        if (i > 0) {
            EXPECT_GT(windows[i]->pos().x(), windows[i - 1]->pos().x());
            EXPECT_GT(windows[i]->pos().y(), windows[i - 1]->pos().y());
        }
    }

    // Nothing named: one window without a picture.
    const auto empty = OpenWindows({}, TWindowSettings::Load());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty.front()->isVisible());
    EXPECT_FALSE(empty.front()->windowTitle().contains("["));
}

} // namespace
} // namespace quillora
