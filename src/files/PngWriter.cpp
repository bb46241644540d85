#include "files/PngWriter.h"

#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace quillora {

namespace {

constexpr size_t kMaxIdatSize = 65535;
constexpr int kCompressionLevel = 8;

enum TPngFilter : uint8_t { pfNone = 0, pfSub = 1, pfUp = 2 };

void WriteChunk(TStream& stream, const char (&type)[5], ByteSpan data) {
    const auto* typeBytes = reinterpret_cast<const Bytef*>(type);
    uLong crc = crc32(0, typeBytes, 4);
    if (!data.empty()) {
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    stream.WriteU32BE(static_cast<uint32_t>(data.size()));
    stream.Write(type, 4);
    stream.Write(data);
    stream.WriteU32BE(static_cast<uint32_t>(crc));
}

void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// The number of positions j >= 2 whose byte repeats one of the two bytes
// before it: rows with more repeats compress better.
size_t Score(const uint8_t* f, size_t n) {
    size_t score = 0;
    for (size_t j = 2; j < n; ++j) {
        if (f[j] == f[j - 1] || f[j] == f[j - 2]) {
            ++score;
        }
    }
    return score;
}

[[noreturn]] void RaiseZlibError(int code) {
    throw EInvalidGraphic("PNG compression failed (zlib error " + std::to_string(code) + ")");
}

// One deflate stream whose output leaves as IDAT chunks of kMaxIdatSize
// bytes as soon as a chunk is full.
class IdatWriter {
  public:
    explicit IdatWriter(TStream& stream) : FStream(stream) {
        const int result =
            deflateInit2(&FZlib, kCompressionLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        if (result != Z_OK) {
            RaiseZlibError(result);
        }
        ResetOutput();
    }
    ~IdatWriter() { deflateEnd(&FZlib); }
    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;

    void Write(const uint8_t* data, size_t size) {
        while (size > 0) {
            // avail_in is 32 bits wide; rows are not bound to that.
            const size_t piece = std::min<size_t>(size, size_t{1} << 30);
            FZlib.next_in = const_cast<Bytef*>(data); // zlib's interface is not const
            FZlib.avail_in = static_cast<uInt>(piece);
            while (FZlib.avail_in > 0) {
                Deflate(Z_NO_FLUSH);
            }
            data += piece;
            size -= piece;
        }
    }

    void Finish() {
        while (Deflate(Z_FINISH) != Z_STREAM_END) {
        }
        if (FZlib.avail_out < FBuffer.size()) {
            WriteChunk(FStream, "IDAT", {FBuffer.data(), FBuffer.size() - FZlib.avail_out});
        }
    }

  private:
    int Deflate(int flush) {
        const int result = deflate(&FZlib, flush);
        if (result != Z_OK && result != Z_STREAM_END) {
            RaiseZlibError(result);
        }
        if (FZlib.avail_out == 0) {
            WriteChunk(FStream, "IDAT", FBuffer);
            ResetOutput();
        }
        return result;
    }

    void ResetOutput() {
        FZlib.next_out = FBuffer.data();
        FZlib.avail_out = static_cast<uInt>(FBuffer.size());
    }

    TStream& FStream;
    z_stream FZlib{};
    std::array<uint8_t, kMaxIdatSize> FBuffer{};
};

void WriteHeader(TStream& stream, const TBitmap& bitmap, int bitDepth, int colorType) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    stream.Write(kSignature, sizeof(kSignature));
    std::vector<uint8_t> ihdr;
    PutU32BE(ihdr, static_cast<uint32_t>(bitmap.Width()));
    PutU32BE(ihdr, static_cast<uint32_t>(bitmap.Height()));
    ihdr.insert(ihdr.end(),
                {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colorType), 0, 0, 0});
    WriteChunk(stream, "IHDR", ihdr);
}

void WritePaletteChunks(TStream& stream, const TBitmap& bitmap, int bitDepth) {
    const size_t entries = size_t{1} << bitDepth;
    const auto table = bitmap.ColorTable();
    std::vector<uint8_t> plte(entries * 3, 0);
    for (size_t i = 0; i < entries && i < table.size(); ++i) {
        plte[3 * i] = table[i].Red;
        plte[3 * i + 1] = table[i].Green;
        plte[3 * i + 2] = table[i].Blue;
    }
    WriteChunk(stream, "PLTE", plte);
    if (!bitmap.Transparent()) {
        return;
    }
    // Opaque up to the first entry of the transparent colour; a palette
    // without that colour has nothing to make transparent.
    const TColor color = bitmap.TransparentColor();
    for (size_t i = 0; i < entries && i < table.size(); ++i) {
        if (RGBColor(table[i].Red, table[i].Green, table[i].Blue) == (color & 0xFFFFFF)) {
            std::vector<uint8_t> trns(i + 1, 255);
            trns[i] = 0;
            WriteChunk(stream, "tRNS", trns);
            return;
        }
    }
}

void WriteMetadataChunks(TStream& stream, const TWriteMetadata& metadata) {
    if (!metadata.IccProfile.empty()) {
        uLongf size = compressBound(static_cast<uLong>(metadata.IccProfile.size()));
        std::vector<uint8_t> iccp = {'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
        const size_t header = iccp.size();
        iccp.resize(header + size);
        if (compress2(iccp.data() + header, &size, metadata.IccProfile.data(),
                      static_cast<uLong>(metadata.IccProfile.size()), kCompressionLevel) != Z_OK) {
            throw EInvalidGraphic("The colour profile could not be compressed");
        }
        iccp.resize(header + size);
        WriteChunk(stream, "iCCP", iccp);
    }
    if (!metadata.Exif.empty()) {
        WriteChunk(stream, "eXIf", metadata.Exif);
    }
}

void WriteTrueColorTransparency(TStream& stream, const TBitmap& bitmap) {
    if (!bitmap.Transparent()) {
        return;
    }
    const TColor color = bitmap.TransparentColor();
    const uint8_t trns[6] = {0, GetRValue(color), 0, GetGValue(color), 0, GetBValue(color)};
    WriteChunk(stream, "tRNS", trns);
}

} // namespace

void WritePng(const TBitmap& source, TStream& stream) {
    WritePng(source, stream, {});
}

void WritePng(const TBitmap& source, TStream& stream, const TWriteMetadata& metadata) {
    if (source.Empty()) {
        throw EInvalidGraphic("Cannot write an empty picture as PNG");
    }
    const int bits = BitsPerPixel(source.PixelFormat());
    const bool indexed = bits <= 8;
    TBitmap converted;
    const TBitmap* bitmap = &source;
    if (!indexed && source.PixelFormat() != pf24bit) {
        converted.Assign(&source);
        converted.SetPixelFormat(pf24bit);
        bitmap = &converted;
    }
    const int bitDepth = indexed ? bits : 8;
    const size_t width = static_cast<size_t>(bitmap->Width());
    const size_t rowBytes = indexed ? (width * static_cast<size_t>(bits) + 7) / 8 : width * 3;
    const size_t bpp = indexed ? 1 : 3;

    WriteHeader(stream, *bitmap, bitDepth, indexed ? 3 : 2);
    WriteMetadataChunks(stream, metadata);
    if (indexed) {
        WritePaletteChunks(stream, *bitmap, bitDepth);
    } else {
        WriteTrueColorTransparency(stream, *bitmap);
    }

    // Byte 0 of each candidate holds its filter type, so a row goes to
    // zlib in one piece.
    std::vector<uint8_t> raw(rowBytes + 1, pfNone);
    std::vector<uint8_t> prior(rowBytes + 1, 0);
    std::vector<uint8_t> sub(rowBytes + 1, pfSub);
    std::vector<uint8_t> up(rowBytes + 1, pfUp);
    const auto unusedBits =
        indexed ? static_cast<unsigned>(rowBytes * 8 - width * static_cast<size_t>(bits)) : 0;
    IdatWriter idat(stream);
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        const uint8_t* row = bitmap->ScanLine(y);
        uint8_t* r = raw.data() + 1;
        if (indexed) {
            std::memcpy(r, row, rowBytes);
            // The padding bits of the last byte are no pixels: keep them 0.
            r[rowBytes - 1] &= static_cast<uint8_t>(0xFF << unusedBits);
        } else {
            for (size_t x = 0; x < width; ++x) {
                r[3 * x] = row[3 * x + 2];
                r[3 * x + 1] = row[3 * x + 1];
                r[3 * x + 2] = row[3 * x];
            }
        }
        const uint8_t* p = prior.data() + 1;
        uint8_t* s = sub.data() + 1;
        uint8_t* u = up.data() + 1;
        for (size_t i = 0; i < rowBytes; ++i) {
            s[i] = static_cast<uint8_t>(r[i] - (i >= bpp ? r[i - bpp] : 0));
            u[i] = static_cast<uint8_t>(r[i] - p[i]);
        }
        // Ties go to the earlier filter; None wins only when both score 0.
        const std::vector<uint8_t>* chosen = &raw;
        size_t best = 0;
        for (const std::vector<uint8_t>* candidate : {&sub, &up}) {
            const size_t score = Score(candidate->data() + 1, rowBytes);
            if (score > best) {
                best = score;
                chosen = candidate;
            }
        }
        idat.Write(chosen->data(), chosen->size());
        raw.swap(prior);
    }
    idat.Finish();
    WriteChunk(stream, "IEND", {});
}

} // namespace quillora
