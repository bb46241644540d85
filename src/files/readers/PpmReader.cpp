// Netpbm pictures: bitmaps, grey maps and pixel maps (P1 to P6), in their
// plain (text) and raw (binary) forms, with samples of up to 16 bits. Only the
// first picture of a file is read.
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <algorithm>
#include <string>

namespace quillora {

namespace {

[[noreturn]] void Invalid() {
    throw EInvalidGraphic("Cannot load image. Invalid or unexpected PPM image format.");
}

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Reads the header's and the plain rasters' decimal numbers, skipping white
// space and comments (from '#' to the end of the line).
class TTextReader {
  public:
    explicit TTextReader(ByteSpan data) : FData(data) {}

    size_t Position() const { return FPos; }
    size_t Remaining() const { return FData.size() - FPos; }

    void SkipSpace() {
        while (FPos < FData.size()) {
            if (FData[FPos] == '#') {
                while (FPos < FData.size() && FData[FPos] != '\n' && FData[FPos] != '\r') {
                    ++FPos;
                }
            } else if (IsSpace(FData[FPos])) {
                ++FPos;
            } else {
                return;
            }
        }
    }

    // A number up to limit; maxDigits 1 reads the digits of a plain bitmap,
    // which need no separators.
    uint32_t Number(uint32_t limit, int maxDigits = 10) {
        SkipSpace();
        if (FPos == FData.size()) {
            throw EReadError(SReadError);
        }
        if (!IsDigit(FData[FPos])) {
            Invalid();
        }
        uint64_t value = 0;
        for (int digits = 0; FPos < FData.size() && IsDigit(FData[FPos]) && digits < maxDigits;
             ++digits) {
            value = value * 10 + (FData[FPos++] - '0');
            if (value > limit) {
                Invalid();
            }
        }
        return static_cast<uint32_t>(value);
    }

    // The single white-space character that ends the header of a raw raster.
    void EndOfHeader() {
        if (FPos == FData.size()) {
            throw EReadError(SReadError);
        }
        if (!IsSpace(FData[FPos++])) {
            Invalid();
        }
    }

  private:
    ByteSpan FData;
    size_t FPos = 0;
};

class TPPMGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TPPMGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

void TPPMGraphic::LoadFromStream(ByteSpan data) {
    if (data.size() < 2) {
        throw EReadError(SReadError);
    }
    if (data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        Invalid();
    }
    const int kind = data[1] - '0';
    const bool raw = kind >= 4;
    const int form = raw ? kind - 3 : kind; // 1 bitmap, 2 grey, 3 colour
    const int channels = form == 3 ? 3 : 1;
    TTextReader text(data.subspan(2));
    const uint32_t width = text.Number(INT32_MAX);
    const uint32_t height = text.Number(INT32_MAX);
    const uint32_t maxval = form == 1 ? 1 : text.Number(65535);
    if (maxval == 0) {
        Invalid();
    }
    if (raw) {
        text.EndOfHeader();
    }
    const ByteSpan raster = data.subspan(2 + text.Position());

    // Check the declared size against the data before allocating.
    if (width == 0 || height == 0) {
        Invalid();
    }
    const size_t sampleBytes = maxval < 256 ? 1 : 2;
    const uint64_t pixels = uint64_t{width} * height;
    if (raw) {
        const uint64_t rowBytes =
            form == 1 ? (uint64_t{width} + 7) / 8 : uint64_t{width} * channels * sampleBytes;
        if (height > raster.size() / rowBytes) {
            throw EReadError(SReadError);
        }
    } else {
        // A plain sample takes a digit and, but for bitmaps, a separator.
        const uint64_t samples = form == 1 ? raster.size() : (raster.size() + 1) / 2;
        if (pixels * channels > samples) {
            throw EReadError(SReadError);
        }
    }
    CheckPictureSize(width, height, pixels, "PPM");

    // Samples scale to 8 bits with rounding; values over maxval count as
    // maxval. A set bitmap bit is black.
    auto scale = [maxval](uint32_t v) {
        v = std::min(v, maxval);
        return static_cast<uint8_t>((uint64_t{v} * 510 + maxval) / (2 * uint64_t{maxval}));
    };
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const uint8_t* in = raster.data();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = picture.ScanLine(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t rgb[3];
            for (int c = 0; c < channels; ++c) {
                uint32_t v = 0;
                if (!raw) {
                    v = form == 1 ? text.Number(1, 1) : text.Number(UINT32_MAX / 2);
                } else if (form == 1) {
                    v = (in[x / 8] >> (7 - x % 8)) & 1;
                } else if (sampleBytes == 1) {
                    v = *in++;
                } else {
                    v = (in[0] << 8) | in[1];
                    in += 2;
                }
                rgb[c] = form == 1 ? static_cast<uint8_t>(v == 0 ? 255 : 0) : scale(v);
            }
            if (channels == 1) {
                rgb[1] = rgb[2] = rgb[0];
            }
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
        if (raw && form == 1) {
            in += (width + 7) / 8;
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TPPMGraphicClassRef = GraphicClassOf<TPPMGraphic>("TPPMGraphic");

} // namespace quillora
