/*
 * Implements TBitmap's pixel storage as a shared Image record that copies share until one of them
 * writes, together with the packing rules for each pixel format. Rows are padded to four bytes;
 * pictures under 4 MB use malloc and larger ones get a huge-page-aligned anonymous mapping, and
 * the matching deleter frees each kind. Resizing and format changes build a fresh Image and swap
 * it in, leaving bitmaps that still share the old one untouched, while in-place writers such as
 * ScanLine, SetColorTable and SetPalette call MakeUnique first. ReadPixel and WritePixel translate
 * between TColor and stored bytes and underlie filling, conversion and sub-byte resizing.
 */
#include "platform/Bitmap.h"

#include "platform/AsRgb24.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/PixelAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace quillora {

// The class record holds the type's name, TGraphic's record and CreateInstance as the way to make
// an empty TBitmap.
const TGraphicClass TBitmapClassRef{"TBitmap", &TGraphicClassRef, &TBitmap::CreateInstance};

// pf15bit is stored in 16 bits like pf16bit; pfDevice and pf24bit fall through to 24.
int BitsPerPixel(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf32bit:
        return 32;
    case pfDevice:
    case pf24bit:
        break;
    }
    return 24;
}

size_t BytesPerRow(int32_t width, TPixelFormat format) {
    // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, giving 3 words or 12
    // bytes; width 10 at 1 bit gives 4 bytes. A negative width counts as 0.
    const uint64_t bits = static_cast<uint64_t>(std::max(width, 0)) * BitsPerPixel(format);
    return static_cast<size_t>((bits + 31) / 32 * 4);
}

namespace {

// Every entry has its fourth byte 0. The 8-bit table holds 216 cube colours (steps of 51, 0 to
// 255) plus 40 greys from 0 to 255, 256 in all; other formats get an empty table.
TPaletteData DefaultColorTable(TPixelFormat format) {
    TPaletteData table;
    auto add = [&table](uint8_t r, uint8_t g, uint8_t b) { table.push_back({r, g, b, 0}); };
    if (format == pf1bit) {
        add(0, 0, 0);
        add(255, 255, 255);
    } else if (format == pf4bit) {
        const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                    {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto& c : vga) {
            add(c[0], c[1], c[2]);
        }
    } else if (format == pf8bit) {
        // A 6x6x6 colour cube followed by a grey ramp.
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    add(static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                        static_cast<uint8_t>(b * 51));
                }
            }
        }
        for (int i = 0; i < 40; ++i) {
            const auto v = static_cast<uint8_t>(i * 255 / 39);
            add(v, v, v);
        }
    }
    return table;
}

bool IsIndexed(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

// From this size on a picture gets a mapping of its own, aligned so that the
// kernel can back it with huge pages: a 72 MB picture then costs a few dozen
// page faults instead of eighteen thousand.
constexpr size_t kMappedPictureBytes = size_t{4} << 20;
constexpr size_t kHugePageBytes = size_t{2} << 20;

TPixelStorage MapPictureMemory(size_t bytes) {
    // The length is rounded up to whole 2 MB pages, and one more page is mapped so that an aligned
    // start lies inside the mapping.
    const size_t length = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* mapped = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        RaiseOutOfMemory();
    }
    // Keep the aligned part of the mapping, give back the rest.
    auto* first = static_cast<uint8_t*>(mapped);
    // Example: a mapping starting 0.5 MB past a 2 MB boundary gives head 1.5 MB; that head and the
    // 0.5 MB after the aligned length are unmapped, leaving exactly length bytes.
    const size_t head =
        (kHugePageBytes - reinterpret_cast<uintptr_t>(first) % kHugePageBytes) % kHugePageBytes;
    if (head > 0) {
        ::munmap(first, head);
    }
    ::munmap(first + head + length, kHugePageBytes - head);
    uint8_t* bits = first + head;
    // Only advice: where the kernel has no huge pages the mapping works as it is.
    ::madvise(bits, length, MADV_HUGEPAGE);
    // The deleter records the mapped length, so release unmaps exactly the kept part.
    return TPixelStorage(bits, TPixelStorageRelease{length});
}

