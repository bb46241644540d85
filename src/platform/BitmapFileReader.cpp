// Reading Windows and OS/2 bitmaps: core (OS/2 1.x), OS/2 2.x and Windows
// information headers up to version 5; 1, 2, 4, 8, 16, 24 and 32 bits per
// pixel; RLE4, RLE8 and OS/2 RLE24; bit fields with any masks; top-down rows.
#include "platform/AlphaCompose.h"
#include "platform/BitmapFile.h"
#include "platform/DamageReport.h"
#include "platform/DibReader.h"
#include "platform/Errors.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quillora {

namespace {

enum TCompression : uint32_t {
    biRgb = 0,
    biRle8 = 1,
    biRle4 = 2,
    biBitFields = 3, // OS/2: Huffman 1D
    biJpeg = 4,      // OS/2: RLE24
    biPng = 5,
    biAlphaBitFields = 6,
};

enum class TCoding { Plain, Rle4, Rle8, Rle24 };

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(SInvalidBitmap);
}

// One colour field of a pixel, scaled from its own width to 8 bits with
// rounding, so that a 5-bit 31 becomes 255 and not 248.
class TChannel {
  public:
    TChannel() = default;
    explicit TChannel(uint32_t mask)
        : FMask(mask), FShift(mask == 0 ? 0 : std::countr_zero(mask)),
          FMax(mask == 0 ? 0 : mask >> FShift) {}

    bool Present() const { return FMask != 0; }
    uint8_t Scaled(uint32_t pixel) const {
        if (FMax == 0) {
            return 0;
        }
        const uint64_t value = (pixel & FMask) >> FShift;
        return static_cast<uint8_t>((value * 255 + FMax / 2) / FMax);
    }

  private:
    uint32_t FMask = 0;
    int FShift = 0;
    uint64_t FMax = 0;
};

struct TDibHeader {
    uint32_t Size = 0;
    int64_t Width = 0;
    int64_t Height = 0; // rows of the image (an icon's AND mask excluded)
    bool TopDown = false;
    uint16_t Planes = 1;
    uint16_t Bits = 0;
    uint32_t Compression = biRgb;
    uint32_t ColorsUsed = 0;
    bool Core = false;               // OS/2 1.x: 16-bit sizes, 3-byte colour entries
    bool Os2 = false;                // OS/2 2.x numbers its compressions differently
    std::array<uint32_t, 4> Masks{}; // red, green, blue, alpha
    size_t MaskBytes = 0;            // masks stored between header and colour table
    TCoding Coding = TCoding::Plain;
};

bool IsWindowsHeaderSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

