// Small Windows and enhanced metafiles assembled record by record for tests.
#pragma once

#include "files/metafile/MetafileReader.h"

#include "support/ByteBuilder.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quillora::test::metafiles {

// A bottom-up 24-bit DIB: the 40-byte header and the rows, from colours
// given top row first as 0xRRGGBB.
inline std::vector<uint8_t> Dib24(int32_t width, int32_t height,
                                  const std::vector<uint32_t>& rgbTopDown, bool header = true) {
    TBytes out;
    const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    if (header) {
        out.U32LE(40).I32LE(width).I32LE(height).U16LE(1).U16LE(24).U32LE(0).U32LE(rowSize *
                                                                                   height);
        out.I32LE(3780).I32LE(3780).U32LE(0).U32LE(0);
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = rgbTopDown[static_cast<size_t>(y * width + x)];
            out.U8(static_cast<uint8_t>(c))
                .U8(static_cast<uint8_t>(c >> 8))
                .U8(static_cast<uint8_t>(c >> 16));
        }
        out.AlignTo(4);
    }
    return out.Data();
}

// An enhanced metafile whose frame is width x height pixels at 96 dpi on a
// 96 dpi reference device, so that device units are picture pixels.
class TEmfBuilder {
  public:
    TEmfBuilder(int32_t width, int32_t height) {
        FOut.U32LE(1).U32LE(108);
        FOut.I32LE({0, 0, width - 1, height - 1});
        FOut.I32LE({0, 0, (width * 2540 + 48) / 96, (height * 2540 + 48) / 96});
        FOut.U32LE(0x464D4520).U32LE(0x10000).U32LE(0).U32LE(0).U16LE(1).U16LE(0);
        FOut.U32LE(0).U32LE(0).U32LE(0);
        FOut.I32LE({1920, 1440, 508, 381, 0, 0, 0, 508000, 381000});
        FRecords = 1;
    }

    // A record of 32-bit values.
    TEmfBuilder& Add(uint32_t type, std::initializer_list<int32_t> values) {
        TBytes payload;
        payload.I32LE(values);
        return Add(type, payload);
    }
    TEmfBuilder& Add(uint32_t type, const TBytes& payload) {
        TBytes body = payload;
        body.AlignTo(4);
        FOut.U32LE(type).U32LE(static_cast<uint32_t>(body.Size() + 8)).Bytes(body.Data());
        ++FRecords;
        return *this;
    }

    std::vector<uint8_t> Finish() {
        Add(14, {0, 16, 20});
        std::vector<uint8_t> bytes = FOut.Data();
        Patch(bytes, 48, static_cast<uint32_t>(bytes.size()));
        Patch(bytes, 52, FRecords);
        return bytes;
    }

    static void Patch(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }

  private:
    TBytes FOut;
    uint32_t FRecords = 0;
};

// A Windows metafile, with a placeable header when `bounds` are given.
class TWmfBuilder {
  public:
    TWmfBuilder() = default;
    TWmfBuilder(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t unitsPerInch) {
        FPlaceable.U32LE(0x9AC6CDD7).U16LE(0).I16LE({left, top, right, bottom}).U16LE(unitsPerInch);
        FPlaceable.U32LE(0).U16LE(0);
    }

    // A record of 16-bit words, already in the file's (reversed) order.
    TWmfBuilder& Add(uint16_t function, std::initializer_list<int16_t> words) {
        TBytes payload;
        payload.I16LE(words);
        return Add(function, payload);
    }
    TWmfBuilder& Add(uint16_t function, const TBytes& payload) {
        TBytes body = payload;
        body.AlignTo(2);
        FRecords.U32LE(static_cast<uint32_t>(3 + body.Size() / 2))
            .U16LE(function)
            .Bytes(body.Data());
        return *this;
    }

    std::vector<uint8_t> Finish() {
        Add(0, TBytes{});
        TBytes out;
        out.Bytes(FPlaceable.Data());
        const auto words = static_cast<uint32_t>((18 + FRecords.Size()) / 2);
        out.U16LE(1).U16LE(9).U16LE(0x300).U32LE(words).U16LE(8).U32LE(64).U16LE(0);
        out.Bytes(FRecords.Data());
        return out.Data();
    }

  private:
    TBytes FPlaceable;
    TBytes FRecords;
};

inline std::unique_ptr<TMetafile> LoadMetafile(const std::vector<uint8_t>& bytes) {
    auto metafile = std::make_unique<TMetafile>();
    metafile->LoadFromStream(bytes);
    return metafile;
}

// The played picture alone.
inline std::unique_ptr<TBitmap> PlayMetafile(const std::vector<uint8_t>& bytes) {
    auto image = std::make_unique<TBitmap>();
    image->Assign(&LoadMetafile(bytes)->Image());
    return image;
}

} // namespace quillora::test::metafiles
