#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "platform/BitmapFile.h"
#include "ui/CropSelection.h"
#include "ui/DialogFilters.h"
#include "ui/Document.h"
#include "ui/ErrorReport.h"
#include "ui/History.h"
#include "ui/SaveNames.h"
#include "ui/TypedSize.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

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

TEST(CropSelection, BackwardDragsClicksAndSlips) {
    EXPECT_EQ(NormalizedRect(TRect{300, 200, 100, 50}), (TRect{100, 50, 300, 200}));
    EXPECT_EQ(NormalizedRect(TRect{100, 200, 300, 50}), (TRect{100, 50, 300, 200}));
    EXPECT_TRUE(IsCropSelection(TRect{10, 10, 15, 15}));
    EXPECT_TRUE(IsCropSelection(TRect{15, 15, 10, 10}));
    for (const TRect& small : {TRect{10, 10, 11, 11}, TRect{10, 10, 14, 50}, TRect{10, 10, 60, 14},
                               TRect{10, 10, 6, 60}, TRect{0, 7, 456, 6}}) {
        EXPECT_FALSE(IsCropSelection(small)) << small.Left << "," << small.Right;
    }
    const TPoint press{100, 50};
    EXPECT_FALSE(MovedFarEnough(press, 100, 50));
    EXPECT_FALSE(MovedFarEnough(press, 104, 46));
    EXPECT_TRUE(MovedFarEnough(press, 95, 50));
    EXPECT_TRUE(MovedFarEnough(press, 100, 55));

    // A free rectangle's corners are held on the shown picture, edges included.
    const TRect shown{0, 0, 300, 200};
    EXPECT_EQ(HoldInside({400, 250}, shown), (TPoint{300, 200}));
    EXPECT_EQ(HoldInside({-5, 20}, shown), (TPoint{0, 20}));
    EXPECT_EQ(HoldInside({-5, 20}, TRect{-40, -10, 960, 740}), (TPoint{-5, 20}));
}

TEST(SaveNames, NamesAndTypedSizes) {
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

    // Pixels or a share of the current size, blanks around allowed.
    const std::pair<const char*, int32_t> entries[] = {
        {"1600", 1600},  {"1600px", 1600}, {" 1600 PX ", 1600}, {"50%", 512},
        {"12.5 %", 128}, {"0.04%", 0},     {"00", 0},           {"-10", -10},
    };
    for (const auto& [text, size] : entries) {
        EXPECT_EQ(ParseSizeEntry(text, 1024), size) << text;
    }
    for (const char* bad : {"", "%", "px", "abc", "50%%", "5 0", "1e999%", "nan%", "16px00",
                            "99999999999", "300000000%"}) {
        EXPECT_FALSE(ParseSizeEntry(bad, 1024).has_value()) << bad;
    }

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
    const auto saveFilters = QtNameFilters(SaveFormatsFilter());
    std::vector<std::string> suffixes;
    for (const std::string& filter : saveFilters) {
        suffixes.push_back(NameFilterSuffix(filter));
    }
    EXPECT_EQ(suffixes, (std::vector<std::string>{"bmp", "jp2", "tga", "jpg", "png", "gif", "emf",
                                                  "webp", "avif"}));
    for (const char* open : {"All files (*)", "Any (*.*)", "Odd (*.[pP]*)", "None", "Bad (*.[)"}) {
        EXPECT_EQ(NameFilterSuffix(open), "") << open;
    }
}

