// TIFF reader over libtiff: the first page through its RGBA interface, which
// turns every photometric it knows (bilevel, grey, palette, RGB, CMYK,
// YCbCr, CIE Lab) into premultiplied RGBA rows.
#include "files/readers/TiffReader.h"

#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "files/readers/UprightTurn.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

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

struct TiffOptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffDeleter {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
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

} // namespace

void DecodeTiff(ByteSpan data, TBitmap& image) {
    TiffSource source{data};
    std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw EOutOfMemory(SOutOfMemory);
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &source);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                        static_cast<tmsize_t>(PictureMemoryBudget()));
    // "m": read through the procedures, never through a mapping of the data.
    std::unique_ptr<TIFF, TiffDeleter> tif(
        TIFFClientOpenExt("TIFF", "rm", &source, ReadTiffData, WriteTiffData, SeekTiffData,
                          CloseTiffData, TiffDataSize, MapTiffData, UnmapTiffData, options.get()));
    if (!tif) {
        RaiseTiffError(source.Message);
    }
    uint32_t width = 0;
    uint32_t height = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
        RaiseTiffError("the image has no size");
    }
    CheckPictureSize(width, height, MaxTiffPixels(tif.get(), data.size(), width), "TIFF");
    // The RGBA raster takes four bytes a pixel besides the picture itself.
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels * 4 > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " TIFF image");
    }
    char reason[1024] = {};
    if (TIFFRGBAImageOK(tif.get(), reason) != 1) {
        RaiseTiffError(reason);
    }
    std::unique_ptr<uint32_t[]> raster;
    try {
        raster = std::make_unique_for_overwrite<uint32_t[]>(pixels);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    const TOrientation orientation =
        ReadStoredRaster(tif.get(), width, height, raster.get(), source.Message);

    TBitmap decoded;
    PrepareRgbImageForOverwrite(decoded, static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* in = raster.get() + static_cast<size_t>(y) * width;
        uint8_t* out = decoded.ScanLine(static_cast<int32_t>(y));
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
    raster.reset();
    TurnUpright(decoded, orientation);
    image.Assign(&decoded);
}

namespace {

class TTIFFGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TTIFFGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override { DecodeTiff(data, MutableImage()); }
};

} // namespace

const TGraphicClass TTIFFGraphicClassRef{
    "TTIFFGraphic", &TGraphicClassRef,
    [] { return std::unique_ptr<TGraphic>(std::make_unique<TTIFFGraphic>()); }};

} // namespace quillora
