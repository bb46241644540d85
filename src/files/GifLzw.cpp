#include "files/GifLzw.h"

#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace quillora {

namespace {

constexpr int MaxCodeWidth = 12;
// The encoder starts over once the next free code would be 4095, so codes
// stay below 4096 with room for the decoder, which lags one entry behind.
constexpr unsigned CodeLimit = 4095;

// Cuts the code bytes into sub-blocks of 255 bytes, each behind its length
// byte, and hands them to the stream in larger pieces.
class TSubBlockWriter {
  public:
    explicit TSubBlockWriter(TStream& stream) : FStream(stream) { FOutput.reserve(OutputChunk); }

    void Put(uint8_t value) {
        FBlock[FBlockLength++] = value;
        if (FBlockLength == FBlock.size()) {
            EndBlock();
        }
    }

    // Writes the last, shorter sub-block and the block terminator.
    void Finish() {
        EndBlock();
        FOutput.push_back(0);
        FStream.Write(FOutput.data(), FOutput.size());
        FOutput.clear();
    }

  private:
    static constexpr size_t OutputChunk = 64 * 256;

    void EndBlock() {
        if (FBlockLength == 0) {
            return;
        }
        FOutput.push_back(static_cast<uint8_t>(FBlockLength));
        FOutput.insert(FOutput.end(), FBlock.begin(), FBlock.begin() + FBlockLength);
        FBlockLength = 0;
        if (FOutput.size() >= OutputChunk) {
            FStream.Write(FOutput.data(), FOutput.size());
            FOutput.clear();
        }
    }

    TStream& FStream;
    std::array<uint8_t, 255> FBlock{};
    size_t FBlockLength = 0;
    std::vector<uint8_t> FOutput;
};

// Packs codes least significant bit first.
class TCodeWriter {
  public:
    explicit TCodeWriter(TSubBlockWriter& blocks) : FBlocks(blocks) {}

    void Write(unsigned code, int width) {
        FBits |= static_cast<uint32_t>(code) << FBitCount;
        FBitCount += width;
        while (FBitCount >= 8) {
            FBlocks.Put(static_cast<uint8_t>(FBits));
            FBits >>= 8;
            FBitCount -= 8;
        }
    }

    // Pads the last byte with zero bits.
    void Flush() {
        if (FBitCount > 0) {
            FBlocks.Put(static_cast<uint8_t>(FBits));
            FBits = 0;
            FBitCount = 0;
        }
    }

  private:
    TSubBlockWriter& FBlocks;
    uint32_t FBits = 0;
    int FBitCount = 0;
};

// The string table: the code of each (prefix code, pixel) pair, indexed
// directly. Each entry carries the generation it was made in, so emptying
// the table after a clear code costs nothing.
class TStringTable {
  public:
    explicit TStringTable(int minCodeSize)
        : FPixelBits(minCodeSize), FEntries(size_t{1} << (MaxCodeWidth + minCodeSize), 0) {}

    // The pair's code, or -1 when it is not in the table.
    int Find(unsigned prefix, unsigned pixel) const {
        const uint32_t entry = FEntries[Key(prefix, pixel)];
        return (entry >> MaxCodeWidth) == FGeneration ? static_cast<int>(entry & CodeMask) : -1;
    }

    void Add(unsigned prefix, unsigned pixel, unsigned code) {
        FEntries[Key(prefix, pixel)] = (FGeneration << MaxCodeWidth) | code;
    }

    void Clear() {
        if (++FGeneration == GenerationLimit) {
            std::fill(FEntries.begin(), FEntries.end(), 0);
            FGeneration = 1;
        }
    }

  private:
    static constexpr uint32_t CodeMask = (1u << MaxCodeWidth) - 1;
    static constexpr uint32_t GenerationLimit = 1u << (32 - MaxCodeWidth);

    size_t Key(unsigned prefix, unsigned pixel) const {
        return (static_cast<size_t>(prefix) << FPixelBits) | pixel;
    }

    int FPixelBits;
    uint32_t FGeneration = 1;
    std::vector<uint32_t> FEntries;
};

} // namespace

void WriteGifImageData(std::span<const uint8_t> pixels, int minCodeSize, TStream& stream) {
    if (minCodeSize < 2 || minCodeSize > 8) {
        throw EInvalidGraphic("Invalid LZW minimum code size " + std::to_string(minCodeSize));
    }
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned firstFreeCode = clearCode + 2;
    auto checked = [clearCode](uint8_t pixel) -> unsigned {
        if (pixel >= clearCode) {
            throw EInvalidGraphic("Color not in color table");
        }
        return pixel;
    };

    stream.WriteU8(static_cast<uint8_t>(minCodeSize));
    TSubBlockWriter blocks(stream);
    TCodeWriter codes(blocks);
    TStringTable table(minCodeSize);
    unsigned nextCode = firstFreeCode;
    int width = minCodeSize + 1;
    auto writeCode = [&](unsigned code) {
        codes.Write(code, width);
        if (code == clearCode) {
            width = minCodeSize + 1;
        } else if (nextCode > (1u << width) - 1 && width < MaxCodeWidth) {
            ++width;
        }
    };

    writeCode(clearCode);
    if (!pixels.empty()) {
        unsigned prefix = checked(pixels[0]);
        for (size_t i = 1; i < pixels.size(); ++i) {
            const unsigned pixel = checked(pixels[i]);
            const int found = table.Find(prefix, pixel);
            if (found >= 0) {
                prefix = static_cast<unsigned>(found);
                continue;
            }
            writeCode(prefix);
            if (nextCode >= CodeLimit) {
                writeCode(clearCode);
                table.Clear();
                nextCode = firstFreeCode;
            } else {
                table.Add(prefix, pixel, nextCode++);
            }
            prefix = pixel;
        }
        writeCode(prefix);
    }
    writeCode(endCode);
    codes.Flush();
    blocks.Finish();
}

} // namespace quillora
