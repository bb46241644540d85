/*
 * Tests the save routines: the name helpers (validity, name part, extension, format lookup, the
 * save-dialog filter and the free-name search) and SaveGraphicToFile. SaveGraphicToFile picks a
 * writer from the extension and moves to a "[n]" variant when the name is taken, unless told to
 * keep it. It reports the name it used through its out parameter and can make the file read-only.
 * Reference contents come from calling each writer directly on the same picture, so saved files
 * must match byte for byte. Save turns failures into the exception message, and an empty string
 * means success.
 */
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "files/GifWriter.h"
#include "files/JpegWriter.h"
#include "files/PngWriter.h"
#include "files/TgaWriter.h"
#include "files/save2file.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

namespace quillora {
namespace {

namespace fs = std::filesystem;

// A 5×3 picture whose red and green vary with x and y, so a misplaced pixel changes the bytes.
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
    // An empty name is invalid, as is a name holding any of the nine listed characters; tabs,
    // spaces and brackets are accepted.
    EXPECT_FALSE(IsValidFileName(""));
    for (char c : InvalidFileNameChars) {
        EXPECT_FALSE(IsValidFileName(std::string("a") + c + "b")) << c;
    }
    EXPECT_TRUE(IsValidFileName("tab\there [x].png"));
    EXPECT_EQ(InvalidFileNameChars.size(), 9u);

