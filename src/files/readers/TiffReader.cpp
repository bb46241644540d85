// TIFF reader over libtiff: the first page. 8- and 16-bit grey and RGB(A)
// samples, the usual kinds, are read strip by strip or tile by tile straight
// into the picture, a large one in bands on several threads; every other
// kind (bilevel, palette, CMYK without a profile, YCbCr, CIE Lab, ...) goes
// through libtiff's RGBA interface, which needs a second copy of the
// picture. Both give the same pixels. 8-bit CMYK with a CMYK profile is read
// as stored and converted through the profile.
#include "files/readers/TiffReader.h"

#include "files/colour/SrgbTransforms.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "files/readers/UprightTurn.h"
#include "platform/Errors.h"
#include "platform/LibraryHandle.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"
#include "platform/ThreadBudget.h"
#include "resample/Parallel.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace quillora {

namespace {

struct TiffSource {
    ByteSpan Data;
    uint64_t Position = 0;
    // The first error libtiff reported, for the exception's text.
    char Message[256] = {};
};

tmsize_t ReadTiffData(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    if (size <= 0 || source->Position >= source->Data.size()) {
        return 0;
    }
    const auto count =
        std::min(static_cast<uint64_t>(size), source->Data.size() - source->Position);
    std::memcpy(buffer, source->Data.data() + source->Position, count);
    source->Position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteTiffData(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t SeekTiffData(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    const uint64_t base = whence == SEEK_CUR   ? source->Position
                          : whence == SEEK_END ? source->Data.size()
                                               : 0;
    // Relative offsets may be negative, passed as their unsigned wrap; a
    // position past the end just reads nothing.
    source->Position = base + offset;
    return source->Position;
}

int CloseTiffData(thandle_t) {
    return 0;
}
toff_t TiffDataSize(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->Data.size();
}
int MapTiffData(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapTiffData(thandle_t, void*, toff_t) {}

int OnTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* source = static_cast<TiffSource*>(user);
    if (source->Message[0] == '\0') {
        char text[200];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(source->Message, sizeof source->Message, "%s%s%s",
                      module != nullptr ? module : "", module != nullptr ? ": " : "", text);
    }
    return 1; // handled: nothing reaches libtiff's global handlers
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

[[noreturn]] void RaiseTiffError(const std::string& reason) {
    throw EInvalidGraphic("Cannot load TIFF image: " + (reason.empty() ? "invalid file" : reason));
}

// A libtiff reader over the file's bytes, with its own position and its own
// first error, so that several can read one file at once.
class TTiffReader {
  public:
    explicit TTiffReader(ByteSpan data) : FSource{data}, FOptions(TIFFOpenOptionsAlloc()) {
        if (!FOptions) {
            throw EOutOfMemory(SOutOfMemory);
        }
        TIFFOpenOptionsSetErrorHandlerExtR(FOptions.get(), OnTiffError, &FSource);
        TIFFOpenOptionsSetWarningHandlerExtR(FOptions.get(), OnTiffWarning, &FSource);
        TIFFOpenOptionsSetMaxSingleMemAlloc(FOptions.get(),
                                            static_cast<tmsize_t>(PictureMemoryBudget()));
        // "m": read through the procedures, never through a mapping of the data.
        FTiff.reset(TIFFClientOpenExt("TIFF", "rm", &FSource, ReadTiffData, WriteTiffData,
                                      SeekTiffData, CloseTiffData, TiffDataSize, MapTiffData,
                                      UnmapTiffData, FOptions.get()));
        if (!FTiff) {
            RaiseTiffError(FSource.Message);
        }
    }
    TTiffReader(const TTiffReader&) = delete;
    TTiffReader& operator=(const TTiffReader&) = delete;

    TIFF* Handle() const { return FTiff.get(); }
    // The first error libtiff reported, or "".
    const char* Errors() const { return FSource.Message; }

  private:
    TiffSource FSource; // libtiff holds its address
    TLibraryHandle<TIFFOpenOptions, TIFFOpenOptionsFree> FOptions;
    TLibraryHandle<TIFF, TIFFClose> FTiff;
};

// A blank A4 page scanned at 600 dpi has rows of 4960 pixels.
constexpr uint64_t kMaxFaxPixelsPerBit = 8192;

// The most pixels the file's bytes can describe, by the largest expansion of
// its compression.
uint64_t MaxTiffPixels(TIFF* tif, uint64_t bytes, uint32_t width) {
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    const uint64_t bitsPerPixel = std::max<uint64_t>(uint64_t{bitsPerSample} * samplesPerPixel, 1);
    const uint64_t bits = (bytes + 64) * 8;
    switch (compression) {
    case COMPRESSION_NONE:
        return bits / bitsPerPixel;
    case COMPRESSION_PACKBITS: // two bytes give at most 128
        return bits * 64 / bitsPerPixel;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return bits * 1032 / bitsPerPixel;
    case COMPRESSION_LZW: // a code of at least 9 bits stands for at most 4096 bytes
        return bits * 4096 / 9 * 8 / bitsPerPixel;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: // a Huffman-coded 8x8 block takes at least a bit
        return bits * 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        // A row repeating the one above takes one bit whatever its width, so
        // only the rows are bounded; wider rows than a large-format scan at
        // one bit each would let a few bytes claim gigapixels.
        return bits * std::min<uint64_t>(width, kMaxFaxPixelsPerBit);
    default: // as generous as LZW
        return bits * 4096 * 8 / bitsPerPixel;
    }
}

// Reads the picture into raster (width x height, top row first) as the
// pixels are stored, and returns the orientation that turns it upright.
// libtiff's own handling of the Orientation tag would mirror the pixels but
// never transpose them, so it is switched off and the whole turn is done in
// one step afterwards.
TOrientation ReadStoredRaster(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster,
                              const char* errors) {
    TIFFRGBAImage reader{};
    char reason[1024] = {};
    if (TIFFRGBAImageBegin(&reader, tif, 1, reason) != 1) {
        RaiseTiffError(reason);
    }
    const TOrientation orientation = OrientationFromTag(reader.orientation);
    reader.orientation = ORIENTATION_TOPLEFT;
    reader.req_orientation = ORIENTATION_TOPLEFT;
    const int read = TIFFRGBAImageGet(&reader, raster, width, height);
    TIFFRGBAImageEnd(&reader);
    if (read != 1) {
        RaiseTiffError(errors);
    }
    return orientation;
}

// How the samples of a kind read straight into the picture lie.
struct TStoredLayout {
    bool Grey = false; // one sample; otherwise red, green, blue and maybe alpha
    bool Cmyk = false; // cyan, magenta, yellow, black (255 full ink), kept as stored
    bool MinIsWhite = false;
    bool Separate = false; // one plane a sample
    uint16_t Samples = 1;
    uint16_t Bits = 8;  // 8 or 16 a sample
    uint16_t Alpha = 0; // EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA or 0
};

// Whether the picture is of a kind read straight into the picture, judged as
// libtiff's RGBA interface judges the extra samples (a fourth sample of
// unspecified kind, or of none declared with RGB, is associated alpha).
bool StoredLayout(TIFF* tif, TStoredLayout& layout) {
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT ||
        compression == COMPRESSION_OJPEG ||
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        return false;
    }
    uint16_t extraCount = 0;
    const uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    uint16_t alpha = 0;
    if (extraCount >= 1 && extraKinds != nullptr) {
        if (extraKinds[0] == EXTRASAMPLE_UNSPECIFIED) {
            alpha = samples > 3 ? EXTRASAMPLE_ASSOCALPHA : 0;
        } else if (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA ||
                   extraKinds[0] == EXTRASAMPLE_UNASSALPHA) {
            alpha = extraKinds[0];
        }
    }
    if (extraCount == 0 && samples == 4 && photometric == PHOTOMETRIC_RGB) {
        alpha = EXTRASAMPLE_ASSOCALPHA;
        extraCount = 1;
    }
    layout.Separate = planar == PLANARCONFIG_SEPARATE;
    layout.Bits = bits;
    layout.Samples = samples;
    layout.Alpha = alpha;
    switch (photometric) {
    case PHOTOMETRIC_RGB:
        return (samples == 3 && extraCount == 0) || (samples == 4 && extraCount == 1);
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        layout.Grey = true;
        layout.MinIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        return samples == 1;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
        layout.Cmyk = inks == INKSET_CMYK;
        // 16-bit CMYK keeps the RGBA interface: its profile transform is 8-bit.
        return layout.Cmyk && samples == 4 && extraCount == 0 && bits == 8;
    }
    default:
        return false;
    }
}

// Bytes a pixel takes where the stored samples are put.
size_t TargetPixelBytes(const TStoredLayout& layout) {
    return layout.Cmyk ? 4 : 3;
}

// Colour c with alpha a over white, as the RGBA interface gives it: alpha
// that is not associated is first multiplied in, rounded.
uint8_t OverWhite(uint32_t c, uint32_t a, bool associated) {
    const uint32_t premultiplied = associated ? c : (c * a + 127) / 255;
    return static_cast<uint8_t>(std::min(premultiplied + 255 - a, 255u));
}

// Puts count pixels of stored samples into picture pixels (blue, green, red).
// For a plane of separate samples only its channel is written; the alpha
// plane, read last, composes the colours already there over white.
void PutStoredPixels(const TStoredLayout& layout, uint16_t plane, const uint8_t* in, uint8_t* out,
                     uint32_t count) {
    if (layout.Cmyk) {
        if (layout.Separate) {
            for (uint32_t x = 0; x < count; ++x) {
                out[4 * static_cast<size_t>(x) + plane] = in[x];
            }
        } else {
            std::memcpy(out, in, 4 * static_cast<size_t>(count));
        }
        return;
    }
    if (layout.Grey) {
        for (uint32_t x = 0; x < count; ++x, out += 3) {
            const uint8_t v = layout.MinIsWhite ? static_cast<uint8_t>(255 - in[x]) : in[x];
            out[0] = out[1] = out[2] = v;
        }
        return;
    }
    const bool associated = layout.Alpha == EXTRASAMPLE_ASSOCALPHA;
    if (layout.Separate) {
        if (plane < 3) {
            for (uint32_t x = 0; x < count; ++x) {
                out[3 * static_cast<size_t>(x) + 2 - plane] = in[x];
            }
        } else {
            for (uint32_t x = 0; x < count; ++x, out += 3) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = OverWhite(out[c], in[x], associated);
                }
            }
        }
        return;
    }
    const size_t step = layout.Samples;
    for (uint32_t x = 0; x < count; ++x, in += step, out += 3) {
        if (layout.Alpha != 0) {
            out[0] = OverWhite(in[2], in[3], associated);
            out[1] = OverWhite(in[1], in[3], associated);
            out[2] = OverWhite(in[0], in[3], associated);
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

// The planes holding what the picture shows: one when contiguous, else
// red, green, blue and the alpha plane when there is alpha.
uint16_t PlanesToRead(const TStoredLayout& layout) {
    if (!layout.Separate || layout.Grey) {
        return 1;
    }
    return layout.Alpha != 0 || layout.Cmyk ? 4 : 3;
}

std::unique_ptr<uint8_t[]> ChunkBuffer(tmsize_t size) {
    if (size <= 0) {
        RaiseTiffError("the image has no data");
    }
    try {
        return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

// Where each stored row goes (top row first as stored), TargetPixelBytes a
// pixel; taken before the bands start so that no thread touches the picture
// object itself.
using TRowTargets = std::span<uint8_t* const>;

// The rows one unit of storage holds: a strip, or a row of tiles.
uint32_t RowsPerUnit(TIFF* tif, uint32_t height) {
    uint32_t rows = height;
    if (TIFFIsTiled(tif) != 0) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    return std::clamp(rows, 1u, std::max(height, 1u));
}

// Makes count 16-bit samples (native order, as libtiff hands them over) 8-bit
// in place, as the RGBA interface does: grey keeps the high byte, colours
// round to the nearest of 255 levels.
void NarrowSamples(const TStoredLayout& layout, uint8_t* samples, size_t count) {
    auto narrow = [samples, count](auto level) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t value = 0;
            std::memcpy(&value, samples + 2 * i, 2); // read before samples[i] is written
            samples[i] = static_cast<uint8_t>(level(value));
        }
    };
    if (layout.Grey) {
        narrow([](uint32_t value) { return value >> 8; });
    } else {
        narrow([](uint32_t value) { return (value + 128) / 257; });
    }
}

// Reads the units [firstUnit, endUnit) of every plane into their rows.
void ReadStoredUnits(TIFF* tif, const TStoredLayout& layout, uint32_t width, uint32_t height,
                     uint32_t firstUnit, uint32_t endUnit, TRowTargets rows, const char* errors) {
    const size_t pixelSamples = layout.Separate ? 1 : layout.Samples;
    const size_t pixelBytes = pixelSamples * layout.Bits / 8;
    const uint32_t unitRows = RowsPerUnit(tif, height);
    const uint32_t firstRow = firstUnit * unitRows;
    const uint32_t endRow =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{endUnit} * unitRows, height));
    if (TIFFIsTiled(tif) != 0) {
        uint32_t tileWidth = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        const tmsize_t rowSize = TIFFTileRowSize(tif);
        if (tileWidth == 0 || rowSize < static_cast<tmsize_t>(tileWidth * pixelBytes)) {
            RaiseTiffError("invalid tile size");
        }
        const auto tile = ChunkBuffer(TIFFTileSize(tif));
        for (uint16_t plane = 0; plane < PlanesToRead(layout); ++plane) {
            for (uint32_t top = firstRow; top < endRow; top += unitRows) {
                for (uint32_t left = 0; left < width; left += tileWidth) {
                    if (TIFFReadTile(tif, tile.get(), left, top, 0, plane) < 0) {
                        RaiseTiffError(errors);
                    }
                    const uint32_t count = std::min(unitRows, height - top);
                    const uint32_t columns = std::min(tileWidth, width - left);
                    for (uint32_t r = 0; r < count; ++r) {
                        uint8_t* stored = tile.get() + r * static_cast<size_t>(rowSize);
                        if (layout.Bits == 16) {
                            NarrowSamples(layout, stored, columns * pixelSamples);
                        }
                        PutStoredPixels(layout, plane, stored,
                                        rows[top + r] + TargetPixelBytes(layout) * size_t{left},
                                        columns);
                    }
                }
            }
        }
        return;
    }
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize < static_cast<tmsize_t>(width * pixelBytes)) {
        RaiseTiffError("invalid row size");
    }
    const auto line = ChunkBuffer(lineSize);
    for (uint16_t plane = 0; plane < PlanesToRead(layout); ++plane) {
        for (uint32_t y = firstRow; y < endRow; ++y) {
            if (TIFFReadScanline(tif, line.get(), y, plane) != 1) {
                RaiseTiffError(errors);
            }
            if (layout.Bits == 16) {
                NarrowSamples(layout, line.get(), width * pixelSamples);
            }
            PutStoredPixels(layout, plane, line.get(), rows[y], width);
        }
    }
}