TDibHeader ReadHeader(TByteReader& in, const TDibSource& source) {
    TDibHeader h;
    in.Seek(source.HeaderOffset);
    h.Size = in.U32LE();
    if (h.Size == 12) {
        h.Core = true;
        h.Width = in.U16LE();
        h.Height = in.U16LE();
        h.Planes = in.U16LE();
        h.Bits = in.U16LE();
    } else if ((h.Size >= 16 && h.Size <= 64) || IsWindowsHeaderSize(h.Size)) {
        // OS/2 2.x headers may stop after any field; the rest count as zero.
        h.Os2 = !IsWindowsHeaderSize(h.Size);
        h.Width = in.I32LE();
        const int32_t height = in.I32LE();
        h.TopDown = height < 0;
        h.Height = height < 0 ? -static_cast<int64_t>(height) : height;
        h.Planes = in.U16LE();
        h.Bits = in.U16LE();
        std::array<uint32_t, 15> fields{}; // from compression on, as far as the header goes
        for (size_t i = 0; i < fields.size() && 16 + 4 * (i + 1) <= h.Size; ++i) {
            fields[i] = in.U32LE();
        }
        h.Compression = fields[0];
        h.ColorsUsed = fields[4];
        if (!h.Os2 && h.Size >= 52) {
            h.Masks = {fields[6], fields[7], fields[8], h.Size >= 56 ? fields[9] : 0};
        }
    } else {
        Invalid();
    }
    in.Seek(source.HeaderOffset + h.Size);

    if (source.IconImage) {
        h.Height /= 2;
    }
    if (h.Width <= 0 || h.Height <= 0 || h.Planes != 1) {
        Invalid();
    }
    const uint16_t b = h.Bits;
    const bool colorBits = b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    const bool fieldBits = b == 16 || b == 32;
    switch (h.Compression) {
    case biRgb:
        if (!colorBits) {
            Invalid();
        }
        if (b == 16) {
            h.Masks = {0x7C00, 0x03E0, 0x001F, 0};
        } else if (b == 32) {
            h.Masks = {0xFF0000, 0xFF00, 0xFF, source.IconImage ? 0xFF000000u : 0};
        }
        break;
    case biRle8:
    case biRle4:
        if (b != (h.Compression == biRle8 ? 8 : 4) || h.TopDown) {
            Invalid();
        }
        h.Coding = h.Compression == biRle8 ? TCoding::Rle8 : TCoding::Rle4;
        break;
    case biBitFields:
    case biAlphaBitFields:
        // Compression 3 with one bit per pixel is OS/2's Huffman 1D, which is
        // not read.
        if (h.Os2 || !fieldBits) {
            Invalid();
        }
        if (h.Size == 40) {
            const bool alpha = h.Compression == biAlphaBitFields;
            h.Masks = {in.U32LE(), in.U32LE(), in.U32LE(), alpha ? in.U32LE() : 0};
            h.MaskBytes = alpha ? 16 : 12;
        } else if (h.Compression == biAlphaBitFields && h.Size < 56) {
            Invalid();
        }
        break;
    case biJpeg:
        // OS/2's RLE24 shares the number with embedded JPEG data, which has
        // no bit count of its own and is not read.
        if (b != 24 || h.TopDown) {
            Invalid();
        }
        h.Coding = TCoding::Rle24;
        break;
    default:
        Invalid();
    }
    return h;
}

using TBgr = std::array<uint8_t, 3>;

// Colour table entries as stored pixels; indices past the table's end are
// black.
struct TColorLookup {
    std::array<TBgr, 256> Bgr{};
    TPaletteData Table;
};

TColorLookup ReadColorTable(TByteReader& in, const TDibHeader& h, size_t count) {
    TColorLookup lookup;
    const size_t entrySize = h.Core ? 3 : 4;
    for (size_t i = 0; i < count; ++i) {
        const ByteSpan e = in.Read(entrySize);
        lookup.Bgr[i] = {e[0], e[1], e[2]};
        lookup.Table.push_back(TPaletteEntry{e[2], e[1], e[0], 0});
    }
    return lookup;
}

void DecodePlain(ByteSpan pixels, size_t rowSize, const TDibHeader& h, const TColorLookup& colors,
                 TDibImage& image) {
    const auto width = static_cast<int32_t>(h.Width);
    const auto height = static_cast<int32_t>(h.Height);
    const TChannel red(h.Masks[0]);
    const TChannel green(h.Masks[1]);
    const TChannel blue(h.Masks[2]);
    const TChannel alpha(h.Masks[3]);
    if (alpha.Present()) {
        image.Alpha.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    const bool plain32 =
        h.Bits == 32 && h.Masks[0] == 0xFF0000 && h.Masks[1] == 0xFF00 && h.Masks[2] == 0xFF;
    const unsigned indexMask = (1u << std::min<unsigned>(h.Bits, 8)) - 1;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* src = pixels.data() + static_cast<size_t>(i) * rowSize;
        const int32_t y = h.TopDown ? i : height - 1 - i;
        uint8_t* dst = image.Picture.ScanLine(y);
        uint8_t* alphaRow =
            image.Alpha.empty() ? nullptr : image.Alpha.data() + static_cast<size_t>(y) * width;
        switch (h.Bits) {
        case 24:
            std::memcpy(dst, src, static_cast<size_t>(width) * 3);
            break;
        case 16:
        case 32:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = src + static_cast<size_t>(x) * (h.Bits / 8);
                uint32_t pixel = p[0] | (p[1] << 8);
                if (h.Bits == 32) {
                    pixel |= (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
                }
                if (plain32) {
                    std::memcpy(dst + 3 * x, p, 3);
                } else {
                    dst[3 * x] = blue.Scaled(pixel);
                    dst[3 * x + 1] = green.Scaled(pixel);
                    dst[3 * x + 2] = red.Scaled(pixel);
                }
                if (alphaRow != nullptr) {
                    alphaRow[x] = alpha.Scaled(pixel);
                }
            }
            break;
        default: // 1, 2, 4 or 8 bits of colour table index
            for (int32_t x = 0; x < width; ++x) {
                const size_t bit = static_cast<size_t>(x) * h.Bits;
                const unsigned shift = 8 - h.Bits - static_cast<unsigned>(bit % 8);
                const unsigned index = (src[bit / 8] >> shift) & indexMask;
                std::memcpy(dst + 3 * x, colors.Bgr[index].data(), 3);
            }
            break;
        }
    }
}

