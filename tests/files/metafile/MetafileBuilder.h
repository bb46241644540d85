// Small Windows and enhanced metafiles assembled record by record for tests.
#pragma once

#include "files/metafile/MetafileReader.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Own namespace: other fixtures of the test programs have their own TBytes.
namespace quillora::test::metafiles {

class TBytes {
  public:
    TBytes& U8(uint8_t v) {
        FData.push_back(v);
        return *this;
    }
    TBytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    TBytes& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    TBytes& U32(uint32_t v) {
        return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
    }
    TBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    TBytes& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    TBytes& I32s(std::initializer_list<int32_t> values) {
        for (int32_t v : values) {
            I32(v);
        }
        return *this;
    }
    TBytes& I16s(std::initializer_list<int16_t> values) {
        for (int16_t v : values) {
            I16(v);
        }
        return *this;
    }
    TBytes& Append(const std::vector<uint8_t>& bytes) {
        FData.insert(FData.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TBytes& Utf16(const std::u16string& text) {
        for (char16_t c : text) {
            U16(c);
        }
        return *this;
    }
    TBytes& PadTo(size_t multiple) {
        while (FData.size() % multiple != 0) {
            U8(0);
        }
        return *this;
    }
    size_t Size() const { return FData.size(); }
    const std::vector<uint8_t>& Data() const { return FData; }
    std::vector<uint8_t>& Data() { return FData; }

  private:
    std::vector<uint8_t> FData;
};

// A bottom-up 24-bit DIB: the 40-byte header and the rows, from colours
// given top row first as 0xRRGGBB.
inline std::vector<uint8_t> Dib24(int32_t width, int32_t height,
                                  const std::vector<uint32_t>& rgbTopDown, bool header = true) {
    TBytes out;
    const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    if (header) {
        out.U32(40).I32(width).I32(height).U16(1).U16(24).U32(0).U32(rowSize * height);
        out.I32(3780).I32(3780).U32(0).U32(0);
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = rgbTopDown[static_cast<size_t>(y * width + x)];
            out.U8(static_cast<uint8_t>(c))
                .U8(static_cast<uint8_t>(c >> 8))
                .U8(static_cast<uint8_t>(c >> 16));
        }
        out.PadTo(4);
    }
    return out.Data();
}

// An enhanced metafile whose frame is width x height pixels at 96 dpi on a
// 96 dpi reference device, so that device units are picture pixels.
class TEmfBuilder {
  public:
    TEmfBuilder(int32_t width, int32_t height) {
        FOut.U32(1).U32(108);
        FOut.I32s({0, 0, width - 1, height - 1});
        FOut.I32s({0, 0, (width * 2540 + 48) / 96, (height * 2540 + 48) / 96});
        FOut.U32(0x464D4520).U32(0x10000).U32(0).U32(0).U16(1).U16(0);
        FOut.U32(0).U32(0).U32(0);
        FOut.I32s({1920, 1440, 508, 381, 0, 0, 0, 508000, 381000});
        FRecords = 1;
    }

    // A record of 32-bit values.
    TEmfBuilder& Add(uint32_t type, std::initializer_list<int32_t> values) {
        TBytes payload;
        payload.I32s(values);
        return Add(type, payload);
    }
    TEmfBuilder& Add(uint32_t type, const TBytes& payload) {
        TBytes body = payload;
        body.PadTo(4);
        FOut.U32(type).U32(static_cast<uint32_t>(body.Size() + 8)).Append(body.Data());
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
        FPlaceable.U32(0x9AC6CDD7).U16(0).I16s({left, top, right, bottom}).U16(unitsPerInch);
        FPlaceable.U32(0).U16(0);
    }

    // A record of 16-bit words, already in the file's (reversed) order.
    TWmfBuilder& Add(uint16_t function, std::initializer_list<int16_t> words) {
        TBytes payload;
        payload.I16s(words);
        return Add(function, payload);
    }
    TWmfBuilder& Add(uint16_t function, const TBytes& payload) {
        TBytes body = payload;
        body.PadTo(2);
        FRecords.U32(static_cast<uint32_t>(3 + body.Size() / 2)).U16(function).Append(body.Data());
        return *this;
    }

    std::vector<uint8_t> Finish() {
        Add(0, TBytes{});
        TBytes out;
        out.Append(FPlaceable.Data());
        const auto words = static_cast<uint32_t>((18 + FRecords.Size()) / 2);
        out.U16(1).U16(9).U16(0x300).U32(words).U16(8).U32(64).U16(0);
        out.Append(FRecords.Data());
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
