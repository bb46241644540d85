// Enhanced metafile of one picture: a header, one or three stretch-blits of
// device-independent bitmaps, and the end record.
#include "files/EmfWriter.h"

#include "files/metafile/MetafileRecords.h"
#include "platform/Errors.h"
#include "platform/Types.h"

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace quillora {

namespace {

constexpr uint32_t kHeaderSize = 108; // with both header extensions
constexpr uint32_t kStretchDibitsFixedSize = 80;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kEofSize = 20;

// The reference device: a 96 dpi screen whose size in millimetres is exact.
constexpr int32_t kDevicePixelsX = 1920;
constexpr int32_t kDevicePixelsY = 1440;
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kHundredthMmPerInch = 2540;
constexpr int32_t kPixelsPerMetre = 3780; // 96 dpi

using TRowWriter = std::function<void(int32_t y, uint8_t* row)>;

// One EMR_STRETCHDIBITS record drawing a bottom-up DIB over the picture.
struct TDibDraw {
    uint16_t BitCount = 24;
    std::vector<uint32_t> ColorTable; // 0x00RRGGBB, indexed DIBs only
    uint32_t Rop = gdi::SRCCOPY;
    TRowWriter Row;
};

uint64_t DibRowSize(int32_t width, uint16_t bitCount) {
    return (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
}

uint64_t DibRecordSize(const TBitmap& picture, const TDibDraw& draw) {
    return kStretchDibitsFixedSize + kInfoHeaderSize + 4 * draw.ColorTable.size() +
           DibRowSize(picture.Width(), draw.BitCount) * static_cast<uint64_t>(picture.Height());
}

void WriteRect(TStream& out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    for (int32_t v : {left, top, right, bottom}) {
        out.WriteU32LE(static_cast<uint32_t>(v));
    }
}

void WriteHeader(TStream& out, const TBitmap& picture, uint32_t totalBytes, uint32_t records) {
    const int32_t w = picture.Width();
    const int32_t h = picture.Height();
    out.WriteU32LE(gdi::EMR_HEADER);
    out.WriteU32LE(kHeaderSize);
    // Bounds are inclusive device pixels; an empty picture has the empty
    // bounds (0, 0, -1, -1).
    WriteRect(out, 0, 0, w - 1, h - 1);
    WriteRect(out, 0, 0, MulDiv(w, kHundredthMmPerInch, kScreenDpi),
              MulDiv(h, kHundredthMmPerInch, kScreenDpi));
    out.WriteU32LE(gdi::EMF_SIGNATURE);
    out.WriteU32LE(0x00010000); // version
    out.WriteU32LE(totalBytes);
    out.WriteU32LE(records);
    out.WriteU16LE(1); // handles: the table's reserved entry 0 only
    out.WriteU16LE(0);
    out.WriteU32LE(0); // no description
    out.WriteU32LE(0);
    out.WriteU32LE(0); // no palette
    out.WriteU32LE(kDevicePixelsX);
    out.WriteU32LE(kDevicePixelsY);
    out.WriteU32LE(static_cast<uint32_t>(kDevicePixelsX * 254 / (kScreenDpi * 10)));
    out.WriteU32LE(static_cast<uint32_t>(kDevicePixelsY * 254 / (kScreenDpi * 10)));
    out.WriteU32LE(0); // no pixel format
    out.WriteU32LE(0);
    out.WriteU32LE(0); // not OpenGL
    out.WriteU32LE(static_cast<uint32_t>(kDevicePixelsX * 25400 / kScreenDpi));
    out.WriteU32LE(static_cast<uint32_t>(kDevicePixelsY * 25400 / kScreenDpi));
}

void WriteStretchDibits(TStream& out, const TBitmap& picture, const TDibDraw& draw) {
    const int32_t w = picture.Width();
    const int32_t h = picture.Height();
    const auto rowSize = static_cast<size_t>(DibRowSize(w, draw.BitCount));
    const auto bitsSize = static_cast<uint32_t>(rowSize * static_cast<uint64_t>(h));
    const auto bmiSize = static_cast<uint32_t>(kInfoHeaderSize + 4 * draw.ColorTable.size());

    out.WriteU32LE(gdi::EMR_STRETCHDIBITS);
    out.WriteU32LE(static_cast<uint32_t>(DibRecordSize(picture, draw)));
    WriteRect(out, 0, 0, w - 1, h - 1);
    for (int32_t v : {0, 0, 0, 0, w, h}) { // destination, source origin, source size
        out.WriteU32LE(static_cast<uint32_t>(v));
    }
    out.WriteU32LE(kStretchDibitsFixedSize);
    out.WriteU32LE(bmiSize);
    out.WriteU32LE(kStretchDibitsFixedSize + bmiSize);
    out.WriteU32LE(bitsSize);
    out.WriteU32LE(0); // DIB_RGB_COLORS
    out.WriteU32LE(draw.Rop);
    out.WriteU32LE(static_cast<uint32_t>(w));
    out.WriteU32LE(static_cast<uint32_t>(h));

    out.WriteU32LE(kInfoHeaderSize);
    out.WriteU32LE(static_cast<uint32_t>(w));
    out.WriteU32LE(static_cast<uint32_t>(h)); // positive: bottom-up rows
    out.WriteU16LE(1);
    out.WriteU16LE(draw.BitCount);
    out.WriteU32LE(0); // BI_RGB
    out.WriteU32LE(bitsSize);
    out.WriteU32LE(kPixelsPerMetre);
    out.WriteU32LE(kPixelsPerMetre);
    out.WriteU32LE(static_cast<uint32_t>(draw.ColorTable.size()));
    out.WriteU32LE(0);
    for (uint32_t rgb : draw.ColorTable) {
        out.WriteU32LE(rgb); // RGBQUAD: blue, green, red, 0
    }

    std::vector<uint8_t> row(rowSize, 0);
    for (int32_t y = h - 1; y >= 0; --y) {
        draw.Row(y, row.data());
        out.Write(row.data(), row.size());
    }
}

// The picture's own pixels as 24-bit rows; pixels of the colour `cleared`
// (when it is not clNone) become black.
TRowWriter ColourRows(const TBitmap& picture, TColor cleared) {
    return [&picture, cleared](int32_t y, uint8_t* row) {
        const int32_t w = picture.Width();
        if (picture.PixelFormat() == pf24bit && cleared == clNone) {
            std::memcpy(row, picture.ScanLine(y), static_cast<size_t>(w) * 3);
            return;
        }
        for (int32_t x = 0; x < w; ++x) {
            TColor c = picture.Pixel(x, y) & 0xFFFFFF;
            if (c == cleared) {
                c = clBlack;
            }
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    };
}

// A monochrome mask: 1 (white) where the picture has its transparent colour,
// so that an AND keeps the background there and clears it elsewhere.
TRowWriter MaskRows(const TBitmap& picture, TColor transparent) {
    return [&picture, transparent](int32_t y, uint8_t* row) {
        const int32_t w = picture.Width();
        std::memset(row, 0, static_cast<size_t>((w + 7) / 8));
        for (int32_t x = 0; x < w; ++x) {
            if ((picture.Pixel(x, y) & 0xFFFFFF) == transparent) {
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    };
}

} // namespace

void WriteEmf(const TBitmap& bitmap, TStream& stream) {
    std::vector<TDibDraw> draws;
    if (!bitmap.Empty()) {
        if (bitmap.Transparent()) {
            // The platform's transparent draw: AND the mask, then OR in the
            // picture with its transparent pixels black.
            const TColor transparent = bitmap.TransparentColor() & 0xFFFFFF;
            draws.push_back({1, {0x000000, 0xFFFFFF}, gdi::SRCAND, MaskRows(bitmap, transparent)});
            draws.push_back({24, {}, gdi::SRCPAINT, ColourRows(bitmap, transparent)});
        } else {
            draws.push_back({24, {}, gdi::SRCCOPY, ColourRows(bitmap, clNone)});
        }
    }

    uint64_t total = kHeaderSize + kEofSize;
    for (const TDibDraw& draw : draws) {
        total += DibRecordSize(bitmap, draw);
    }
    if (total > std::numeric_limits<uint32_t>::max()) {
        throw EInvalidGraphic("The picture is too large for an enhanced metafile");
    }

    WriteHeader(stream, bitmap, static_cast<uint32_t>(total),
                static_cast<uint32_t>(draws.size() + 2));
    for (const TDibDraw& draw : draws) {
        WriteStretchDibits(stream, bitmap, draw);
    }
    stream.WriteU32LE(gdi::EMR_EOF);
    stream.WriteU32LE(kEofSize);
    stream.WriteU32LE(0); // no palette entries
    stream.WriteU32LE(kEofSize - 4);
    stream.WriteU32LE(kEofSize); // nSizeLast: this record's size
}

} // namespace quillora
