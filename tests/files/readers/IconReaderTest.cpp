/*
 * Builds icon files by hand and checks how TIconClassRef reads them: which directory image it
 * picks, how the AND mask and alpha are flattened onto white, that the registry marks icons
 * transparent, and which damaged files it refuses. MakeDibImage writes one BMP-style image with
 * its pixel rows and AND mask, and PngImage writes a PNG alternative. MakeIco puts a directory in
 * front of them, and LoadIcon turns the loaded icon into a bitmap for pixel checks.
 */
#include "complib/bitmapStuff.h"
#include "files/LibFixtures.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/ReaderFixture.h"
#include "files/RefusedLoad.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillora {
namespace {

// An icon image as a bitmap: pixel(x, y) is a colour-table index for up to 8
// bits, else 0xAARRGGBB; masked(x, y) sets the AND mask bit.
std::vector<uint8_t> MakeDibImage(int32_t width, int32_t height, uint16_t bits,
                                  const std::vector<uint32_t>& palette,
                                  const std::function<uint32_t(int32_t, int32_t)>& pixel,
                                  const std::function<bool(int32_t, int32_t)>& masked) {
    test::TBytes out;
    // The 40-byte header's height is doubled because the colour rows and the AND mask rows are
    // counted together; planes is 1.
    out.U32LE(40).U32LE(width).U32LE(2 * height).U16LE(1).U16LE(bits);
    // The 16 zero bytes fill the next four header fields. The colour count is the palette size, so
    // the empty palette used for 24 or 32 bits writes 0.
    out.Fill(16, 0).U32LE(static_cast<int64_t>(palette.size())).U32LE(0);
    for (uint32_t c : palette) {
        out.U32LE(c);
    }
    // Rows go bottom-up, each padded to 4 bytes: 4 pixels at 4 bits take (16 + 31) / 32 · 4 = 4
    // bytes.
    for (int32_t y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row((static_cast<size_t>(width) * bits + 31) / 32 * 4, 0);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Pixels pack from the high bits: at 4 bits, x = 0 shifts by 4 into the high
                // nibble and x = 1 by 0 into the low one.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
            } else {
                // Deeper pixels go out low byte first, so 0xAARRGGBB becomes blue, green, red,
                // alpha, and 24 bits drop the alpha byte.
                for (int i = 0; i < bits / 8; ++i) {
                    row[static_cast<size_t>(x) * (bits / 8) + i] =
                        static_cast<uint8_t>(v >> (8 * i));
                }
            }
        }
        out.Bytes(row);
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row((static_cast<size_t>(width) + 31) / 32 * 4, 0);
        for (int32_t x = 0; x < width; ++x) {
            if (masked(x, y)) {
                // The mask has one bit per pixel, high bit first, with its own 4-byte row padding.
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.Bytes(row);
    }
    return out;
}

// A solid image of one colour (0xRRGGBB) at the given depth, nothing masked.
std::vector<uint8_t> SolidImage(int32_t size, uint16_t bits, uint32_t rgb) {
    const std::vector<uint32_t> palette =
        bits <= 8 ? std::vector<uint32_t>{rgb} : std::vector<uint32_t>{};
    // Palette images use index 0 of a one-entry palette; deeper ones get full alpha so the colour
    // shows unchanged.
    const uint32_t value = bits <= 8 ? 0 : 0xFF000000 | rgb;
    return MakeDibImage(
        size, size, bits, palette, [value](int32_t, int32_t) { return value; },
        [](int32_t, int32_t) { return false; });
}

// The directory gives 0 for size and depth throughout, as many files do, so
// that the reader must look at the images themselves.
std::vector<uint8_t> MakeIco(const std::vector<std::vector<uint8_t>>& images) {
    test::TBytes out;
    out.U16LE(0).U16LE(1).U16LE(static_cast<int>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image, so a single image
    // sits at offset 22.
    size_t offset = 6 + 16 * images.size();
    for (const auto& image : images) {
        // The two zero words leave the entry's size, colour and depth fields at 0; the image's
        // byte count and offset follow.
        out.U32LE(0)
            .U32LE(0)
            .U32LE(static_cast<int64_t>(image.size()))
            .U32LE(static_cast<int64_t>(offset));
        offset += image.size();
    }
    for (const auto& image : images) {
        out.Bytes(image);
    }
    return out;
}

std::unique_ptr<TBitmap> LoadIcon(const std::vector<uint8_t>& bytes) {
    const std::unique_ptr<TGraphic> icon = TIconClassRef.Create();
    icon->LoadFromStream(bytes);
    // Every icon these tests load must report itself transparent, even a fully opaque one.
    EXPECT_TRUE(icon->Transparent());
    return GraphicToBitmap(icon.get(), true);
}

TColor TopLeft(const std::vector<uint8_t>& bytes) {
    return LoadIcon(bytes)->Pixel(0, 0);
}

std::vector<uint8_t> PngImage(int32_t size, uint32_t rgb, uint8_t alpha) {
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < size * size; ++i) {
        pixels.insert(pixels.end(),
                      {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                       static_cast<uint8_t>(rgb), alpha});
    }
    return test::WritePng(size, size, PNG_FORMAT_RGBA, pixels);
}

TEST(IconReader, PicksThe32x32ImageOfTheHighestDepth) {
    const auto candidates = {SolidImage(16, 32, 0x000001), SolidImage(32, 4, 0x000002),
                             SolidImage(32, 8, 0x000003), SolidImage(32, 1, 0x000004),
                             SolidImage(48, 32, 0x000005)};
    const std::vector<std::vector<uint8_t>> images(candidates);
    // Among the three 32x32 images, the 8-bit one (colour 3) wins over 4 and 1 bits; the 16 and 48
    // pixel images lose despite having 32 bits.
    EXPECT_EQ(TopLeft(MakeIco(images)), RGBColor(0, 0, 3));

    std::vector<std::vector<uint8_t>> withPng = images;
    // A 32x32 PNG with alpha is preferred over the 8-bit image, so its colour 6 is shown.
    withPng.insert(withPng.begin() + 1, PngImage(32, 0x000006, 255));
    EXPECT_EQ(TopLeft(MakeIco(withPng)), RGBColor(0, 0, 6));
    EXPECT_EQ(LoadIcon(MakeIco(withPng))->Width(), 32);
}

TEST(IconReader, WithoutA32x32ImageTakesTheNearestSize) {
    struct Case {
        std::vector<int32_t> Sizes;
        int32_t Picked;
    };
    for (const Case& c :
         std::vector<Case>{{{16, 64}, 16}, {{64, 16, 48}, 48}, {{24, 40}, 40}, {{256}, 256}}) {
        std::vector<std::vector<uint8_t>> images;
        for (int32_t size : c.Sizes) {
            images.push_back(SolidImage(size, 24, 0x102030));
        }
        const auto picture = LoadIcon(MakeIco(images));
        EXPECT_EQ(picture->Width(), c.Picked);
        EXPECT_EQ(picture->Height(), c.Picked);
    }
}

TEST(IconReader, MaskAndAlphaBecomeWhite) {
    // Pixels where x + y is even are masked, so (0,0) is masked and (1,0) kept in every case.
    auto checker = [](int32_t x, int32_t y) { return (x + y) % 2 == 0; };
    struct Case {
        const char* Name;
        std::vector<uint8_t> Image;
        TColor Kept;   // pixel (1, 0)
        TColor Masked; // pixel (0, 0)
    };
    // Alpha 128 over white turns black into 255 · 127 / 255 = 127, the grey expected for the
    // 32-bit pixel at x = 0 and for the half-transparent PNG.
    const std::vector<Case> cases = {
        {"1 bit",
         MakeDibImage(
             4, 4, 1, {0x000000, 0xFF0000}, [](int32_t, int32_t) { return 1u; }, checker),
         RGBColor(255, 0, 0), clWhite},
        {"4 bits, masked pixel black",
         MakeDibImage(
             4, 4, 4, {0x000000, 0x00FF00}, [](int32_t x, int32_t y) { return (x + y) % 2u; },
             checker),
         RGBColor(0, 255, 0), clWhite},
        {"24 bits",
         MakeDibImage(
             4, 4, 24, {}, [](int32_t, int32_t) { return 0x0000FFu; }, checker),
         RGBColor(0, 0, 255), clWhite},
        {"32 bits with alpha: the mask is ignored",
         MakeDibImage(
             4, 4, 32, {}, [](int32_t x, int32_t) { return x == 0 ? 0x80000000u : 0xFF123456u; },
             checker),
         RGBColor(0x12, 0x34, 0x56), RGBColor(127, 127, 127)},
        {"32 bits with zero alpha: the mask decides",
         MakeDibImage(
             4, 4, 32, {}, [](int32_t, int32_t) { return 0x00123456u; }, checker),
         RGBColor(0x12, 0x34, 0x56), clWhite},
        {"PNG with alpha", PngImage(4, 0x000000, 128), RGBColor(127, 127, 127),
         RGBColor(127, 127, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto picture = LoadIcon(MakeIco({c.Image}));
        EXPECT_EQ(picture->Pixel(1, 0), c.Kept);
        EXPECT_EQ(picture->Pixel(0, 0), c.Masked);
        EXPECT_EQ(picture->PixelFormat(), pf24bit);
    }
}

TEST(IconReader, OpensThroughTheRegistryAsTransparent) {
    EnsurePictureFormatsRegistered();
    test::TTempDir dir;
    // The upper-case .ICO extension still reaches the icon reader; (31, 31) is the bottom-right
    // pixel.
    test::WriteBytes(dir.File("app.ICO"), MakeIco({SolidImage(32, 8, 0x336699)}));
    const auto picture = LoadBitmapFromFile(dir.File("app.ICO"));
    EXPECT_TRUE(picture->Transparent());
    EXPECT_EQ(picture->Pixel(31, 31), RGBColor(0x33, 0x66, 0x99));
}

TEST(IconReader, RefusesBadFiles) {
    const std::vector<uint8_t> good = MakeIco({SolidImage(4, 8, 0x112233)});
    auto changed = [&good](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto cut = [&good](size_t size) {
        return std::vector<uint8_t>(good.begin(), good.begin() + size);
    };
    std::vector<uint8_t> damagedPng = MakeIco({PngImage(4, 0, 255)});
    damagedPng[damagedPng.size() - 20] ^= 0xFF;
    std::vector<uint8_t> hugePng = MakeIco({PngImage(4, 0, 255)});
    // Bytes 22 to 29 are the PNG signature, followed by 4 bytes of chunk length and 4 of IHDR, so
    // offset 38 starts the width and height.
    std::fill_n(hugePng.begin() + 22 + 16, 8, 0xFF); // IHDR width and height
    std::vector<uint8_t> hugeHeader = good;
    hugeHeader[22 + 4] = 0xFF; // width 65535 in a file that holds a 4x4 image
    hugeHeader[22 + 5] = 0xFF;
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool ReadError;
    };
    // With one 4x4 8-bit image, the last 32 bytes are 16 of pixels and 16 of mask, so cutting 20
    // loses pixels and cutting 2 loses only mask. Byte 21 is the top of the offset, turning 22
    // into 0x10000016.
    const std::vector<Case> cases = {
        {"reserved field set", changed(0, 1), false},
        {"a cursor-or-icon type that is neither", changed(2, 3), false},
        {"no images", changed(4, 0), false},
        {"image offset past the end", changed(21, 0x10), false},
        {"zero width", changed(22 + 4, 0), false},
        {"damaged PNG image", damagedPng, false},
        {"PNG image 4294967295 pixels a side", hugePng, false},
        {"directory cut short", cut(10), true},
        {"pixels cut short", cut(good.size() - 20), true},
        {"AND mask cut short", cut(good.size() - 2), true},
        {"huge width", hugeHeader, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::ExpectRefused(*TIconClassRef.Create(), c.Bytes, c.ReadError,
                            "Icon image is not valid");
    }
}

} // namespace
} // namespace quillora
