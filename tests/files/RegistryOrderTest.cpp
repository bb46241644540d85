/*
 * Checks what RegisterPictureFormats puts into a fresh TFileFormatsList: the exact sequence of
 * extension and description pairs, which entry an extension lookup returns when several entries
 * share an extension, the open-dialog filter text that GraphicFilter builds from the entries, and
 * the clipboard formats registered alongside. kExpectedOrder feeds both the order test and the
 * filter test. Adding or moving a registration therefore means editing that table, the
 * distinct-extension count and the lookup indices together.
 */
#include "files/PictureFormats.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace quillora {
namespace {

// The registrations in their start-up order, as the open dialog must list them
// (reversed).
const std::pair<const char*, const char*> kExpectedOrder[] = {
    {"wmf", "Metafiles"},
    {"emf", "Enhanced Metafiles"},
    {"ico", "Icons"},
    {"bmp", "Bitmaps"},
    {"jpeg", "JPEG Image File"},
    {"jpg", "JPEG Image File"},
    {"bmp", "Windows bitmaps"},
    {"ico", "Windows icons"},
    {"wmf", "Windows metafiles"},
    {"emf", "Windows enhanced meta files"},
    {"jfif", "JFIF images"},
    {"jpg", "JPG images"},
    {"jpe", "JPE images"},
    {"jpeg", "JPEG images"},
    {"rle", "Run length encoded Windows bitmaps"},
    {"dib", "Device independant Windows bitmaps"},
    {"win", "Truevision images"},
    {"vst", "Truevision images"},
    {"vda", "Truevision images"},
    {"tga", "Truevision images"},
    {"icb", "Truevision images"},
    {"tiff", "Macintosh TIFF images"},
    {"tif", "PC TIF images"},
    {"fax", "GFI fax images"},
    {"eps", "Encapsulated Postscript images"},
    {"pcx", "ZSoft Paintbrush images"},
    {"pcc", "ZSoft Paintbrush images"},
    {"scr", "Word 5.x screen capture images"},
    {"rpf", "Alias/Wavefront images"},
    {"rla", "Alias/Wavefront images"},
    {"sgi", "SGI true color images"},
    {"rgba", "SGI true color images with alpha"},
    {"rgb", "SGI true color images"},
    {"bw", "SGI black/white images"},
    {"psd", "Photoshop images"},
    {"pdd", "Photoshop images"},
    {"ppm", "Portable pixel map images"},
    {"pgm", "Portable gray map images"},
    {"pbm", "Portable bitmap images"},
    {"cel", "Autodesk images"},
    {"pic", "Autodesk images"},
    {"pcd", "Kodak Photo-CD images"},
    {"gif", "CompuServe images"},
    {"cut", "Dr. Halo images"},
    {"psp", "Paintshop Pro images"},
    {"png", "Portable network graphic images"},
    {"jp2", "JPEG 2000 Image"},
    {"j2k", "JPEG 2000 Image"},
    {"jpc", "JPEG 2000 Image"},
    {"gif", "GIF Image"},
    {"png", "Portable Network Graphics"},
    {"webp", "WebP images"},
    {"heic", "HEIF images"},
    {"heif", "HEIF images"},
    {"hif", "HEIF images"},
    {"avif", "AVIF images"},
    {"jxl", "JPEG XL images"},
};

TEST(PictureFormats, AllRegistrationsInTheirOrder) {
    TFileFormatsList registry;
    RegisterPictureFormats(registry);
    const auto& entries = registry.Entries();
    // This is an ASSERT so the index loop below cannot read past either array; with 57 rows
    // expected, any added or dropped registration stops the test here.
    ASSERT_EQ(entries.size(), std::size(kExpectedOrder));
    std::map<std::string, int> distinct;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Messages number entries from 1, so "entry 43" points at index 42 of the table.
        EXPECT_EQ(entries[i].Extension, kExpectedOrder[i].first) << "entry " << i + 1;
        EXPECT_EQ(entries[i].Description, kExpectedOrder[i].second) << "entry " << i + 1;
        // Every registration must have a zero resource id; only the description text is compared.
        EXPECT_EQ(entries[i].DescResID, 0);
        ++distinct[entries[i].Extension];
    }
    // Eight extensions (wmf, emf, ico, bmp, jpeg, jpg, gif, png) appear twice among the 57 rows,
    // which leaves 49 distinct keys in the map.
    EXPECT_EQ(distinct.size(), 49u);
    // gif and png are read by the last registrations, the GIF and PNG units.
    EXPECT_EQ(registry.FindExt("GIF"), &entries[49]);
    // Where an extension is registered twice, the lookup returns the later entry: jpg sits at
    // indices 5 and 11, and bmp at 3 and 6. The "GIF" query above also shows that the lookup
    // ignores case.
    EXPECT_EQ(registry.FindExt("png"), &entries[50]);
    EXPECT_EQ(registry.FindExt("jpg"), &entries[11]);
    EXPECT_EQ(registry.FindExt("bmp"), &entries[6]);
}

TEST(PictureFormats, OpenDialogFilterText) {
    TFileFormatsList registry;
    RegisterPictureFormats(registry);
    // The filter lists the registrations newest first, so the expected text is rebuilt by walking
    // the table backwards.
    const std::string filter = GraphicFilter(TGraphicClassRef, registry);

    std::string patterns;
    std::string singles;
    for (auto it = std::rbegin(kExpectedOrder); it != std::rend(kExpectedOrder); ++it) {
        // Patterns are joined with ";", the first without a separator, giving
        // "*.jxl;*.avif;...;*.wmf" for the combined "All" choice.
        patterns += (patterns.empty() ? "*." : ";*.") + std::string(it->first);
        // Each single choice adds "|Description (*.ext)|*.ext", two bars per entry; a duplicated
        // extension gets one choice per registration.
        singles += std::string("|") + it->second + " (*." + it->first + ")|*." + it->first;
    }
    // This is the full comparison; the spot checks below give a readable failure for the head of
    // the "All" list, the end of its patterns, the order of the last two registrations and the
    // final single choice.
    EXPECT_EQ(filter, "All (" + patterns + ")|" + patterns + singles);
    EXPECT_EQ(filter.rfind("All (*.jxl;*.avif;*.hif;*.heif;*.heic;*.webp;*.png;*.gif;*.jpc", 0),
              0u);
    EXPECT_NE(filter.find("*.bmp;*.ico;*.emf;*.wmf)|"), std::string::npos);
    EXPECT_NE(filter.find("|Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|"),
              std::string::npos);
    // The first registration comes last. The bar count that follows works out as one bar for "All"
    // plus two for each of the 57 singles: 1 + 114 = 115 = 2 × 58 − 1.
    EXPECT_TRUE(filter.ends_with("|Metafiles (*.wmf)|*.wmf"));
    // 58 choices: "All" and the 57 entries.
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|'), 2 * 58 - 1);
}

TEST(PictureFormats, ClipboardFormats) {
    TFileFormatsList registry;
    RegisterPictureFormats(registry);
    const auto& formats = registry.ClipboardFormats();
    // Only the first three formats are pinned by number; the fourth is only counted.
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[0].Format, 3u);
    EXPECT_EQ(formats[1].Format, 14u);
    EXPECT_EQ(formats[2].Format, 2u);
    EXPECT_EQ(registry.FindClipboardFormat(2), &TBitmapClassRef);
}

} // namespace
} // namespace quillora
