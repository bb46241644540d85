// Builds the bytes of hand-made files for tests, field by field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillora::test {

class TBytes {
  public:
    TBytes& U8(int v) {
        FData.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    TBytes& U16LE(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    TBytes& U32LE(int64_t v) {
        return U16LE(static_cast<int>(v & 0xFFFF)).U16LE(static_cast<int>((v >> 16) & 0xFFFF));
    }
    TBytes& I16LE(int16_t v) { return U16LE(static_cast<uint16_t>(v)); }
    TBytes& I32LE(int32_t v) { return U32LE(static_cast<uint32_t>(v)); }
    TBytes& F32LE(float v) { return U32LE(std::bit_cast<uint32_t>(v)); }
    TBytes& I16LE(std::initializer_list<int16_t> values) {
        for (int16_t v : values) {
            I16LE(v);
        }
        return *this;
    }
    TBytes& I32LE(std::initializer_list<int32_t> values) {
        for (int32_t v : values) {
            I32LE(v);
        }
        return *this;
    }
    TBytes& Utf16LE(const std::u16string& text) {
        for (char16_t c : text) {
            U16LE(c);
        }
        return *this;
    }
    TBytes& U16BE(int v) { return U8((v >> 8) & 0xFF).U8(v & 0xFF); }
    TBytes& U32BE(int64_t v) {
        return U16BE(static_cast<int>((v >> 16) & 0xFFFF)).U16BE(static_cast<int>(v & 0xFFFF));
    }
    TBytes& Fill(size_t count, int v) {
        FData.insert(FData.end(), count, static_cast<uint8_t>(v));
        return *this;
    }
    TBytes& Bytes(const std::vector<uint8_t>& bytes) {
        FData.insert(FData.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The text's bytes, zero-padded to size when size is larger.
    TBytes& Text(const std::string& text, size_t size = 0) {
        // Byte by byte: GCC 12 at -O3 warns falsely about a range insert here.
        for (char c : text) {
            FData.push_back(static_cast<uint8_t>(c));
        }
        return Fill(size > text.size() ? size - text.size() : 0, 0);
    }
    // Zeros up to a total of size bytes.
    TBytes& PadTo(size_t size) { return Fill(size > FData.size() ? size - FData.size() : 0, 0); }
    // Zeros up to the next multiple of multiple bytes.
    TBytes& AlignTo(size_t multiple) {
        return Fill((multiple - FData.size() % multiple) % multiple, 0);
    }

    size_t Size() const { return FData.size(); }
    const std::vector<uint8_t>& Data() const { return FData; }
    std::vector<uint8_t>& Data() { return FData; }
    operator const std::vector<uint8_t>&() const { return FData; }

  private:
    std::vector<uint8_t> FData;
};

} // namespace quillora::test