// Run-length data: runs that pass the end of a row are cut there, and data
// past the last row is ignored. A stream that ends without its end-of-bitmap
// code keeps what it has drawn, as many writers leave that code out.
void DecodeRle(ByteSpan s, const TDibHeader& h, const TColorLookup& colors, TBitmap& picture) {
    const int64_t width = h.Width;
    const int64_t height = h.Height;
    int64_t x = 0;
    int64_t row = 0; // counted from the bottom
    uint8_t* line = picture.ScanLine(static_cast<int32_t>(height - 1));
    auto nextRows = [&](int64_t rows) {
        row += rows;
        if (row < height) {
            line = picture.ScanLine(static_cast<int32_t>(height - 1 - row));
        }
    };
    auto put = [&](const uint8_t* bgr) {
        if (x < width) {
            std::memcpy(line + 3 * x, bgr, 3);
        }
        ++x;
    };
    size_t pos = 0;
    bool endCode = false;
    while (row < height && s.size() - pos >= 2) {
        const unsigned count = s[pos];
        const unsigned code = s[pos + 1];
        pos += 2;
        if (count > 0) {
            // An encoded run: one colour, or two alternating for RLE4.
            TBgr first = colors.Bgr[code];
            TBgr second = first;
            if (h.Coding == TCoding::Rle4) {
                first = colors.Bgr[code >> 4];
                second = colors.Bgr[code & 0x0F];
            } else if (h.Coding == TCoding::Rle24) {
                if (s.size() - pos < 2) {
                    break;
                }
                first = second = {static_cast<uint8_t>(code), s[pos], s[pos + 1]};
                pos += 2;
            }
            const int64_t drawn = std::clamp<int64_t>(width - x, 0, count);
            if (drawn < count) {
                ReportDamage("a run passes the end of its row");
            }
            for (int64_t i = 0; i < drawn; ++i) {
                put((i & 1) ? second.data() : first.data());
            }
            x += count - drawn;
        } else if (code == 0) {
            x = 0;
            nextRows(1);
        } else if (code == 1) {
            endCode = true;
            break;
        } else if (code == 2) {
            if (s.size() - pos < 2) {
                break;
            }
            x += s[pos];
            const unsigned down = s[pos + 1];
            pos += 2;
            if (down > 0) {
                nextRows(down);
            }
        } else {
            // An absolute run of `code` pixels, padded to a 16-bit boundary.
            const size_t bytes = h.Coding == TCoding::Rle8   ? code
                                 : h.Coding == TCoding::Rle4 ? (code + 1) / 2
                                                             : 3 * size_t{code};
            if (s.size() - pos < bytes) {
                break;
            }
            const uint8_t* p = s.data() + pos;
            for (unsigned i = 0; i < code; ++i) {
                if (h.Coding == TCoding::Rle24) {
                    put(p + 3 * i);
                } else if (h.Coding == TCoding::Rle8) {
                    put(colors.Bgr[p[i]].data());
                } else {
                    const unsigned pair = p[i / 2];
                    put(colors.Bgr[(i & 1) ? (pair & 0x0F) : (pair >> 4)].data());
                }
            }
            pos = std::min(s.size(), pos + bytes + (bytes & 1));
        }
    }
    if (!endCode && (row < height - 1 || (row == height - 1 && x < width))) {
        ReportDamage("the run-length data ends before the picture does");
    }
}

} // namespace