    // The name part is whatever follows the last backslash, slash or colon; a path ending in a
    // separator has an empty name part.
    EXPECT_EQ(FileNamePart("C:\\pics\\photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileNamePart("C:photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileNamePart("/home/u/photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileNamePart("C:\\pics\\"), "");
    EXPECT_EQ(FileNamePart("photo.jpg"), "photo.jpg");

    // The extension runs from the last dot, dot included, but only when no backslash, slash or
    // colon follows that dot; a trailing dot alone yields ".".
    EXPECT_EQ(FileExtension("archive.tar.gz"), ".gz");
    EXPECT_EQ(FileExtension("photo."), ".");
    EXPECT_EQ(FileExtension("old.dir\\photo"), "");
    EXPECT_EQ(FileExtension("old.dir/photo"), "");
    EXPECT_EQ(FileExtension("c.d:photo"), "");
    EXPECT_EQ(FileExtension("scan"), "");
}

// Only a whole listed extension, in any case, chooses a format: parts of
// ".jpc.j2k" such as ".j2" or a lone dot choose none.
TEST(SaveNames, WholeExtensionsChooseTheFormat) {
    // Name -> the chosen format's own extension ("" for none).
    const std::pair<const char*, const char*> cases[] = {
        {"x.BMP", ".bmp"},     {"x.JPEG", ".jpg"},  {"x.jpg", ".jpg"},
        {"x.j2k", ".jp2"},     {"x.jpc", ".jp2"},   {"x.JP2", ".jp2"},
        {"x.Png", ".png"},     {"x.c.j2k", ".jp2"}, {"x.tga", ".tga"},
        {"x.GIF", ".gif"},     {"x.emf", ".emf"},   {"x.jp", ""},
        {"x.j2", ""},          {"x.", ""},          {"x.j", ""},
        {"x.jpe", ""},         {"x.tiff", ""},      {"x", ""},
        {"x.pn", ""},          {"x.png.", ""},      {"x.jpgx", ""},
        {"x.jpc.j2k", ".jp2"}, {"x.WebP", ".webp"}, {"x.avif", ".avif"},
        {"x.heic", ""},        {"x.webm", ""},
    };
    // Extensions[0] is the format's first listed extension. So ".JPEG" maps to the JPEG entry,
    // whose first is ".jpg", and all three JPEG 2000 names map to ".jp2".
    for (const auto& [name, key] : cases) {
        const TSaveFormat* format = FindSaveFormat(name);
        EXPECT_EQ(format == nullptr ? "" : std::string(format->Extensions[0]), key) << name;
    }
}

// The save dialog's filter text, fixed word for word, is made from the table.
TEST(SaveNames, TheFormatTableMakesTheDialogFilter) {
    // Each format contributes "Description (*.first)" and then all its extensions joined with ";",
    // in table order.
    EXPECT_EQ(SaveFormatsFilter(),
              "Windows Bitmap (*.bmp)|*.bmp|JPEG 2000 (*.jp2)|*.jp2;*.jpc;*.j2k|Targa Image "
              "(*.tga)|*.tga|JPEG Image (*.jpg)|*.jpg;*.jpeg|Portable Networks Graphic "
              "(*.png)|*.png|GIF Image (*.gif)|*.gif|Enhanced Metafile (*.emf)|*.emf|WebP Image "
              "(*.webp)|*.webp|AVIF Image (*.avif)|*.avif");
}

TEST(SaveNames, UniqueNameSkipsEverythingThatExists) {
    test::TTempDir dir;
    // A free name comes back unchanged; once a.tga and a[1].tga both exist, the counter moves on
    // to 2.
    EXPECT_EQ(UniqueFileName(dir.File("a.tga")), dir.File("a.tga"));
    test::WriteBytes(dir.File("a.tga"), {1});
    test::WriteBytes(dir.File("a[1].tga"), {1});
    EXPECT_EQ(UniqueFileName(dir.File("a.tga")), dir.File("a[2].tga"));

    test::WriteBytes(dir.File("archive.tar.gz"), {1});
    // The counter goes before the last extension only, so archive.tar.gz becomes
    // archive.tar[1].gz. A name with no extension has the counter appended, and "dot." keeps its
    // trailing dot after the counter.
    EXPECT_EQ(UniqueFileName(dir.File("archive.tar.gz")), dir.File("archive.tar[1].gz"));
    test::WriteBytes(dir.File("scan"), {1});
    EXPECT_EQ(UniqueFileName(dir.File("scan")), dir.File("scan[1]"));
    test::WriteBytes(dir.File("dot."), {1});
    EXPECT_EQ(UniqueFileName(dir.File("dot.")), dir.File("dot[1]."));

    // A directory and a dangling symbolic link also count as taken, so the search looks at the
    // name itself rather than at what a link points to.
    fs::create_directory(dir.File("folder.png"));
    EXPECT_EQ(UniqueFileName(dir.File("folder.png")), dir.File("folder[1].png"));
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
        // Rows whose saved name differs from the requested one first get a one-byte file under the
        // requested name, which forces the save onto the [1] variant.
        if (std::string(name) != savedAs) {
            test::WriteBytes(dir.File(name), {42});
        }
        TMemoryStream expected;
        // The writer runs directly to produce the reference bytes that the saved file must equal.
        write(*picture, expected);
        std::string saved;
        ASSERT_EQ(Save(dir.File(name), *picture, saved), "") << name;
        // The out parameter reports the name actually written, with the counter placed before the
        // extension and the extension's case kept.
        EXPECT_EQ(saved, dir.File(savedAs));
        EXPECT_EQ(test::ReadBytes(saved), expected.Bytes()) << name;
        if (std::string(name) != savedAs) {
            // The one-byte file under the requested name is left untouched.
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
    // The saved files must equal this stream encoded at quality 97, so the save routine's JPEG
    // 2000 output has to use the same setting.
    reference.SetQuality(97);
    reference.Assign(picture.get());
    TMemoryStream expected;
    reference.SaveToStream(expected);
    // The reference must start with these eight bytes; since every saved file equals it, .j2k and
    // .jpc names get the same leading bytes as .jp2.
    const std::vector<uint8_t> signature = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    ASSERT_EQ(std::vector<uint8_t>(expected.Bytes().begin(), expected.Bytes().begin() + 8),
              signature);
    // The extension's case is kept: x.J2K is saved under exactly that name.
    for (const char* name : {"x.jp2", "x.J2K", "x.jpc"}) {
        std::string saved;
        ASSERT_EQ(Save(dir.File(name), *picture, saved), "") << name;
        EXPECT_EQ(saved, dir.File(name));
        const auto bytes = test::ReadBytes(saved);
        EXPECT_EQ(bytes, expected.Bytes()) << name;
    }
    TJpeg2000Bitmap back;
    back.LoadFromStream(expected.Bytes());
    // Decoding the reference back must give more than 40 dB PSNR against the source picture.
    EXPECT_GT(test::Psnr(test::ToRgb(back), test::ToRgb(*picture)), 40.0);
}

TEST(SaveGraphic, InvalidNamesAreRefusedBeforeAnythingHappens) {
    auto picture = SmallPicture();
    // Two names have an empty name part (ending in a separator, or nothing after the colon) and
    // two hold a forbidden character; each is refused with the name quoted in the message.
    for (const std::string name : {"C:\\pics\\", "C:\\pics\\a|b.png", "dir/a?.png", "x:"}) {
        std::string saved = "untouched";
        EXPECT_EQ(Save(name, *picture, saved), name + " is an invalid file name");
        // Even on refusal the out parameter is overwritten with the requested name.
        EXPECT_EQ(saved, name);
        EXPECT_FALSE(test::FileExists(name));
    }
}

TEST(SaveGraphic, UnknownExtensionsWriteNothing) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    test::WriteBytes(dir.File("x.tif"), {1});
    std::string saved;
    // The free-name search runs before the extension is checked: saved reports x[1].tif although
    // nothing is written there.
    EXPECT_EQ(Save(dir.File("x.tif"), *picture, saved), "Cannot save pictures as \".tif\" files");
    EXPECT_EQ(saved, dir.File("x[1].tif"));
    EXPECT_FALSE(test::FileExists(saved));

    // The message quotes the extension in the case it was given.
    EXPECT_EQ(Save(dir.File("x.JPE"), *picture, saved), "Cannot save pictures as \".JPE\" files");
    for (const char* part : {".", ".j", ".jp", ".j2", ".JP"}) {
        EXPECT_EQ(Save(dir.File(std::string("x") + part), *picture, saved),
                  std::string("Cannot save pictures as \"") + part + "\" files");
    }
    EXPECT_EQ(Save(dir.File("x"), *picture, saved),
              "Cannot save a picture without a file name extension");
    // Only the x.tif placed at the start remains, so none of the refused saves created a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A folder, a file or a link, dangling or not, takes a name; the save goes to
// the next free one. Keeping a taken name fails and changes nothing.
TEST(SaveGraphic, AnythingUnderANameTakesIt) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    test::WriteBytes(dir.File("photo.jpg"), {42});
    fs::create_directory(dir.File("photo[1].jpg"));
    fs::create_symlink(dir.File("nowhere"), dir.File("photo[2].jpg"));
    fs::create_symlink(dir.File("photo.jpg"), dir.File("photo[3].jpg"));
    std::string saved;
    // photo.jpg is a file, [1] a directory, [2] a dangling link and [3] a link to the file, so the
    // save lands on [4].
    ASSERT_EQ(Save(dir.File("photo.jpg"), *picture, saved), "");
    EXPECT_EQ(saved, dir.File("photo[4].jpg"));
    EXPECT_TRUE(fs::is_directory(dir.File("photo[1].jpg")));
    // The dangling link's target still does not exist, so the save did not write through the link.
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_EQ(test::ReadBytes(dir.File("photo.jpg")), std::vector<uint8_t>{42});

    // The attributes belong to files this routine wrote: none change here.
    const std::string error = Save(dir.File("photo.jpg"), *picture, saved, true, faReadOnly);
    // With keepName set, a taken name is an error rather than a reason to move on, and saved then
    // holds the requested name.
    EXPECT_EQ(error, "Cannot create file \"" + dir.File("photo.jpg") + "\". File exists");
    EXPECT_EQ(saved, dir.File("photo.jpg"));
    EXPECT_EQ(test::ReadBytes(dir.File("photo.jpg")), std::vector<uint8_t>{42});
    EXPECT_NE(fs::status(dir.File("photo.jpg")).permissions() & fs::perms::owner_write,
              fs::perms::none);
    // Keeping a name taken by a directory or a dangling link fails as well, and the link's target
    // still does not appear.
    EXPECT_NE(Save(dir.File("photo[1].jpg"), *picture, saved, true), "");
    EXPECT_NE(Save(dir.File("photo[2].jpg"), *picture, saved, true), "");
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
}

// Threads saving to one name at once all succeed, each under its own name,
// and every file holds the whole picture.
TEST(SaveGraphic, ConcurrentSavesToOneNameAllSucceed) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    TMemoryStream expected;
    WritePng(*picture, expected);
    constexpr int kSaves = 100;
    std::vector<std::string> saved(kSaves);
    std::vector<std::string> errors(kSaves);
    {
        // std::jthread joins on destruction, so leaving this block waits for all 100 saves before
        // any result is read.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kSaves; ++i) {
            threads.emplace_back(
                [&, i] { errors[i] = Save(dir.File("same.png"), *picture, saved[i]); });
        }
    }
    std::set<std::string> names;
    for (int i = 0; i < kSaves; ++i) {
        EXPECT_EQ(errors[i], "");
        names.insert(saved[i]);
    }
    // 100 distinct names means no two threads reported the same file.
    EXPECT_EQ(names.size(), static_cast<size_t>(kSaves));
    // The names form an unbroken run, same.png and then same[1].png to same[99].png, and each
    // holds the complete PNG bytes.
    for (int n = 0; n < kSaves; ++n) {
        const std::string name =
            dir.File(n == 0 ? "same.png" : "same[" + std::to_string(n) + "].png");
        EXPECT_TRUE(names.contains(name)) << name;
        EXPECT_EQ(test::ReadBytes(name), expected.Bytes()) << name;
    }
    // Exactly 100 entries: nothing besides the saved pictures remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), kSaves);
}

TEST(SaveGraphic, AFailedWriteLeavesNoFile) {
    test::TTempDir dir;
    // 70000 pixels is beyond the 65535 the TGA writer allows, so the write itself fails after the
    // free name has been chosen.
    auto wide = test::MakeBitmap(70000, 1, [](int, int) { return clBlack; });
    std::string saved;
    EXPECT_EQ(Save(dir.File("wide.tga"), *wide, saved),
              "TGA pictures cannot be wider or taller than 65535 pixels");
    EXPECT_EQ(saved, dir.File("wide.tga"));
    // The failed write leaves nothing under the chosen name.
    EXPECT_FALSE(test::FileExists(saved));
}

TEST(SaveGraphic, EmptyPicturesAreRefused) {
    test::TTempDir dir;
    TBitmap empty;
    std::string saved;
    // A default-constructed bitmap is empty and is refused before any file is created.
    EXPECT_EQ(Save(dir.File("e.bmp"), empty, saved), "Cannot save an empty picture");
    EXPECT_FALSE(test::FileExists(dir.File("e.bmp")));
}

TEST(SaveGraphic, AttributesMakeTheFileReadOnly) {
    test::TTempDir dir;
    auto picture = SmallPicture();
    std::string saved;
    // Attributes of 0 leave the new file writable by its owner.
    ASSERT_EQ(Save(dir.File("plain.bmp"), *picture, saved, false, 0), "");
    EXPECT_NE(fs::status(saved).permissions() & fs::perms::owner_write, fs::perms::none);
    // Bits other than read-only are ignored.
    ASSERT_EQ(Save(dir.File("locked.bmp"), *picture, saved, false, faReadOnly | 0x20), "");
    // With the read-only bit set, write permission is removed for owner, group and others, while
    // the owner can still read.
    EXPECT_EQ(fs::status(saved).permissions() &
                  (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_NE(fs::status(saved).permissions() & fs::perms::owner_read, fs::perms::none);
}

} // namespace
} // namespace quillora