// Below this many pixels a second reader costs more than it saves.
constexpr uint64_t kPixelsWorthBands = 256 * 1024;

// Reads the stored rows. A large picture of several strips or rows of tiles
// is read in bands of whole units on the threads the budget can spare, each
// band through a reader of its own over the same bytes (a libtiff handle is
// not shared between threads; its units decode independently). The pixels
// are the same whichever thread reads a band.
void ReadStoredPixels(ByteSpan data, TIFF* tif, const TStoredLayout& layout, uint32_t width,
                      uint32_t height, TRowTargets rows, const char* errors) {
    if (TIFFIsTiled(tif) != 0) {
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
        if (tileWidth == 0 || tileHeight == 0) {
            RaiseTiffError("invalid tile size");
        }
    }
    const uint32_t unitRows = RowsPerUnit(tif, height);
    const auto units = static_cast<int32_t>((uint64_t{height} + unitRows - 1) / unitRows);
    const int bands = uint64_t{width} * height >= kPixelsWorthBands ? ThreadBudget() : 1;
    ParallelFor(units, bands, [&](int32_t first, int32_t end) {
        if (first == 0) { // the band at the top takes the reader already open
            ReadStoredUnits(tif, layout, width, height, 0, static_cast<uint32_t>(end), rows,
                            errors);
            return;
        }
        TTiffReader band(data);
        ReadStoredUnits(band.Handle(), layout, width, height, static_cast<uint32_t>(first),
                        static_cast<uint32_t>(end), rows, band.Errors());
    });
}

