#include "files/PngWriter.h"

#include "platform/AsRgb24.h"
#include "platform/Errors.h"
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <zlib.h>

namespace quillora {

namespace {

constexpr size_t kMaxIdatSize = 65535;
constexpr int kCompressionLevel = 8;
// Rows filtered at a time: large enough that zlib is called seldom, small
// enough to stay in the processor's cache.
constexpr size_t kPieceBytes = size_t{1} << 20;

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
// bytes. zlib fills a buffer of several chunks at a time, which spares it
// calls and the stream small writes; the chunks are the same.
class IdatWriter {
  public:
    explicit IdatWriter(TStream& stream) : FStream(stream), FBuffer(kOutputChunks * kMaxIdatSize) {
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

    void Write(ByteSpan data) {
        while (!data.empty()) {
            // avail_in is 32 bits wide; pictures are not bound to that.
            const size_t piece = std::min<size_t>(data.size(), size_t{1} << 30);
            FZlib.next_in = const_cast<Bytef*>(data.data()); // zlib's interface is not const
            FZlib.avail_in = static_cast<uInt>(piece);
            while (FZlib.avail_in > 0) {
                Deflate(Z_NO_FLUSH);
            }
            data = data.subspan(piece);
        }
    }

    void Finish() {
        while (Deflate(Z_FINISH) != Z_STREAM_END) {
        }
        WriteChunks(FBuffer.size() - FZlib.avail_out);
    }

  private:
    int Deflate(int flush) {
        const int result = deflate(&FZlib, flush);
        if (result != Z_OK && result != Z_STREAM_END) {
            RaiseZlibError(result);
        }
        if (FZlib.avail_out == 0) {
            WriteChunks(FBuffer.size());
            ResetOutput();
        }
        return result;
    }

    // The first size bytes of the buffer, as full chunks and the rest.
    void WriteChunks(size_t size) {
        for (size_t at = 0; at < size; at += kMaxIdatSize) {
            WriteChunk(FStream, "IDAT", {FBuffer.data() + at, std::min(kMaxIdatSize, size - at)});
        }
    }

    void ResetOutput() {
        FZlib.next_out = FBuffer.data();
        FZlib.avail_out = static_cast<uInt>(FBuffer.size());
    }

    static constexpr size_t kOutputChunks = 16;
    TStream& FStream;
    z_stream FZlib{};
    std::vector<uint8_t> FBuffer;
};

// Chooses and applies each row's filter. A row's choice depends only on it
// and the row above, both read from the picture, so pieces of the picture
// can be filtered apart (by another thread while zlib works on the previous
// piece) and give the same bytes.
class RowFilter {
  public:
    RowFilter(const TBitmap& bitmap, bool indexed, size_t rowBytes)
        : FBitmap(bitmap), FIndexed(indexed), FRowBytes(rowBytes), FBpp(indexed ? 1 : 3),
          FUnusedBits(indexed ? static_cast<unsigned>(
                                    rowBytes * 8 -
                                    static_cast<size_t>(bitmap.Width()) *
                                        static_cast<size_t>(BitsPerPixel(bitmap.PixelFormat())))
                              : 0) {}

    size_t FilteredRowBytes() const { return FRowBytes + 1; }
    // Scratch space Filter needs: three rows.
    size_t ScratchBytes() const { return 3 * FRowBytes; }

    // Writes rows [first, first + count) to out, each as its filter byte and
    // its filtered bytes.
    void Filter(int32_t first, int32_t count, std::span<uint8_t> out,
                std::span<uint8_t> scratch) const {
        uint8_t* raw = scratch.data();
        uint8_t* prior = raw + FRowBytes;
        uint8_t* up = prior + FRowBytes;
        if (first == 0) {
            std::fill_n(prior, FRowBytes, uint8_t{0});
        } else {
            RawRow(first - 1, prior);
        }
        uint8_t* row = out.data();
        for (int32_t y = first; y < first + count; ++y, row += FRowBytes + 1) {
            RawRow(y, raw);
            // Sub goes straight to its place in the output, Up beside it.
            uint8_t* sub = row + 1;
            for (size_t i = 0; i < FBpp && i < FRowBytes; ++i) {
                sub[i] = raw[i];
            }
            for (size_t i = FBpp; i < FRowBytes; ++i) {
                sub[i] = static_cast<uint8_t>(raw[i] - raw[i - FBpp]);
            }
            for (size_t i = 0; i < FRowBytes; ++i) {
                up[i] = static_cast<uint8_t>(raw[i] - prior[i]);
            }
            // Ties go to the earlier filter; None wins only when both score 0.
            const size_t subScore = Score(sub, FRowBytes);
            const size_t upScore = Score(up, FRowBytes);
            if (upScore > subScore) {
                row[0] = pfUp;
                std::memcpy(sub, up, FRowBytes);
            } else if (subScore > 0) {
                row[0] = pfSub;
            } else {
                row[0] = pfNone;
                std::memcpy(sub, raw, FRowBytes);
            }
            std::swap(raw, prior);
        }
    }

