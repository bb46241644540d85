#include "files/GifWriter.h"

#include "files/GifLzw.h"
#include "files/GifOctree.h"
#include "files/GifPalette.h"
#include "platform/AsRgb24.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillora {

namespace {

// The 16-bit size fields of the screen and image descriptors.
constexpr int32_t MaxGifSide = 65535;
constexpr size_t MaxColorTableSize = 256;

// The file's one image.
struct TGifImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<TPaletteEntry> ColorTable;
    // Set when the table has been sorted by usage; any later addition or
    // removal of an entry clears it.
    bool Optimized = false;
    std::vector<uint8_t> Pixels; // top row first
    // Present when a graphic control extension marks a transparent entry.
    std::optional<uint8_t> TransparentIndex;
};

// The smallest b >= 1 with 2^b >= count; 0 for an empty table.
int BitDepth(size_t count) {
    if (count == 0) {
        return 0;
    }
    int bits = 1;
    while ((size_t{1} << bits) < count) {
        ++bits;
    }
    return bits;
}

bool IsIndexed(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

uint8_t IndexAt(const uint8_t* row, int32_t x, TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
    case pf4bit:
        return static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    default:
        return row[x];
    }
}

std::vector<uint8_t> AllocatePixels(int32_t width, int32_t height) {
    try {
        return std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    }
}

// An indexed picture keeps its own colour table and indices.
void TakeIndexedPixels(const TBitmap& bitmap, TGifImage& image) {
    const auto table = bitmap.ColorTable();
    image.ColorTable.assign(table.begin(),
                            table.begin() + std::min(table.size(), MaxColorTableSize));
    image.Pixels = AllocatePixels(image.Width, image.Height);
    uint8_t* target = image.Pixels.data();
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint8_t index = IndexAt(row, x, bitmap.PixelFormat());
            if (index >= image.ColorTable.size()) {
                throw EInvalidGraphic("Color not in color table");
            }
            *target++ = index;
        }
    }
}

// A 24-bit picture is reduced to the working palette: the octree picks the
// colours, then each pixel independently takes its nearest entry.
void ReduceColors(const TBitmap& bitmap, TGifImage& image) {
    TColorQuantizer quantizer;
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < image.Width; ++x, row += 3) {
            quantizer.AddColor(row[2], row[1], row[0]);
        }
    }
    const TWorkingPalette palette = BuildWorkingPalette(quantizer.Colors());
    image.ColorTable.assign(palette.begin(), palette.end());
    image.Pixels = AllocatePixels(image.Width, image.Height);
    TNearestColorSearch search(palette);
    uint8_t* target = image.Pixels.data();
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < image.Width; ++x, row += 3) {
            *target++ = search.Find(row[2], row[1], row[0]);
        }
    }
}