// The RGBA interface's picture: four bytes a pixel besides the picture.
void ReadThroughRgba(TIFF* tif, uint32_t width, uint32_t height, TBitmap& picture,
                     const char* errors, TOrientation& orientation) {
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels * 4 > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " TIFF image");
    }
    char reason[1024] = {};
    if (TIFFRGBAImageOK(tif, reason) != 1) {
        RaiseTiffError(reason);
    }
    std::unique_ptr<uint32_t[]> raster;
    try {
        raster = std::make_unique_for_overwrite<uint32_t[]>(pixels);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    orientation = ReadStoredRaster(tif, width, height, raster.get(), errors);
    PrepareRgbImageForOverwrite(picture, static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* in = raster.get() + static_cast<size_t>(y) * width;
        uint8_t* out = picture.ScanLine(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x) {
            // Premultiplied colour over white: c + 255 - a.
            const uint32_t clear = 255 - TIFFGetA(in[x]);
            auto over = [clear](uint32_t c) {
                return static_cast<uint8_t>(std::min(c + clear, 255u));
            };
            PutRgb(out, static_cast<int32_t>(x), over(TIFFGetR(in[x])), over(TIFFGetG(in[x])),
                   over(TIFFGetB(in[x])));
        }
    }
}

// CMYK samples as stored, then through the profile's transform into picture.
void ReadCmykThroughProfile(ByteSpan data, TIFF* tif, const TStoredLayout& layout, uint32_t width,
                            uint32_t height, const TSrgbTransform& transform, TBitmap& picture,
                            const char* errors) {
    const uint64_t samples = uint64_t{width} * height * 4;
    if (samples > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " TIFF image");
    }
    std::unique_ptr<uint8_t[]> cmyk;
    try {
        cmyk = std::make_unique_for_overwrite<uint8_t[]>(samples);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    const size_t rowBytes = size_t{width} * 4;
    std::vector<uint8_t*> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = cmyk.get() + y * rowBytes;
    }
    ReadStoredPixels(data, tif, layout, width, height, rows, errors);
    for (uint32_t y = 0; y < height; ++y) {
        transform.Convert(cmyk.get() + y * rowBytes, picture.ScanLine(static_cast<int32_t>(y)),
                          width);
    }
}

} // namespace