  private:
    // Row y as PNG orders its bytes.
    void RawRow(int32_t y, uint8_t* r) const {
        const uint8_t* row = FBitmap.ScanLine(y);
        if (FIndexed) {
            std::memcpy(r, row, FRowBytes);
            // The padding bits of the last byte are no pixels: keep them 0.
            r[FRowBytes - 1] &= static_cast<uint8_t>(0xFF << FUnusedBits);
        } else {
            const size_t width = FRowBytes / 3;
            for (size_t x = 0; x < width; ++x) {
                r[3 * x] = row[3 * x + 2];
                r[3 * x + 1] = row[3 * x + 1];
                r[3 * x + 2] = row[3 * x];
            }
        }
    }

    const TBitmap& FBitmap;
    bool FIndexed;
    size_t FRowBytes;
    size_t FBpp;
    unsigned FUnusedBits;
};

// Filters the picture piece by piece and feeds each piece to zlib. While
// zlib compresses one piece, a helper from the thread budget filters the
// next, when one is free; otherwise the calling thread does both in turn.
void WriteImageData(const RowFilter& filter, int32_t height, TStream& stream) {
    const size_t rowBytes = filter.FilteredRowBytes();
    const auto pieceRows =
        static_cast<int32_t>(std::clamp<size_t>(kPieceBytes / rowBytes, 1, size_t(height)));
    struct Piece {
        std::vector<uint8_t> Rows;
        std::vector<uint8_t> Scratch;
        int32_t Count = 0;
    };
    std::array<Piece, 2> pieces;
    for (Piece& piece : pieces) {
        piece.Rows.resize(rowBytes * static_cast<size_t>(pieceRows));
        piece.Scratch.resize(filter.ScratchBytes());
    }
    auto fill = [&filter, height, pieceRows, rowBytes](Piece& piece, int32_t first) {
        piece.Count = std::min(pieceRows, height - first);
        filter.Filter(first, piece.Count, {piece.Rows.data(), rowBytes * size_t(piece.Count)},
                      piece.Scratch);
    };

    IdatWriter idat(stream);
    fill(pieces[0], 0);
    size_t current = 0;
    for (int32_t first = 0; first < height; first += pieceRows) {
        Piece& next = pieces[1 - current];
        const int32_t nextFirst = first + pieceRows;
        bool nextDone = nextFirst >= height;
        {
            std::jthread helper; // joined before its piece is read or freed
            if (!nextDone) {
                auto loan = std::make_unique<TThreadLoan>(1);
                if (loan->Count() == 1) {
                    try {
                        helper = std::jthread(
                            [&fill, &next, nextFirst, loan = std::move(loan)]() mutable {
                                fill(next, nextFirst);
                                loan.reset(); // the seat is free again before zlib is done
                            });
                        nextDone = true;
                    } catch (const std::system_error&) {
                        // no thread: this one filters the piece below
                    }
                }
            }
            const Piece& piece = pieces[current];
            idat.Write({piece.Rows.data(), rowBytes * size_t(piece.Count)});
        }
        if (!nextDone) {
            fill(next, nextFirst);
        }
        current = 1 - current;
    }
    idat.Finish();
}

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
    const TBitmap* bitmap = indexed ? &source : &AsRgb24(source, converted);
    const int bitDepth = indexed ? bits : 8;
    const size_t width = static_cast<size_t>(bitmap->Width());
    const size_t rowBytes = indexed ? (width * static_cast<size_t>(bits) + 7) / 8 : width * 3;

    WriteHeader(stream, *bitmap, bitDepth, indexed ? 3 : 2);
    WriteMetadataChunks(stream, metadata);
    if (indexed) {
        WritePaletteChunks(stream, *bitmap, bitDepth);
    } else {
        WriteTrueColorTransparency(stream, *bitmap);
    }

    WriteImageData(RowFilter(*bitmap, indexed, rowBytes), bitmap->Height(), stream);
    WriteChunk(stream, "IEND", {});
}

} // namespace quillora
