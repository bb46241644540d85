// PNG reader over libpng: every colour type and bit depth becomes 24-bit RGB,
// with tRNS and alpha composed over white at full sample precision, turned
// upright by the Orientation in an eXIf chunk.
#include "files/readers/GraphicClasses.h"
#include "files/readers/LibraryGuard.h"
#include "files/readers/PictureStart.h"
#include "files/readers/PngErrors.h"
#include "files/readers/SampleConversion.h"
#include "files/readers/UprightTurn.h"
#include "platform/DamageReport.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quillora {

namespace {

// libpng's own default; a wider or taller PNG is refused in its header.
constexpr png_uint_32 kMaxPngSide = 1000000;
// Deflate expands at most about 1032 to 1.
constexpr uint64_t kMaxDeflateExpansion = 1032;

struct PngState {
    std::jmp_buf Jump;
    ByteSpan Data;
    size_t Position = 0;
    bool Truncated = false;
    // Fixed buffers: the callbacks must not allocate, since they end in a jump.
    char Message[256] = {};
    char Warning[256] = {};
};

void CopyMessage(char (&target)[256], png_const_charp text) {
    std::snprintf(target, sizeof target, "%s", text != nullptr ? text : "");
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    CopyMessage(state->Message, message);
    std::longjmp(state->Jump, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
    CopyMessage(static_cast<PngState*>(png_get_error_ptr(png))->Warning, message);
}

void ReadPngData(png_structp png, png_bytep out, size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (length > state->Data.size() - state->Position) {
        state->Truncated = true;
        png_error(png, "Unexpected end of file");
    }
    std::memcpy(out, state->Data.data() + state->Position, length);
    state->Position += length;
}

[[noreturn]] void RaisePngError(const PngState& state) {
    const std::string message = state.Message;
    auto mentions = [&message](const char* word) {
        return message.find(word) != std::string::npos;
    };
    if (state.Truncated) {
        throw EPngUnexpectedEnd("The PNG image ends unexpectedly");
    }
    if (mentions("CRC")) {
        throw EPngInvalidCRC("The PNG image is damaged: " + message);
    }
    if (mentions("IHDR")) {
        // The warning before "Invalid IHDR data" names the offending field.
        const std::string reason = state.Warning[0] != '\0' ? state.Warning : message;
        throw EPngInvalidIHDR("The PNG image header is not valid: " + reason);
    }
    if (mentions("PLTE") || mentions("palette")) {
        throw EPNGMissingPalette("The PNG image has no valid palette: " + message);
    }
    if (mentions("IDAT") || mentions("IEND") || mentions("image data")) {
        throw EPNGZLIBError("The PNG image data is damaged: " + message);
    }
    if (mentions("ut of memory")) {
        throw EOutOfMemory(SOutOfMemory);
    }
    throw EPngError("The PNG image is not valid: " + message);
}

class PngReadHandle {
  public:
    PngReadHandle() = default;
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;
    ~PngReadHandle() {
        if (Png != nullptr) {
            png_destroy_read_struct(&Png, Info != nullptr ? &Info : nullptr, nullptr);
        }
    }
    png_structp Png = nullptr;
    png_infop Info = nullptr;
};

// One decoded row (RGB or RGBA, 8 or 16 bits, big-endian) into a BGR row.
template <int Channels, bool Sixteen>
void ComposeRow(const uint8_t* source, uint8_t* target, int32_t width) {
    constexpr uint32_t max = Sixteen ? 65535 : 255;
    auto sample = [source](size_t i) -> uint32_t {
        if constexpr (Sixteen) {
            return static_cast<uint32_t>(source[2 * i] << 8 | source[2 * i + 1]);
        } else {
            return source[i];
        }
    };
    for (int32_t x = 0; x < width; ++x) {
        const size_t base = static_cast<size_t>(x) * Channels;
        const uint32_t alpha = Channels == 4 ? sample(base + 3) : max;
        target[3 * x + 2] = SampleOverWhite(sample(base), alpha, max);
        target[3 * x + 1] = SampleOverWhite(sample(base + 1), alpha, max);
        target[3 * x] = SampleOverWhite(sample(base + 2), alpha, max);
    }
}

using RowComposer = void (*)(const uint8_t*, uint8_t*, int32_t);

RowComposer PickComposer(int channels, int depth) {
    if (channels == 4) {
        return depth == 16 ? &ComposeRow<4, true> : &ComposeRow<4, false>;
    }
    return depth == 16 ? &ComposeRow<3, true> : &ComposeRow<3, false>;
}

// From an eXIf chunk before the image data; libpng drops a damaged one with a
// warning. The chunks after the image data are never read, so that a damaged
// tail cannot fail a picture that decoded.
ByteSpan ExifData(png_structp png, png_infop info) {
    png_uint_32 size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &size, &exif) == 0 || exif == nullptr) {
        return {};
    }
    return {exif, size};
}

// The iCCP chunk's profile, inflated by libpng (which refuses a damaged one).
ByteSpan IccProfile(png_structp png, png_infop info) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &size) == 0 || profile == nullptr) {
        return {};
    }
    return {profile, size};
}

