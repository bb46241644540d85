#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "platform/BitmapFile.h"
#include "ui/CropSelection.h"
#include "ui/DialogFilters.h"
#include "ui/Document.h"
#include "ui/ErrorReport.h"
#include "ui/SaveNames.h"
#include "ui/TypedSize.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(CropSelection, WorkedExamples) {
    // 1024 x 768 shown 456 x 342.
    EXPECT_EQ(CropSourceRect(TRect{100, 50, 300, 200}, 1024, 768, 456, 342),
              (TRect{225, 112, 674, 449}));
    const TRect strip169 = StripRect(456, 342, TPoint{16, 9}, 10, 40);
    EXPECT_EQ(strip169, (TRect{0, 40, 456, 297}));
    EXPECT_EQ(CropSourceRect(strip169, 1024, 768, 456, 342), (TRect{0, 90, 1024, 667}));
    const TRect square = StripRect(456, 342, TPoint{1, 1}, 50, 99);
    EXPECT_EQ(square, (TRect{50, 0, 392, 342}));
    const TRect squarePixels = CropSourceRect(square, 1024, 768, 456, 342);
    EXPECT_EQ(squarePixels.Left, 112);
    EXPECT_EQ(squarePixels.Width(), 768);
    EXPECT_EQ(squarePixels.Height(), 768);
    // A scale of exactly 2.5 rounds ties to even: 1 -> 2, 3 -> 8.
    EXPECT_EQ(CropSourceRect(TRect{1, 1, 3, 3}, 10, 10, 4, 4), (TRect{2, 2, 8, 8}));
    // User ratios with a zero term.
    EXPECT_EQ(StripRect(456, 342, TPoint{5, 0}, 0, 7), (TRect{0, 7, 456, 7}));
    EXPECT_EQ(StripRect(456, 342, TPoint{0, 3}, 0, 7), (TRect{0, 7, 456, 6}));
    EXPECT_EQ(AspectForItem(5, 7, 2), (TPoint{7, 2}));
    EXPECT_EQ(AspectForItem(3, 7, 2), (TPoint{8, 5}));
}

TEST(CropSelection, StripsStayOnTheShownPicture) {
    // (shown size, ratio, pointer) -> strip: the size never changes, the
    // position is held inside the picture at each of the four edges.
    struct Case {
        int32_t sw, sh;
        TPoint aspect;
        int32_t x, y;
        TRect strip;
    };
    const Case cases[] = {
        {456, 342, {16, 9}, 10, 300, {0, 85, 456, 342}}, // below the bottom
        {456, 342, {16, 9}, 10, -40, {0, 0, 456, 257}},  // above the top
        {456, 342, {16, 9}, 10, 85, {0, 85, 456, 342}},  // exactly at the bottom
        {456, 342, {1, 1}, 400, 5, {114, 0, 456, 342}},  // past the right edge
        {456, 342, {1, 1}, -30, 5, {0, 0, 342, 342}},    // past the left edge
        {456, 342, {4, 3}, 0, 200, {0, 0, 456, 342}},    // the whole picture
        {456, 342, {5, 0}, 0, 400, {0, 342, 456, 342}},  // a user ratio of height 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripRect(c.sw, c.sh, c.aspect, c.x, c.y), c.strip) << c.x << "," << c.y;
    }
    // The 16:9 strip at the bottom of a 1024 x 768 picture crops only picture.
    const TRect bottom = CropSourceRect(StripRect(456, 342, {16, 9}, 0, 330), 1024, 768, 456, 342);
    EXPECT_EQ(bottom.Bottom, 768);
    EXPECT_EQ(bottom.Height(), 577);
}

TEST(CropSelection, BackwardDragsAndClicks) {
    EXPECT_EQ(NormalizedRect(TRect{300, 200, 100, 50}), (TRect{100, 50, 300, 200}));
    EXPECT_EQ(NormalizedRect(TRect{100, 200, 300, 50}), (TRect{100, 50, 300, 200}));
    EXPECT_TRUE(IsCropSelection(TRect{10, 10, 12, 12}));
    EXPECT_TRUE(IsCropSelection(TRect{12, 12, 10, 10}));
    for (const TRect& small : {TRect{10, 10, 11, 11}, TRect{10, 10, 10, 50}, TRect{10, 10, 60, 11},
                               TRect{10, 10, 9, 60}, TRect{0, 7, 456, 6}}) {
        EXPECT_FALSE(IsCropSelection(small)) << small.Left << "," << small.Right;
    }
}