void DecodeTiff(ByteSpan data, TBitmap& image, std::vector<uint8_t>* profile) {
    const TTiffReader reader(data);
    TIFF* tif = reader.Handle();
    uint32_t width = 0;
    uint32_t height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1) {
        RaiseTiffError("the image has no size");
    }
    CheckPictureSize(width, height, MaxTiffPixels(tif, data.size(), width), "TIFF");
    uint32_t profileSize = 0;
    const uint8_t* profileBytes = nullptr;
    ByteSpan embedded;
    if (profile != nullptr &&
        TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profileBytes) == 1 &&
        profileBytes != nullptr) {
        embedded = ByteSpan(profileBytes, profileSize);
    }
    TBitmap decoded;
    TOrientation orientation = TOrientation::Upright;
    TStoredLayout layout;
    const bool stored = StoredLayout(tif, layout);
    // CMYK without a usable profile keeps libtiff's plain conversion.
    const std::shared_ptr<const TSrgbTransform> cmyk =
        stored && layout.Cmyk ? SrgbTransformFor(embedded, TColourInput::Cmyk) : nullptr;
    if (stored && (!layout.Cmyk || cmyk)) {
        uint16_t tag = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &tag);
        orientation = OrientationFromTag(tag);
        PrepareRgbImageForOverwrite(decoded, static_cast<int32_t>(width),
                                    static_cast<int32_t>(height));
        if (cmyk) {
            ReadCmykThroughProfile(data, tif, layout, width, height, *cmyk, decoded,
                                   reader.Errors());
            embedded = {}; // applied: the pixels are in sRGB now
        } else {
            std::vector<uint8_t*> rows(height);
            for (uint32_t y = 0; y < height; ++y) {
                rows[y] = decoded.ScanLine(static_cast<int32_t>(y));
            }
            ReadStoredPixels(data, tif, layout, width, height, rows, reader.Errors());
        }
    } else {
        ReadThroughRgba(tif, width, height, decoded, reader.Errors(), orientation);
    }
    TurnUpright(decoded, orientation);
    image.Assign(&decoded);
    if (profile != nullptr) {
        profile->assign(embedded.begin(), embedded.end());
    }
}

namespace {

class TTIFFGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TTIFFGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override {
        std::vector<uint8_t> profile;
        DecodeTiff(data, MutableImage(), &profile);
        SetIccProfile(profile);
    }
};

} // namespace

const TGraphicClass TTIFFGraphicClassRef = GraphicClassOf<TTIFFGraphic>("TTIFFGraphic");

} // namespace quillora