// Decodes data into image and hands its profile and EXIF to graphic; returns
// whether the file carries transparency.
bool DecodePng(ByteSpan data, TBitmap& image, TGraphic& graphic) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
        throw EPNGInvalidFileHeader("Invalid PNG file header: the file is not a PNG image");
    }
    PngState state;
    state.Data = data;
    PngReadHandle h;
    if (!RunGuarded(state.Jump, [&] {
            h.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
            if (h.Png != nullptr) {
                h.Info = png_create_info_struct(h.Png);
            }
        })) {
        RaisePngError(state);
    }
    if (h.Png == nullptr || h.Info == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    bool transparent = false;
    int passes = 1;
    ByteSpan exif;
    ByteSpan profile;
    if (!RunGuarded(state.Jump, [&] {
            png_set_read_fn(h.Png, &state, ReadPngData);
            png_set_user_limits(h.Png, kMaxPngSide, kMaxPngSide);
            png_read_info(h.Png, h.Info);
            png_get_IHDR(h.Png, h.Info, &width, &height, &depth, &colorType, &interlace, nullptr,
                         nullptr);
            transparent = png_get_valid(h.Png, h.Info, PNG_INFO_tRNS) != 0 ||
                          (colorType & PNG_COLOR_MASK_ALPHA) != 0;
            exif = ExifData(h.Png, h.Info);
            profile = IccProfile(h.Png, h.Info);
        })) {
        RaisePngError(state);
    }
    try {
        const uint64_t bitsPerPixel =
            static_cast<uint64_t>(depth) * png_get_channels(h.Png, h.Info);
        CheckPictureSize(width, height,
                         (data.size() + 64) * kMaxDeflateExpansion * 8 / bitsPerPixel, "PNG");
    } catch (const EInvalidGraphic& e) {
        throw EPNGSizeExceeds(e.Message());
    }

    // Palette, low bit depths and tRNS expand to RGB(A); 16 bits stay so that
    // composing and scaling round once, from the full samples.
    if (!RunGuarded(state.Jump, [&] {
            png_set_expand(h.Png);
            png_set_gray_to_rgb(h.Png);
            passes = png_set_interlace_handling(h.Png);
            png_read_update_info(h.Png, h.Info);
        })) {
        RaisePngError(state);
    }
    const int channels = png_get_channels(h.Png, h.Info);
    const int outDepth = png_get_bit_depth(h.Png, h.Info);
    const size_t rowBytes = png_get_rowbytes(h.Png, h.Info);
    if ((channels != 3 && channels != 4) || (outDepth != 8 && outDepth != 16) ||
        rowBytes < static_cast<size_t>(width) * channels * (outDepth / 8)) {
        throw EPngError("The PNG image has an unsupported pixel layout");
    }
    const RowComposer compose = PickComposer(channels, outDepth);
    const auto rows = static_cast<int32_t>(height);

    TBitmap decoded;
    // Every row is composed below; a fault anywhere abandons the picture.
    PrepareRgbImageForOverwrite(decoded, static_cast<int32_t>(width), rows);
    if (passes == 1) {
        std::vector<uint8_t> row(rowBytes);
        for (int32_t y = 0; y < rows; ++y) {
            if (!RunGuarded(state.Jump, [&] { png_read_row(h.Png, row.data(), nullptr); })) {
                RaisePngError(state);
            }
            compose(row.data(), decoded.ScanLine(y), static_cast<int32_t>(width));
        }
    } else {
        // Interlaced passes refine the whole picture, so all rows are kept.
        if (static_cast<uint64_t>(rowBytes) * height > PictureMemoryBudget()) {
            throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                               std::to_string(height) + " interlaced PNG image");
        }
        std::vector<uint8_t> pixels(rowBytes * height);
        std::vector<png_bytep> rowPointers(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            rowPointers[y] = pixels.data() + y * rowBytes;
        }
        if (!RunGuarded(state.Jump, [&] { png_read_image(h.Png, rowPointers.data()); })) {
            RaisePngError(state);
        }
        for (int32_t y = 0; y < rows; ++y) {
            compose(rowPointers[y], decoded.ScanLine(y), static_cast<int32_t>(width));
        }
    }
    // A warning on a file libpng still read (an ancillary chunk's checksum,
    // for one) is damage; notes on colour profiles are not.
    if (state.Warning[0] != '\0' && std::strstr(state.Warning, "profile") == nullptr &&
        std::strstr(state.Warning, "iCCP") == nullptr) {
        ReportDamage(state.Warning);
    }
    TurnUpright(decoded, TiffDataOrientation(exif));
    image.Assign(&decoded);
    graphic.SetIccProfile(profile);
    graphic.SetExif(exif);
    return transparent;
}

// Both PNG classes share the decoder; they differ only in their class.
class TPngReader : public TRasterGraphic {
  public:
    void LoadFromStream(ByteSpan data) override {
        SetTransparent(DecodePng(data, MutableImage(), *this));
    }
};

class TPNGObject : public TPngReader {
  public:
    const TGraphicClass& ClassType() const override { return TPNGObjectClassRef; }
};

class TPNGGraphic : public TPngReader {
  public:
    const TGraphicClass& ClassType() const override { return TPNGGraphicClassRef; }
};

} // namespace

const TGraphicClass TPNGObjectClassRef = GraphicClassOf<TPNGObject>("TPNGObject");
const TGraphicClass TPNGGraphicClassRef = GraphicClassOf<TPNGGraphic>("TPNGGraphic");

} // namespace quillora