TEST(SaveNames, NamesSearchAndTypedSizes) {
    // The dialog's fixed filter text lists exactly the formats saving writes.
    EXPECT_EQ(SaveFilter, SaveFormatsFilter());
    EXPECT_EQ(PosNoCase(".JPEG", SaveFilter) > 0, true);
    for (const char* ext : {".jpg", ".j2k", ".jpc", ".jp", ".e"}) {
        EXPECT_GT(PosNoCase(ext, SaveFilter), 0) << ext;
    }
    for (const char* ext : {".tif", ".pcx", ""}) {
        EXPECT_EQ(PosNoCase(ext, SaveFilter), 0) << ext;
    }
    EXPECT_EQ(PosNoCase("b", "aBc"), 2);

    const std::pair<const char*, const char*> names[] = {
        {"C:\\pics\\photo.jpeg", "photo"},
        {"C:\\pics\\my.holiday.png", "my.holiday"},
        {"C:\\pics\\scan", "scan"},
        {"", ""},
        {"/home/u/b.tif", "b"},
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(DefaultSaveName(name), expected) << name;
    }
    EXPECT_EQ(NamePath("/home/u/b.tif"), "/home/u/");
    EXPECT_EQ(NamePath("b.tif"), "");

    // A bare name takes the extension of the type shown; others stay.
    const std::pair<const char*, const char*> saved[] = {
        {"/p/photo", "/p/photo.bmp"},
        {"/p/photo.png", "/p/photo.png"},
        {"/p/my.holiday", "/p/my.holiday"},
        {"/p.d/scan", "/p.d/scan.bmp"},
        {"/p/", "/p/"},
    };
    for (const auto& [name, expected] : saved) {
        EXPECT_EQ(NameWithExtension(name, "bmp"), expected) << name;
    }
    EXPECT_EQ(NameWithExtension("/p/photo", ""), "/p/photo");

    EXPECT_EQ(ParseTypedSize("800"), 800);
    EXPECT_EQ(ParseTypedSize("00"), 0);
    EXPECT_EQ(ParseTypedSize("-100"), -100);
    for (const char* bad : {"abc", "", "12x", " 12", "99999999999"}) {
        EXPECT_FALSE(ParseTypedSize(bad).has_value()) << bad;
    }
}

TEST(DialogFilters, ErrorTextAndQtFilters) {
    EXPECT_EQ(ErrorReportText("Bitmap image is not valid"), "Bitmap image is not valid.");
    EXPECT_EQ(ErrorReportText("Done."), "Done.");
    EXPECT_EQ(ErrorReportText("x is an invalid file name"), "x is an invalid file name.");
    EXPECT_EQ(ErrorReportText("Unknown picture file extension (.)"),
              "Unknown picture file extension (.)");
    EXPECT_EQ(ErrorReportText("Out!"), "Out!");

    const auto filters = QtNameFilters("All (*.png;*.gif)|*.png;*.gif|GIF Image (*.gif)|*.gif");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0], "All (*.png;*.gif) (*.[pP][nN][gG] *.[gG][iI][fF])");
    EXPECT_EQ(filters[1], "GIF Image (*.gif) (*.[gG][iI][fF])");

    // The save dialog takes a bare name's extension from the type picked.
    const auto saveFilters = QtNameFilters(SaveFilter);
    std::vector<std::string> suffixes;
    for (const std::string& filter : saveFilters) {
        suffixes.push_back(NameFilterSuffix(filter));
    }
    EXPECT_EQ(suffixes,
              (std::vector<std::string>{"bmp", "jp2", "tga", "jpg", "png", "gif", "emf"}));
    for (const char* open : {"All files (*)", "Any (*.*)", "Odd (*.[pP]*)", "None", "Bad (*.[)"}) {
        EXPECT_EQ(NameFilterSuffix(open), "") << open;
    }
}

TEST(Document, UndoAndLoadRules) {
    EnsurePictureFormatsRegistered();
    TDocument document;
    EXPECT_FALSE(document.RestoreUndo()); // nothing to undo yet
    document.SaveUndo();                  // empty picture: nothing taken
    EXPECT_TRUE(document.UndoPicture().Empty());

    auto red = test::MakeBitmap(2, 1, [](int, int) { return RGBColor(255, 0, 0); });
    document.SetPicture(*red);
    document.SaveUndo();
    document.Picture().ScanLine(0)[0] = 9; // change the current picture only
    EXPECT_EQ(document.UndoPicture().Pixel(0, 0), RGBColor(255, 0, 0));
    EXPECT_TRUE(document.RestoreUndo());
    EXPECT_TRUE(document.RestoreUndo()); // twice gives the same picture
    EXPECT_EQ(document.Picture().Pixel(0, 0), RGBColor(255, 0, 0));

    test::TTempDir dir;
    const TLoadResult failed = document.LoadDocument(dir.File("gone.bmp"));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.Error.empty());
    EXPECT_EQ(document.FileName(), ""); // only a load that succeeds names the document
    EXPECT_EQ(document.Picture().Width(), 2);

    auto blue = test::MakeBitmap(3, 3, [](int, int) { return RGBColor(0, 0, 255); });
    TMemoryStream bmp;
    WriteBmp(*blue, bmp);
    test::WriteBytes(dir.File("b.bmp"), bmp.Bytes());
    EXPECT_TRUE(document.LoadDocument(dir.File("b.bmp")));
    EXPECT_EQ(document.FileName(), dir.File("b.bmp"));
    EXPECT_EQ(document.Picture().Width(), 3);
    EXPECT_FALSE(document.LoadDocument(dir.File("gone.bmp")));
    EXPECT_EQ(document.FileName(), dir.File("b.bmp"));
    EXPECT_TRUE(document.RestoreUndo()); // the undo copy survives a load
    EXPECT_EQ(document.Picture().Width(), 2);
}

} // namespace
} // namespace quillora