// Classic quicksort (middle element as pivot) by decreasing count. Entries of
// equal count may trade places, as with the sort this format's writers have
// always used.
void SortByDecreasingCount(std::vector<size_t>& order, const std::vector<uint64_t>& counts,
                           ptrdiff_t low, ptrdiff_t high) {
    while (low < high) {
        ptrdiff_t i = low;
        ptrdiff_t j = high;
        const uint64_t pivot = counts[order[static_cast<size_t>((low + high) / 2)]];
        do {
            while (counts[order[static_cast<size_t>(i)]] > pivot) {
                ++i;
            }
            while (counts[order[static_cast<size_t>(j)]] < pivot) {
                --j;
            }
            if (i <= j) {
                std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) {
            SortByDecreasingCount(order, counts, low, j);
        }
        low = i;
    }
}

// Sorts the colour table by how many pixels use each entry. When the order
// changes, the pixels are renumbered and the unused entries dropped.
void OptimizeColorTable(TGifImage& image) {
    const size_t count = image.ColorTable.size();
    if (count <= 1) {
        return;
    }
    image.Optimized = true;
    std::vector<uint64_t> usage(count, 0);
    for (const uint8_t pixel : image.Pixels) {
        ++usage[pixel];
    }
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    SortByDecreasingCount(order, usage, 0, static_cast<ptrdiff_t>(count) - 1);
    bool unchanged = true;
    for (size_t i = 0; i < count; ++i) {
        unchanged = unchanged && order[i] == i;
    }
    if (unchanged) {
        return;
    }
    std::vector<uint8_t> newIndex(count);
    std::vector<TPaletteEntry> table;
    for (size_t i = 0; i < count && usage[order[i]] > 0; ++i) {
        newIndex[order[i]] = static_cast<uint8_t>(i);
        table.push_back(image.ColorTable[order[i]]);
    }
    for (uint8_t& pixel : image.Pixels) {
        pixel = newIndex[pixel];
    }
    image.ColorTable = std::move(table);
}

// Gives every pixel of the transparent colour the index; returns how many.
size_t MarkTransparentPixels(const TBitmap& source, TColor key, uint8_t index, TGifImage& image) {
    const TPixelFormat format = source.PixelFormat();
    const auto table = source.ColorTable();
    auto isKey = [key](uint8_t red, uint8_t green, uint8_t blue) {
        return RGBColor(red, green, blue) == key;
    };
    size_t marked = 0;
    uint8_t* target = image.Pixels.data();
    for (int32_t y = 0; y < image.Height; ++y) {
        const uint8_t* row = source.ScanLine(y);
        for (int32_t x = 0; x < image.Width; ++x, ++target) {
            bool masked;
            if (IsIndexed(format)) {
                const TPaletteEntry& entry = table[IndexAt(row, x, format)];
                masked = isKey(entry.Red, entry.Green, entry.Blue);
            } else {
                masked = isKey(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
            if (masked) {
                *target = index;
                ++marked;
            }
        }
    }
    return marked;
}

// Makes room for a transparent entry by sorting the table by usage, then
// appends black as that entry; it stays only when some pixel needs it.
void AddTransparentColor(const TBitmap& source, TGifImage& image) {
    const TColor key = source.TransparentColor() & 0xFFFFFF;
    OptimizeColorTable(image);
    const size_t count = image.ColorTable.size();
    if (count == 0 || count >= MaxColorTableSize) {
        return;
    }
    const auto index = static_cast<uint8_t>(count);
    image.ColorTable.push_back({0, 0, 0, 0});
    image.Optimized = false;
    if (MarkTransparentPixels(source, key, index, image) > 0) {
        image.TransparentIndex = index;
    } else {
        image.ColorTable.pop_back();
    }
}

void PutU16(std::vector<uint8_t>& bytes, int32_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void WriteGifFile(const TGifImage& image, TStream& stream) {
    const bool hasImage = !image.Pixels.empty();
    const int bits = BitDepth(image.ColorTable.size());
    // With no colour table at all the screen still declares 8-bit colour.
    const int screenBits = bits == 0 ? 8 : bits;
    std::vector<uint8_t> head;
    const char* version = image.TransparentIndex || image.Optimized ? "GIF89a" : "GIF87a";
    head.insert(head.end(), version, version + 6);
    PutU16(head, image.Width);
    PutU16(head, image.Height);
    head.push_back(static_cast<uint8_t>(((screenBits - 1) << 4) | (screenBits - 1)));
    head.push_back(0); // background colour index
    head.push_back(0); // pixel aspect ratio
    if (hasImage) {
        if (image.TransparentIndex) {
            head.insert(head.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00});
            head.push_back(*image.TransparentIndex);
            head.push_back(0);
        }
        head.push_back(0x2C);
        PutU16(head, 0);
        PutU16(head, 0);
        PutU16(head, image.Width);
        PutU16(head, image.Height);
        head.push_back(static_cast<uint8_t>(0x80 | (image.Optimized ? 0x20 : 0) | (bits - 1)));
        for (const TPaletteEntry& entry : image.ColorTable) {
            head.insert(head.end(), {entry.Red, entry.Green, entry.Blue});
        }
        head.resize(head.size() + 3 * ((size_t{1} << bits) - image.ColorTable.size()), 0);
    }
    stream.Write(head.data(), head.size());
    if (hasImage) {
        WriteGifImageData(image.Pixels, std::max(bits, 2), stream);
    }
    stream.WriteU8(0x3B);
}

} // namespace

void WriteGif(const TBitmap& bitmap, TStream& stream) {
    if (bitmap.Width() > MaxGifSide || bitmap.Height() > MaxGifSide) {
        throw EInvalidGraphic("A GIF picture can be at most 65535 x 65535 pixels; this one is " +
                              std::to_string(bitmap.Width()) + " x " +
                              std::to_string(bitmap.Height()));
    }
    TGifImage image;
    if (!bitmap.Empty()) {
        image.Width = bitmap.Width();
        image.Height = bitmap.Height();
        const TBitmap* source = &bitmap;
        TBitmap converted;
        if (IsIndexed(bitmap.PixelFormat())) {
            TakeIndexedPixels(bitmap, image);
        } else {
            source = &AsRgb24(bitmap, converted);
            ReduceColors(*source, image);
        }
        if (bitmap.Transparent()) {
            AddTransparentColor(*source, image);
        }
    }
    WriteGifFile(image, stream);
}

} // namespace quillora
