/*
 * Tests picture loading through a file format registry, using two fake raster classes whose
 * loaders paint one pixel. Lookups ignore letter case, and the last registration for an extension
 * wins. A failed load leaves the current graphic in place. Filter text and removal follow the
 * class tree given by the parent in each TGraphicClass.
 */
#include "platform/Picture.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// Two fake readers: A draws red, B (a subclass of A) draws green.
extern const TGraphicClass FakeAClass;
extern const TGraphicClass FakeBClass;

class FakeA : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return FakeAClass; }
    void LoadFromStream(ByteSpan data) override {
        // Refusing empty input is what lets the bad-data test fail a load.
        if (data.empty()) {
            throw EInvalidGraphic("empty");
        }
        // One pixel painted with Color() shows which class did the loading.
        MutableImage().SetSize(1, 1);
        MutableImage().Canvas().SetPixel(0, 0, Color());
    }
    virtual TColor Color() const { return RGBColor(255, 0, 0); }
};

class FakeB : public FakeA {
  public:
    const TGraphicClass& ClassType() const override { return FakeBClass; }
    TColor Color() const override { return RGBColor(0, 255, 0); }
};

// Each class record holds a name, a parent class and a factory; B's parent is A.
const TGraphicClass FakeAClass{"FakeA", &TGraphicClassRef,
                               [] { return std::unique_ptr<TGraphic>(new FakeA); }};
const TGraphicClass FakeBClass{"FakeB", &FakeAClass,
                               [] { return std::unique_ptr<TGraphic>(new FakeB); }};

TEST(Registry, LastRegistrationWinsWhateverTheCase) {
    TFileFormatsList registry;
    registry.Add("GIF", "first", 0, FakeAClass);
    // Adding the extension again in another case replaces the entry, and the entry keeps the later
    // lower-case spelling.
    registry.Add("gif", "second", 0, FakeBClass);
    ASSERT_NE(registry.FindExt("GiF"), nullptr);
    EXPECT_EQ(registry.FindExt("gif")->GraphicClass, &FakeBClass);
    EXPECT_EQ(registry.Entries()[0].Extension, "gif");

    test::TTempDir dir;
    test::WriteBytes(dir.File("X.GIF"), {1});
    TPicture picture;
    // The upper-case .GIF resolves to the later class, B.
    picture.LoadFromFile(dir.File("X.GIF"), registry);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(&picture.Graphic()->ClassType(), &FakeBClass);
}

TEST(Registry, UnknownExtensionMessagesKeepTheWrittenCase) {
    TFileFormatsList registry;
    registry.Add("png", "p", 0, FakeAClass);
    // The extension comes only after a dot in the last path part; slashes of either kind and a
    // drive colon end a folder part. No extension gives "(.)".
    const std::pair<const char*, const char*> cases[] = {
        {"readme.TXT", "Unknown picture file extension (.TXT)"},
        {"photo", "Unknown picture file extension (.)"},
        {"photo.", "Unknown picture file extension (.)"},
        {"some.dir\\photo", "Unknown picture file extension (.)"},
        {"some.dir/photo", "Unknown picture file extension (.)"},
        {"c:photo", "Unknown picture file extension (.)"},
    };
    for (const auto& [name, message] : cases) {
        TPicture picture;
        try {
            picture.LoadFromFile(name, registry);
            FAIL() << name;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(Registry, MissingFileIsAnOpenErrorAndBadDataKeepsOldGraphic) {
    TFileFormatsList registry;
    registry.Add("bmp", "b", 0, FakeAClass);
    test::TTempDir dir;
    TPicture picture;
    try {
        picture.LoadFromFile(dir.File("gone.bmp"), registry);
        FAIL();
    } catch (const EFOpenError& e) {
        // Only the start of the message is checked: the quoted path, then ". ".
        EXPECT_EQ(
            std::string(e.what()).rfind("Cannot open file \"" + dir.File("gone.bmp") + "\". ", 0),
            0u)
            << e.what();
    }
    test::WriteBytes(dir.File("ok.bmp"), {1});
    // An empty file makes FakeA throw, and the picture must still hold the graphic loaded from
    // ok.bmp.
    test::WriteBytes(dir.File("bad.bmp"), {});
    picture.LoadFromFile(dir.File("ok.bmp"), registry);
    const TGraphic* before = picture.Graphic();
    EXPECT_THROW(picture.LoadFromFile(dir.File("bad.bmp"), registry), EInvalidGraphic);
    EXPECT_EQ(picture.Graphic(), before);
}

TEST(Registry, FilterTextAndUnregister) {
    TFileFormatsList registry;
    registry.Add("aa", "Alpha", 0, FakeAClass);
    registry.Add("bb", "Beta", 0, FakeBClass);
    registry.Add("aa", "Alpha again", 0, FakeAClass);
    // The All entry lists every extension in order, duplicates included, then one entry per
    // registration, newest first. Only classes under the given class appear, so FakeBClass shows
    // Beta alone.
    EXPECT_EQ(GraphicFilter(TGraphicClassRef, registry),
              "All (*.aa;*.bb;*.aa)|*.aa;*.bb;*.aa|Alpha again (*.aa)|*.aa|Beta (*.bb)|*.bb|Alpha "
              "(*.aa)|*.aa");
    EXPECT_EQ(GraphicFilter(FakeBClass, registry), "Beta (*.bb)|*.bb");
    // This clipboard format for B must go when its parent class A is removed.
    registry.AddClipboardFormat(2, FakeBClass);
    registry.Remove(FakeAClass); // removes the subclass B too
    EXPECT_TRUE(registry.Entries().empty());
    EXPECT_TRUE(registry.ClipboardFormats().empty());
}

} // namespace
} // namespace quillora