// Storage for a picture; its bytes are not set.
TPixelStorage AllocateBits(int32_t width, int32_t height, TPixelFormat format, size_t& rowSize) {
    // rowSize is set even for an empty picture; a zero width or height gets no storage at all.
    rowSize = BytesPerRow(width, format);
    if (width == 0 || height == 0) {
        return nullptr;
    }
    const uint64_t total = static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(height);
    // The budget check comes before either allocation path, so an oversize picture raises without
    // touching memory.
    if (total > PictureMemoryBudget()) {
        RaiseOutOfMemory();
    }
    if (total >= kMappedPictureBytes) {
        return MapPictureMemory(static_cast<size_t>(total));
    }
    auto* bits = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
    if (bits == nullptr) {
        RaiseOutOfMemory();
    }
    return TPixelStorage(bits, TPixelStorageRelease{});
}

// Whether filling a picture of this format with the colour sets whole bytes
// (and so the row padding too) to 0xFF.
bool FillsBytesWhite(TPixelFormat format, TColor color) {
    // Only in these formats does white fill whole bytes; in 15-bit the unused top bit is set too,
    // which ReadPixel ignores.
    return (color & 0xFFFFFF) == 0xFFFFFF &&
           (format == pf24bit || format == pf15bit || format == pf16bit);
}

void FillImage(TBitmap::Image& image, TColor color) {
    if (!image.Bits) {
        return;
    }
    if (FillsBytesWhite(image.Format, color)) {
        // The white case fills padding as well, matching what SetSizeForOverwrite puts into
        // padding for white.
        std::memset(image.Bits.get(), 0xFF, image.RowSize * static_cast<size_t>(image.Height));
        return;
    }
    uint8_t* first = image.Row(0);
    // The first row's padding is zeroed, that row is built pixel by pixel, indexed formats going
    // through NearestIndex, and then it is copied to every other row.
    std::memset(first, 0, image.RowSize);
    for (int32_t x = 0; x < image.Width; ++x) {
        WritePixel(image, first, x, color);
    }
    for (int32_t y = 1; y < image.Height; ++y) {
        std::memcpy(image.Row(y), first, image.RowSize);
    }
}

} // namespace

void TPixelStorageRelease::operator()(uint8_t* bits) const {
    // MappedBytes is nonzero only for storage from MapPictureMemory; everything else came from
    // malloc.
    if (MappedBytes > 0) {
        ::munmap(bits, MappedBytes);
    } else {
        std::free(bits);
    }
}

