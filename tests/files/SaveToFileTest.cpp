#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "files/GifWriter.h"
#include "files/JpegWriter.h"
#include "files/PngWriter.h"
#include "files/TgaWriter.h"
#include "files/save2file.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

namespace quillora {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<TBitmap> SmallPicture() {
    return test::MakeBitmap(5, 3, [](int x, int y) { return RGBColor(x * 40, y * 80, 7); });
}

// Runs the save and returns the error text ("" on success).
std::string Save(const std::string& name, const TGraphic& graphic, std::string& savedName,
                 bool keepName = false, uint32_t attributes = 0) {
    try {
        SaveGraphicToFile(name, graphic, attributes, keepName, savedName);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(SaveNames, ValidityPartsAndExtensions) {
    EXPECT_FALSE(IsValidFileName(""));
    for (char c : InvalidFileNameChars) {
        EXPECT_FALSE(IsValidFileName(std::string("a") + c + "b")) << c;
    }
    EXPECT_TRUE(IsValidFileName("tab\there [x].png"));
    EXPECT_EQ(InvalidFileNameChars.size(), 9u);

    EXPECT_EQ(FileNamePart("C:\\pics\\photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileNamePart("C:photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileNamePart("/home/u/photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileNamePart("C:\\pics\\"), "");
    EXPECT_EQ(FileNamePart("photo.jpg"), "photo.jpg");

    EXPECT_EQ(SaveFileExtension("archive.tar.gz"), ".gz");
    EXPECT_EQ(SaveFileExtension("photo."), ".");
    EXPECT_EQ(SaveFileExtension("old.dir\\photo"), "");
    EXPECT_EQ(SaveFileExtension("old.dir/photo"), "");
    EXPECT_EQ(SaveFileExtension("c.d:photo"), "");
    EXPECT_EQ(SaveFileExtension("scan"), "");
}

TEST(SaveNames, FormatKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"x.BMP", ".bmp"}, {"x.JPEG", ".jpg"}, {"x.jpg", ".jpg"},   {"x.j2k", ".jp2"},
        {"x.jpc", ".jp2"}, {"x.jp", ".jp2"},   {"x.j2", ".jp2"},    {"x.", ".jp2"},
        {"x.j", ".jp2"},   {"x.JP2", ".jp2"},  {"x.jpe", ".jpe"},   {"x.tiff", ".tiff"},
        {"x", ""},         {"x.Png", ".png"},  {"x.c.j2k", ".jp2"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(SaveFormatKey(name), key) << name;
    }
}

TEST(SaveNames, UniqueNameSkipsFilesButNotDirectories) {
    test::TTempDir dir;
    EXPECT_EQ(UniqueFileName(dir.File("a.tga")), dir.File("a.tga"));
    test::WriteBytes(dir.File("a.tga"), {1});
    test::WriteBytes(dir.File("a[1].tga"), {1});
    EXPECT_EQ(UniqueFileName(dir.File("a.tga")), dir.File("a[2].tga"));

    test::WriteBytes(dir.File("archive.tar.gz"), {1});
    EXPECT_EQ(UniqueFileName(dir.File("archive.tar.gz")), dir.File("archive.tar[1].gz"));
    test::WriteBytes(dir.File("scan"), {1});
    EXPECT_EQ(UniqueFileName(dir.File("scan")), dir.File("scan[1]"));
    test::WriteBytes(dir.File("dot."), {1});
    EXPECT_EQ(UniqueFileName(dir.File("dot.")), dir.File("dot[1]."));

    fs::create_directory(dir.File("folder.png"));
    EXPECT_EQ(UniqueFileName(dir.File("folder.png")), dir.File("folder.png"));
    // A dangling link is an entry an exclusive create cannot replace.
    fs::create_symlink(dir.File("nowhere"), dir.File("link.png"));
    EXPECT_EQ(UniqueFileName(dir.File("link.png")), dir.File("link[1].png"));
}

// Each row writes exactly what its writer makes of the picture. A name in use
// gets a free variant that keeps the extension's case; the old file stays.
TEST(SaveGraphic, TheExtensionChoosesTheWriter) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    const std::tuple<const char*, const char*, void (*)(const TBitmap&, TStream&)> rows[] = {
        {"a.bmp", "a.bmp", WriteBmp},
        {"photo.BMP", "photo[1].BMP", WriteBmp},
        {"a.TGA", "a[1].TGA", WriteTga},
        {"a.jpg", "a[1].jpg", WriteJpeg},
        {"photo.JPEG", "photo[1].JPEG", WriteJpeg},
        {"a.png", "a[1].png", WritePng},
        {"a.Gif", "a[1].Gif", WriteGif},
    };
    for (const auto& [name, savedAs, write] : rows) {
        if (std::string(name) != savedAs) {
            test::WriteBytes(dir.File(name), {42});
        }
        TMemoryStream expected;
        write(*picture, expected);
        std::string saved;
        ASSERT_EQ(Save(dir.File(name), *picture, saved), "") << name;
        EXPECT_EQ(saved, dir.File(savedAs));
        EXPECT_EQ(test::ReadBytes(saved), expected.Bytes()) << name;
        if (std::string(name) != savedAs) {
            EXPECT_EQ(test::ReadBytes(dir.File(name)), std::vector<uint8_t>{42});
        }
    }
}

// JPEG 2000 names keep their own extension and always hold a JP2 file.
TEST(SaveGraphic, Jpeg2000NamesWriteJp2Files) {
    test::TTempDir dir;
    auto picture =
        test::MakeBitmap(24, 16, [](int x, int y) { return RGBColor(x * 10, y * 15, 90); });
    TJpeg2000Bitmap reference;
    reference.SetQuality(97);
    reference.Assign(picture.get());
    TMemoryStream expected;
    reference.SaveToStream(expected);
    const std::vector<uint8_t> signature = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    ASSERT_EQ(std::vector<uint8_t>(expected.Bytes().begin(), expected.Bytes().begin() + 8),
              signature);
    for (const char* name : {"x.jp2", "x.J2K", "x.jpc", "x.jp", "x.j2", "x."}) {
        std::string saved;
        ASSERT_EQ(Save(dir.File(name), *picture, saved), "") << name;
        EXPECT_EQ(saved, dir.File(name));
        const auto bytes = test::ReadBytes(saved);
        EXPECT_EQ(bytes, expected.Bytes()) << name;
    }
    TJpeg2000Bitmap back;
    back.LoadFromStream(expected.Bytes());
    EXPECT_GT(test::Psnr(test::ToRgb(back), test::ToRgb(*picture)), 40.0);
}

TEST(SaveGraphic, InvalidNamesAreRefusedBeforeAnythingHappens) {
    auto picture = SmallPicture();
    for (const std::string name : {"C:\\pics\\", "C:\\pics\\a|b.png", "dir/a?.png", "x:"}) {
        std::string saved = "untouched";
        EXPECT_EQ(Save(name, *picture, saved), name + " is an invalid file name");
        EXPECT_EQ(saved, name);
        EXPECT_FALSE(test::FileExists(name));
    }
}

TEST(SaveGraphic, UnknownExtensionsWriteNothing) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    test::WriteBytes(dir.File("x.tif"), {1});
    std::string saved;
    EXPECT_EQ(Save(dir.File("x.tif"), *picture, saved), "Cannot save pictures as \".tif\" files");
    EXPECT_EQ(saved, dir.File("x[1].tif"));
    EXPECT_FALSE(test::FileExists(saved));

    EXPECT_EQ(Save(dir.File("x.JPE"), *picture, saved), "Cannot save pictures as \".JPE\" files");
    EXPECT_EQ(Save(dir.File("x"), *picture, saved),
              "Cannot save a picture without a file name extension");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(SaveGraphic, CreationFailuresOverwriteNothing) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    // The free-name rule ignores the directory, so creating the file fails.
    test::WriteBytes(dir.File("photo.jpg"), {42});
    fs::create_directory(dir.File("photo[1].jpg"));
    std::string saved;
    const std::string error = Save(dir.File("photo.jpg"), *picture, saved);
    EXPECT_EQ(error.rfind("Cannot create file \"" + dir.File("photo[1].jpg") + "\". ", 0), 0u)
        << error;
    EXPECT_EQ(saved, dir.File("photo[1].jpg"));
    EXPECT_TRUE(fs::is_directory(saved));

    // Keeping an existing name fails too, and the file stays as it was,
    // writable (the attributes belong to files this routine wrote).
    const std::string error2 = Save(dir.File("photo.jpg"), *picture, saved, true, faReadOnly);
    EXPECT_EQ(error2.rfind("Cannot create file", 0), 0u) << error2;
    EXPECT_EQ(test::ReadBytes(dir.File("photo.jpg")), std::vector<uint8_t>{42});
    EXPECT_NE(fs::status(dir.File("photo.jpg")).permissions() & fs::perms::owner_write,
              fs::perms::none);
}

TEST(SaveGraphic, AFailedWriteLeavesNoFile) {
    test::TTempDir dir;
    auto wide = test::MakeBitmap(70000, 1, [](int, int) { return clBlack; });
    std::string saved;
    EXPECT_EQ(Save(dir.File("wide.tga"), *wide, saved),
              "TGA pictures cannot be wider or taller than 65535 pixels");
    EXPECT_EQ(saved, dir.File("wide.tga"));
    EXPECT_FALSE(test::FileExists(saved));
}

TEST(SaveGraphic, EmptyPicturesAreRefused) {
    test::TTempDir dir;
    TBitmap empty;
    std::string saved;
    EXPECT_EQ(Save(dir.File("e.bmp"), empty, saved), "Cannot save an empty picture");
    EXPECT_FALSE(test::FileExists(dir.File("e.bmp")));
}

TEST(SaveGraphic, AttributesMakeTheFileReadOnly) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    std::string saved;
    ASSERT_EQ(Save(dir.File("plain.bmp"), *picture, saved, false, 0), "");
    EXPECT_NE(fs::status(saved).permissions() & fs::perms::owner_write, fs::perms::none);
    // Bits other than read-only are ignored.
    ASSERT_EQ(Save(dir.File("locked.bmp"), *picture, saved, false, faReadOnly | 0x20), "");
    EXPECT_EQ(fs::status(saved).permissions() &
                  (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_NE(fs::status(saved).permissions() & fs::perms::owner_read, fs::perms::none);
}

} // namespace
} // namespace quillora