TEST(Document, HistoryLoadAndChangedSinceSaved) {
    EnsurePictureFormatsRegistered();
    TDocument document;
    EXPECT_FALSE(document.Undo()); // nothing to undo yet
    EXPECT_FALSE(document.Modified());

    const auto paint = [](uint8_t blue) {
        return [blue](TBitmap& p) {
            auto next = test::MakeBitmap(p.Width(), p.Height(),
                                         [&](int, int) { return RGBColor(0, 0, blue); });
            p.Assign(next.get());
        };
    };
    auto red = test::MakeBitmap(2, 1, [](int, int) { return RGBColor(255, 0, 0); });
    document.StartNew(*red);
    EXPECT_FALSE(document.Modified());
    EXPECT_TRUE(document.Change(paint(1)));
    EXPECT_TRUE(document.Change(paint(2)));
    EXPECT_TRUE(document.Modified());
    // A failure or a change of nothing spends no step.
    EXPECT_THROW(document.Change([](TBitmap&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_FALSE(document.Change([](TBitmap&) {}));
    EXPECT_EQ(document.History().UndoSteps(), 2u);
    EXPECT_EQ(document.Picture().Pixel(0, 0), RGBColor(0, 0, 2));

    EXPECT_TRUE(document.Undo());
    EXPECT_TRUE(document.Undo());
    EXPECT_FALSE(document.Undo());
    EXPECT_EQ(document.Picture().Pixel(0, 0), RGBColor(255, 0, 0));
    EXPECT_FALSE(document.Modified()); // back where it started
    EXPECT_TRUE(document.Redo());
    EXPECT_EQ(document.Picture().Pixel(0, 0), RGBColor(0, 0, 1));
    document.MarkSaved();
    EXPECT_FALSE(document.Modified());
    // A new change forgets what Redo had.
    EXPECT_TRUE(document.Change(paint(3)));
    EXPECT_FALSE(document.History().CanRedo());
    EXPECT_TRUE(document.Undo());
    EXPECT_FALSE(document.Modified());

    test::TTempDir dir;
    const TLoadResult failed = document.LoadDocument(dir.File("gone.bmp"));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.Error.empty());
    EXPECT_EQ(document.FileName(), "");        // only a load that succeeds names the document
    EXPECT_TRUE(document.History().CanRedo()); // and a failed one keeps the history

    auto blue = test::MakeBitmap(3, 3, [](int, int) { return RGBColor(0, 0, 255); });
    TMemoryStream bmp;
    WriteBmp(*blue, bmp);
    test::WriteBytes(dir.File("b.bmp"), bmp.Bytes());
    EXPECT_TRUE(document.LoadDocument(dir.File("b.bmp")));
    EXPECT_EQ(document.FileName(), dir.File("b.bmp"));
    // A loaded file starts a new history: Undo never brings back another
    // file's picture under this name.
    EXPECT_FALSE(document.Undo());
    EXPECT_FALSE(document.Redo());
    EXPECT_EQ(document.Picture().Width(), 3);
    EXPECT_FALSE(document.Modified());
}

TEST(History, KeepsAtLeastTwentyStepsAndAQuarterOfTheBudget) {
    EXPECT_GE(THistory::DefaultStepLimit, 20u);
    EXPECT_EQ(THistory::DefaultByteLimit(), PictureMemoryBudget() / 4);

    // 10 x 10 pictures hold 320 bytes each (rows padded to 32 bytes).
    THistory history(1000, 30);
    TPictureState current;
    for (int i = 0; i < 5; ++i) {
        auto step = test::MakeBitmap(10, 10, [](int, int) { return clWhite; });
        history.Push(*step, static_cast<uint64_t>(i));
    }
    EXPECT_EQ(history.UndoSteps(), 3u); // the two oldest went
    EXPECT_LE(history.Bytes(), 1000u);
    EXPECT_TRUE(history.Undo(current));
    EXPECT_EQ(current.Id, 4u);
    EXPECT_TRUE(history.Undo(current));
    EXPECT_TRUE(history.Undo(current));
    EXPECT_EQ(current.Id, 2u);
    EXPECT_FALSE(history.Undo(current));

    // The step count bounds it too; the newest step stays whatever its size.
    THistory counted(UINT64_MAX, 20);
    for (int i = 0; i < 25; ++i) {
        auto step = test::MakeBitmap(1, 1, [](int, int) { return clWhite; });
        counted.Push(*step, static_cast<uint64_t>(i));
    }
    EXPECT_EQ(counted.UndoSteps(), 20u);
    THistory tiny(10, 20);
    auto big = test::MakeBitmap(10, 10, [](int, int) { return clWhite; });
    tiny.Push(*big, 1);
    tiny.Push(*big, 2);
    EXPECT_EQ(tiny.UndoSteps(), 1u);
}

} // namespace
} // namespace quillora