// Squared RGB distance; on a tie the lower index stays, and an empty table gives 0.
int NearestIndex(const TPaletteData& table, TColor color) {
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    const int r = GetRValue(color);
    const int g = GetGValue(color);
    const int b = GetBValue(color);
    for (size_t i = 0; i < table.size(); ++i) {
        const int dr = table[i].Red - r;
        const int dg = table[i].Green - g;
        const int db = table[i].Blue - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

TColor ReadPixel(const TBitmap::Image& image, const uint8_t* row, int32_t x) {
    auto fromTable = [&image](unsigned index) -> TColor {
        // An index past the table's end reads as black instead of reaching outside it.
        if (index >= image.ColorTable.size()) {
            return clBlack;
        }
        const TPaletteEntry& e = image.ColorTable[index];
        return RGBColor(e.Red, e.Green, e.Blue);
    };
    // Five bits are widened by repeating their top bits: 31 becomes 255 and 16 becomes 132.
    auto expand5 = [](unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    switch (image.Format) {
    case pf1bit:
        // 1-bit pixels are taken from the high bit down, and 4-bit pixels high nibble first.
        return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case pf4bit:
        return fromTable((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    case pf8bit:
        return fromTable(row[x]);
    case pf15bit: {
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        return RGBColor(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
    }
    case pf16bit: {
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        const unsigned g = (v >> 5) & 63;
        return RGBColor(expand5((v >> 11) & 31), static_cast<uint8_t>((g << 2) | (g >> 4)),
                        expand5(v & 31));
    }
    case pf32bit:
        // Stored byte order is blue, green, red; the fourth byte of 32-bit pixels is not read.
        return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    case pfDevice:
    case pf24bit:
        break;
    }
    return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

void WritePixel(const TBitmap::Image& image, uint8_t* row, int32_t x, TColor color) {
    const uint8_t r = GetRValue(color);
    const uint8_t g = GetGValue(color);
    const uint8_t b = GetBValue(color);
    switch (image.Format) {
    case pf1bit: {
        const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
        // The bit is set for any colour whose nearest entry is not index 0.
        if (NearestIndex(image.ColorTable, color) != 0) {
            row[x >> 3] |= bit;
        } else {
            row[x >> 3] &= static_cast<uint8_t>(~bit);
        }
        return;
    }
    case pf4bit: {
        const auto index = static_cast<uint8_t>(NearestIndex(image.ColorTable, color));
        uint8_t& byte = row[x >> 1];
        // Only this pixel's nibble changes; its neighbour in the same byte is kept.
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | index)
                       : static_cast<uint8_t>((byte & 0x0F) | (index << 4));
        return;
    }
    case pf8bit:
        row[x] = static_cast<uint8_t>(NearestIndex(image.ColorTable, color));
        return;
    case pf15bit: {
        // The low three bits of each channel are dropped: red 200 is stored as 25.
        const unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case pf16bit: {
        const unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case pf32bit:
        row[4 * x] = b;
        row[4 * x + 1] = g;
        row[4 * x + 2] = r;
        // The fourth byte is always written as 0.
        row[4 * x + 3] = 0;
        return;
    case pfDevice:
    case pf24bit:
        break;
    }
    row[3 * x] = b;
    row[3 * x + 1] = g;
    row[3 * x + 2] = r;
}

// A new bitmap starts with an empty Image of zero size and no storage.
TBitmap::TBitmap() : FImage(std::make_shared<Image>()) {}

TBitmap::~TBitmap() = default;

std::unique_ptr<TGraphic> TBitmap::CreateInstance() {
    return std::make_unique<TBitmap>();
}

int32_t TBitmap::Width() const {
    return FImage->Width;
}

int32_t TBitmap::Height() const {
    return FImage->Height;
}

TPixelFormat TBitmap::PixelFormat() const {
    return FImage->Format;
}

size_t TBitmap::RowSize() const {
    return FImage->RowSize;
}

TColor TBitmap::NewAreaColor() const {
    // New area takes the canvas brush colour once a canvas exists, white before.
    return FCanvas ? FCanvas->Brush.Color() : clWhite;
}

// Format, colour table and palette carry over, and an indexed format with no table gets the
// default one. The pixel bytes are left unset, and a negative size raises.
std::shared_ptr<TBitmap::Image> TBitmap::NewImage(int32_t width, int32_t height) const {
    if (width < 0 || height < 0) {
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + "x" +
                              std::to_string(height) + " is not valid");
    }
    const Image& old = *FImage;
    auto image = std::make_shared<Image>();
    image->Format = old.Format;
    image->ColorTable = old.ColorTable;
    if (IsIndexed(image->Format) && image->ColorTable.empty()) {
        image->ColorTable = DefaultColorTable(image->Format);
    }
    image->Palette = old.Palette;
    image->Width = width;
    image->Height = height;
    image->Bits = AllocateBits(width, height, image->Format, image->RowSize);
    return image;
}

void TBitmap::Resize(int32_t width, int32_t height) {
    // An unchanged size returns early without replacing the shared Image.
    if (width >= 0 && height >= 0 && width == FImage->Width && height == FImage->Height) {
        return;
    }
    auto image = NewImage(width, height);
    const Image& old = *FImage;
    // New area is filled first, then the overlapping top-left rectangle is copied from the old
    // rows.
    FillImage(*image, NewAreaColor());
    if (image->Bits && old.Bits) {
        const int32_t rows = std::min(height, old.Height);
        const size_t bytes = std::min(image->RowSize, old.RowSize);
        const int32_t keptColumns = std::min(width, old.Width);
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t* target = image->Row(y);
            const uint8_t* source = old.Row(y);
            // Formats of 8 bits and up copy whole bytes: width 10 to 4 at 24 bits copies 12 bytes
            // a row. Sub-byte formats are copied pixel by pixel, because columns do not start on
            // byte boundaries.
            if (BitsPerPixel(image->Format) >= 8) {
                const size_t keptBytes = static_cast<size_t>(keptColumns) *
                                         static_cast<size_t>(BitsPerPixel(image->Format) / 8);
                std::memcpy(target, source, std::min(keptBytes, bytes));
            } else {
                for (int32_t x = 0; x < keptColumns; ++x) {
                    WritePixel(*image, target, x, ReadPixel(old, source, x));
                }
            }
        }
    }
    // Bitmaps still sharing the old Image keep it unchanged.
    FImage = std::move(image);
}

void TBitmap::SetWidth(int32_t width) {
    Resize(width, FImage->Height);
}

void TBitmap::SetHeight(int32_t height) {
    Resize(FImage->Width, height);
}

void TBitmap::SetSize(int32_t width, int32_t height) {
    Resize(width, height);
}

void TBitmap::SetSizeForOverwrite(int32_t width, int32_t height) {
    auto image = NewImage(width, height);
    if (image->Bits) {
        // Only the padding is set, to the same value FillImage would give it; the pixels are left
        // for the caller to overwrite. Width 5 at 24 bits uses 15 of 16 bytes, so one byte a row.
        const size_t used = (static_cast<size_t>(width) * BitsPerPixel(image->Format) + 7) / 8;
        const uint8_t padding = FillsBytesWhite(image->Format, NewAreaColor()) ? 0xFF : 0;
        if (used < image->RowSize) {
            for (int32_t y = 0; y < height; ++y) {
                std::memset(image->Row(y) + used, padding, image->RowSize - used);
            }
        }
    }
    FImage = std::move(image);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // pfDevice is stored as pf24bit, so asking for it on a 24-bit picture changes nothing.
    if (format == pfDevice) {
        format = pf24bit;
    }
    const Image& old = *FImage;
    if (format == old.Format) {
        return;
    }
    auto image = std::make_shared<Image>();
    image->Format = format;
    image->Width = old.Width;
    image->Height = old.Height;
    image->Palette = old.Palette;
    if (IsIndexed(format)) {
        const size_t capacity = size_t{1} << BitsPerPixel(format);
        // The old table is kept when it fits the new capacity, for example at most 256 entries for
        // pf8bit or 2 for pf1bit; otherwise the default table is used.
        image->ColorTable = old.ColorTable.size() > 0 && old.ColorTable.size() <= capacity
                                ? old.ColorTable
                                : DefaultColorTable(format);
    }
    image->Bits = AllocateBits(old.Width, old.Height, format, image->RowSize);
    if (image->Bits) {
        // Zeroing first leaves padding and sub-byte bits defined before pixels are written.
        std::memset(image->Bits.get(), 0, image->RowSize * static_cast<size_t>(old.Height));
        for (int32_t y = 0; y < old.Height; ++y) {
            const uint8_t* source = old.Row(y);
            uint8_t* target = image->Row(y);
            // 32 to 24 bits copies each pixel's first three bytes and drops the fourth, skipping
            // the colour round trip.
            if (format == pf24bit && old.Format == pf32bit) {
                for (int32_t x = 0; x < old.Width; ++x) {
                    std::memcpy(target + 3 * x, source + 4 * x, 3);
                }
                continue;
            }
            for (int32_t x = 0; x < old.Width; ++x) {
                WritePixel(*image, target, x, ReadPixel(old, source, x));
            }
        }
    }
    FImage = std::move(image);
}

void TBitmap::MakeUnique() {
    // Copy-on-write: a sole owner writes in place; a shared Image is copied so that the other
    // owners keep their pixels.
    if (FImage.use_count() <= 1) {
        return;
    }
    const Image& old = *FImage;
    auto image = std::make_shared<Image>();
    image->Format = old.Format;
    image->Width = old.Width;
    image->Height = old.Height;
    image->RowSize = old.RowSize;
    image->ColorTable = old.ColorTable;
    image->Palette = old.Palette;
    if (old.Bits) {
        size_t rowSize = 0;
        // Same width, height and format as the old Image, so rowSize equals old.RowSize and the
        // copy includes the padding.
        image->Bits = AllocateBits(old.Width, old.Height, old.Format, rowSize);
        std::memcpy(image->Bits.get(), old.Bits.get(), rowSize * static_cast<size_t>(old.Height));
    }
    FImage = std::move(image);
}

uint8_t* TBitmap::ScanLine(int32_t row) {
    if (row < 0 || row >= FImage->Height || !FImage->Bits) {
        throw EInvalidGraphicOperation(SScanLine);
    }
    // The writable row is handed out only after the Image is made unique; the const overload below
    // never copies.
    MakeUnique();
    return FImage->Row(row);
}

const uint8_t* TBitmap::ScanLine(int32_t row) const {
    if (row < 0 || row >= FImage->Height || !FImage->Bits) {
        throw EInvalidGraphicOperation(SScanLine);
    }
    return FImage->Row(row);
}

std::span<const TPaletteEntry> TBitmap::ColorTable() const {
    return FImage->ColorTable;
}

void TBitmap::SetColorTable(std::span<const TPaletteEntry> entries) {
    // Unique first, so bitmaps sharing the Image keep their table.
    MakeUnique();
    FImage->ColorTable.assign(entries.begin(), entries.end());
}

HPALETTE TBitmap::Palette() const {
    if (FImage->Palette) {
        return FImage->Palette;
    }
    if (IsIndexed(FImage->Format) && !FImage->ColorTable.empty()) {
        // Without an explicit palette, indexed formats get a new shared copy of their table on
        // each call.
        return std::make_shared<const TPaletteData>(FImage->ColorTable);
    }
    return nullptr;
}

void TBitmap::SetPalette(HPALETTE palette) {
    // Setting the same handle again returns before MakeUnique, so no copy is made.
    if (FImage->Palette == palette) {
        return;
    }
    MakeUnique();
    FImage->Palette = std::move(palette);
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == FTransparentMode) {
        return;
    }
    // tmAuto returns to the derived colour; any other mode fixes the colour currently in effect,
    // which may itself have been derived.
    if (mode == tmAuto) {
        SetTransparentColor(clDefault);
    } else {
        SetTransparentColor(TransparentColor());
    }
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentColor != clDefault) {
        return FTransparentColor;
    }
    // The derived colour is white for 1-bit and empty pictures, otherwise the first pixel of the
    // last row.
    if (FImage->Format == pf1bit || !FImage->Bits) {
        return clWhite;
    }
    return ReadPixel(*FImage, FImage->Row(FImage->Height - 1), 0);
}

void TBitmap::SetTransparentColor(TColor color) {
    FTransparentColor = color;
    FTransparentMode = color == clDefault ? tmAuto : tmFixed;
}

void TBitmap::Assign(const TBitmap* source) {
    if (source == this) {
        return;
    }
    // A null source clears the pixels but leaves this bitmap's transparency settings as they were.
    if (source == nullptr) {
        FImage = std::make_shared<Image>();
        return;
    }
    // The Image is shared, not copied; the first write on either side copies it through
    // MakeUnique.
    FImage = source->FImage;
    SetTransparent(source->Transparent());
    FTransparentColor = source->FTransparentColor;
    FTransparentMode = source->FTransparentMode;
}

void TBitmap::ReleaseImage() {
    // The pixels are dropped and the size becomes 0, while format, colour table and palette are
    // kept.
    auto image = std::make_shared<Image>();
    image->Format = FImage->Format;
    image->ColorTable = FImage->ColorTable;
    image->Palette = FImage->Palette;
    FImage = std::move(image);
}

TCanvas& TBitmap::Canvas() {
    if (!FCanvas) {
        // Made on first use; from then on NewAreaColor follows its brush.
        FCanvas = std::make_unique<TCanvas>(*this);
    }
    return *FCanvas;
}

TColor TBitmap::Pixel(int32_t x, int32_t y) const {
    return ReadPixel(*FImage, ScanLine(y), x);
}

bool TBitmap::SharesStorageWith(const TBitmap& other) const {
    // True after Assign until either bitmap writes or replaces its Image.
    return FImage == other.FImage;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    // The whole picture is drawn into rect, using the bitmap's transparency setting.
    canvas.BlitBitmap(rect, *this, TRect{0, 0, Width(), Height()}, Transparent());
}

const TBitmap& AsRgb24(const TBitmap& picture, TBitmap& copy) {
    if (picture.PixelFormat() == pf24bit) {
        return picture;
    }
    // Assign shares the Image and SetPixelFormat then swaps a new one into copy, so the original
    // picture never changes.
    copy.Assign(&picture);
    copy.SetPixelFormat(pf24bit);
    return copy;
}

} // namespace quillora