void DecodeDib(ByteSpan data, const TDibSource& source, TDibImage& image) {
    TByteReader in(data);
    const TDibHeader h = ReadHeader(in, source);

    // The colour table lies between the header (with its masks) and the
    // rows; a table shorter than its declared size is common in OS/2 files.
    const size_t tableStart = source.HeaderOffset + h.Size + h.MaskBytes;
    const size_t entrySize = h.Core ? 3 : 4;
    uint64_t declared = h.ColorsUsed;
    if (declared == 0 || h.Core) {
        declared = h.Bits <= 8 ? uint64_t{1} << h.Bits : 0;
    }
    uint64_t pixelOffset = 0;
    if (source.PixelOffset) {
        pixelOffset = *source.PixelOffset;
        if (pixelOffset < tableStart) {
            Invalid();
        }
        declared = std::min<uint64_t>(declared, (pixelOffset - tableStart) / entrySize);
    } else {
        pixelOffset = tableStart + declared * entrySize;
    }
    const size_t used = h.Bits <= 8 ? std::min<size_t>(declared, size_t{1} << h.Bits) : 0;
    if (!h.Core && h.ColorsUsed > (h.Bits <= 8 ? used : declared)) {
        ReportDamage("the colour count " + std::to_string(h.ColorsUsed) +
                     " is more than the file holds");
    }
    const TColorLookup colors = ReadColorTable(in, h, used);

    if (pixelOffset > data.size()) {
        throw EReadError(SReadError);
    }
    const ByteSpan pixels = data.subspan(static_cast<size_t>(pixelOffset));
    const uint64_t rowSize = (static_cast<uint64_t>(h.Width) * h.Bits + 31) / 32 * 4;
    uint64_t maxPixels = 0;
    if (h.Coding == TCoding::Plain) {
        // The last row's padding may be missing.
        const uint64_t lastRow = (static_cast<uint64_t>(h.Width) * h.Bits + 7) / 8;
        if (pixels.size() < lastRow ||
            static_cast<uint64_t>(h.Height - 1) > (pixels.size() - lastRow) / rowSize) {
            throw EReadError(SReadError);
        }
        maxPixels = static_cast<uint64_t>(h.Width) * static_cast<uint64_t>(h.Height);
    } else {
        // Two bytes of a run draw at most 255 pixels.
        maxPixels = (pixels.size() / 2 + 1) * 255;
    }
    CheckPictureSize(h.Width, h.Height, maxPixels, "bitmap");

    image.Alpha.clear();
    image.Picture.SetPixelFormat(pf24bit);
    if (h.Coding == TCoding::Plain) {
        // Plain rows set every pixel; runs may skip pixels, which stay white.
        image.Picture.SetSizeForOverwrite(static_cast<int32_t>(h.Width),
                                          static_cast<int32_t>(h.Height));
        DecodePlain(pixels, static_cast<size_t>(rowSize), h, colors, image);
        image.PixelEnd = static_cast<size_t>(std::min<uint64_t>(
            data.size(), pixelOffset + rowSize * static_cast<uint64_t>(h.Height)));
        if (AlphaIsUnused(image.Alpha)) {
            image.Alpha.clear();
        }
    } else {
        image.Picture.SetSize(static_cast<int32_t>(h.Width), static_cast<int32_t>(h.Height));
        DecodeRle(pixels, h, colors, image.Picture);
        image.PixelEnd = data.size();
    }
    image.ColorTable = colors.Table;
}

void ReadBmp(ByteSpan data, TBitmap& bitmap) {
    TByteReader in(data);
    if (in.U8() != 'B' || in.U8() != 'M') {
        throw EInvalidGraphic(SInvalidBitmap);
    }
    in.Skip(8); // file size and hot spot: often wrong and never needed
    const uint32_t offBits = in.U32LE();
    TDibImage image;
    DecodeDib(data, TDibSource{14, offBits, false}, image);
    if (!image.Alpha.empty()) {
        ComposeOverWhite(image.Picture, image.Alpha);
    }
    if (!image.ColorTable.empty()) {
        image.Picture.SetPalette(std::make_shared<const TPaletteData>(image.ColorTable));
    }
    bitmap.Assign(&image.Picture);
}

void TBitmap::LoadFromStream(ByteSpan data) {
    ReadBmp(data, *this);
}

void TBitmap::SaveToStream(TStream& stream) const {
    WriteBmp(*this, stream);
}

} // namespace quillora
