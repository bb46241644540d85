#include "complib/jpeg2000/jpeg2000sizecheck.h"

#include "complib/jpeg2000/jpeg2000error.h"
#include "platform/Bitmap.h"
#include "platform/SizeCheck.h"

#include <string>

namespace quillora {

namespace {

// JPEG 2000 has no largest expansion: a flat picture of any size codes to a
// few hundred bytes (OpenJPEG writes a white 4096 x 4096 picture in 297). So
// any codestream may declare this many samples, and beyond it one byte of
// data is needed per 4096 samples, far less than even a blank scan takes.
constexpr uint64_t kSamplesWithoutData = uint64_t{1} << 27;
constexpr uint64_t kSamplesPerByte = 4096;

// The library decodes into 32-bit samples.
constexpr uint64_t kBytesPerDecodedSample = 4;

[[noreturn]] void DecodingFailed() {
    throw EJpeg2000Error(SJpeg2000Decoding);
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Declared sizes multiply up to far more than 64 bits; a saturated count is
// still refused by every check below.
uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

} // namespace

TCodestreamSize ReadCodestreamSize(ByteSpan codestream) {
    // SOC, SIZ marker, Lsiz, Rsiz, eight 32-bit sizes and offsets, Csiz.
    constexpr size_t kFixedPart = 42;
    if (codestream.size() < kFixedPart || codestream[0] != 0xFF || codestream[1] != 0x4F ||
        codestream[2] != 0xFF || codestream[3] != 0x51) {
        DecodingFailed();
    }
    TByteReader reader(codestream);
    reader.Seek(4);
    const uint32_t length = reader.U16BE();
    reader.Skip(2); // capabilities
    const uint64_t xsiz = reader.U32BE();
    const uint64_t ysiz = reader.U32BE();
    const uint64_t xosiz = reader.U32BE();
    const uint64_t yosiz = reader.U32BE();
    const uint64_t xtsiz = reader.U32BE();
    const uint64_t ytsiz = reader.U32BE();
    const uint64_t xtosiz = reader.U32BE();
    const uint64_t ytosiz = reader.U32BE();
    const uint32_t components = reader.U16BE();
    if (components == 0 || length != 38 + 3 * components || reader.Remaining() < 3 * components ||
        xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz ||
        ytosiz > yosiz || xtosiz + xtsiz <= xosiz || ytosiz + ytsiz <= yosiz) {
        DecodingFailed();
    }
    TCodestreamSize size;
    size.Width = static_cast<uint32_t>(xsiz - xosiz);
    size.Height = static_cast<uint32_t>(ysiz - yosiz);
    size.Components = components;
    size.Tiles = SaturatingMul(CeilDiv(xsiz - xtosiz, xtsiz), CeilDiv(ysiz - ytosiz, ytsiz));
    for (uint32_t c = 0; c < components; ++c) {
        reader.Skip(1); // precision and sign
        const uint64_t dx = reader.U8();
        const uint64_t dy = reader.U8();
        if (dx == 0 || dy == 0) {
            DecodingFailed();
        }
        const uint64_t columns = CeilDiv(xsiz, dx) - CeilDiv(xosiz, dx);
        const uint64_t rows = CeilDiv(ysiz, dy) - CeilDiv(yosiz, dy);
        size.Samples = SaturatingAdd(size.Samples, SaturatingMul(columns, rows));
    }
    return size;
}

void CheckCodestreamSize(ByteSpan codestream) {
    const TCodestreamSize size = ReadCodestreamSize(codestream);
    const uint64_t maxSamples = kSamplesWithoutData + kSamplesPerByte * codestream.size();
    try {
        CheckPictureSize(size.Width, size.Height, maxSamples, "JPEG 2000");
    } catch (const EJpeg2000Error&) {
        throw;
    } catch (const EInvalidGraphic& e) {
        throw EJpeg2000Error(e.Message());
    }
    // Every tile-component has at least one packet of at least one byte; the
    // library sets up each of them as soon as it reads the header.
    if (SaturatingMul(size.Tiles, size.Components) > codestream.size()) {
        throw EJpeg2000Error("The JPEG 2000 image declares " + std::to_string(size.Tiles) +
                             " tiles of " + std::to_string(size.Components) +
                             " components, more than its data can hold");
    }
    if (size.Samples > maxSamples) {
        throw EJpeg2000Error("The JPEG 2000 image declares " + std::to_string(size.Samples) +
                             " samples, more than its data can hold");
    }
    if (SaturatingMul(size.Samples, kBytesPerDecodedSample) > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory to decode a " + std::to_string(size.Width) + "x" +
                           std::to_string(size.Height) + " JPEG 2000 image");
    }
}

} // namespace quillora
