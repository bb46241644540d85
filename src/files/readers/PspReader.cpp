// Paint Shop Pro reader for files of Paint Shop Pro 5 and later: the
// composite image when the file carries one (version 6 files onwards), else
// the first raster layer on a white canvas. Channels are stored raw, run-length
// encoded or deflated (the format's "LZ77"); 1-, 4- and 8-bit pictures use a
// palette, 24- and 48-bit ones red, green and blue channels. A transparency
// mask is composed over white.
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "Paint Shop Pro";
constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";
constexpr size_t kSignatureChecked = sizeof(kSignature) - 1; // some writers pad with garbage
constexpr uint16_t kVersion5 = 3; // Paint Shop Pro 5 writes major version 3

enum TBlockId : uint16_t {
    biImageAttributes = 0,
    biColourPalette = 2,
    biLayerBank = 3,
    biLayer = 4,
    biChannel = 5,
    biCompositeImage = 9,
    biCompositeBank = 16,
    biCompositeAttributes = 17,
    biJpegImage = 18
};
enum TCompression : uint16_t { pcNone = 0, pcRle = 1, pcLz77 = 2 };
enum TBitmapType : uint16_t {
    btImage = 0,
    btTransparencyMask = 1,
    btComposite = 8,
    btCompositeMask = 9
};

class TPSPGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TPSPGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override;
};

struct TBlock {
    uint16_t Id = 0;
    ByteSpan Body;
};

// Walks the blocks of a span: "~BK\0", the block id, (in version 5 files)
// the length of the block's first chunk, and the length of what follows.
class TBlockWalker {
  public:
    TBlockWalker(ByteSpan data, bool v5) : FIn(data), FV5(v5) {}

    // True at a block; false at the end or at data that is not a block.
    bool AtBlock() const {
        const ByteSpan rest = FIn.Data().subspan(FIn.Position());
        return rest.size() >= 4 && std::memcmp(rest.data(), "~BK\0", 4) == 0;
    }

    TBlock Next() {
        if (!AtBlock()) {
            RaiseInvalidFormat(kFormat);
        }
        FIn.Skip(4);
        TBlock block;
        block.Id = FIn.U16LE();
        if (FV5) {
            FIn.Skip(4);
        }
        block.Body = FIn.Read(FIn.U32LE());
        return block;
    }

    TByteReader& Reader() { return FIn; }

  private:
    TByteReader FIn;
    bool FV5;
};

// Version 6 chunks start with their own length, which lets later versions
// add fields: reads that length and returns where the chunk ends.
size_t ChunkEnd(TByteReader& in, size_t minimum) {
    const size_t start = in.Position();
    const uint32_t size = in.U32LE();
    if (size < minimum) {
        RaiseInvalidFormat(kFormat);
    }
    return start + size;
}

struct TChannel {
    uint16_t BitmapType = 0;
    uint16_t ChannelType = 0; // 0: the only channel, 1..3: red, green, blue
    uint32_t Uncompressed = 0;
    ByteSpan Data;
};

TChannel ReadChannel(ByteSpan body, bool v5) {
    TByteReader in(body);
    const size_t end = v5 ? 0 : ChunkEnd(in, 16);
    TChannel channel;
    const uint32_t compressed = in.U32LE();
    channel.Uncompressed = in.U32LE();
    channel.BitmapType = in.U16LE();
    channel.ChannelType = in.U16LE();
    if (!v5) {
        in.Seek(end);
    }
    channel.Data = in.Read(compressed);
    return channel;
}

TColorMap ReadPalette(ByteSpan body, bool v5) {
    TByteReader in(body);
    const size_t end = v5 ? 0 : ChunkEnd(in, 8);
    const uint32_t count = in.U32LE();
    if (!v5) {
        in.Seek(end);
    }
    TColorMap map{};
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 256); ++i) {
        const uint8_t b = in.U8();
        const uint8_t g = in.U8();
        const uint8_t r = in.U8();
        in.Skip(1);
        map[i] = {r, g, b};
    }
    return map;
}

// A picture stored as channels: the composite image or one layer.
struct TRaster {
    int64_t Width = 0;
    int64_t Height = 0;
    int Bits = 24;
    uint16_t Compression = pcNone;
    bool Grey = false;
    std::optional<TColorMap> Palette;
    std::vector<TChannel> Channels;
};

// The most bytes a channel's data can expand to.
uint64_t MaxExpansion(const TChannel& channel, uint16_t compression) {
    const uint64_t size = channel.Data.size();
    switch (compression) {
    case pcRle:
        return (size + 1) / 2 * 127; // a count above 128 and one byte give up to 127
    case pcLz77:
        return size * 1032 + 1024; // deflate's largest ratio
    default:
        return size;
    }
}

class TInflater {
  public:
    TInflater() {
        if (inflateInit(&FStream) != Z_OK) {
            RaiseOutOfMemory();
        }
    }
    ~TInflater() { inflateEnd(&FStream); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    void Inflate(ByteSpan input, std::span<uint8_t> output) {
        FStream.next_in = const_cast<Bytef*>(input.data());
        FStream.avail_in = static_cast<uInt>(input.size());
        size_t produced = 0;
        while (produced < output.size()) {
            const size_t step = std::min<size_t>(output.size() - produced, 1u << 30);
            FStream.next_out = output.data() + produced;
            FStream.avail_out = static_cast<uInt>(step);
            const int result = inflate(&FStream, Z_NO_FLUSH);
            produced += step - FStream.avail_out;
            if (result == Z_STREAM_END) {
                break;
            }
            if (result == Z_BUF_ERROR && FStream.avail_in == 0) {
                throw EReadError(SReadError);
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                RaiseBadImage("The Paint Shop Pro file holds damaged compressed data.");
            }
        }
        if (produced < output.size()) {
            RaiseBadImage("A Paint Shop Pro channel holds less data than its picture needs.");
        }
    }

  private:
    z_stream FStream{};
};

// Expands a channel of rows of rowBytes. Stored channels pad their rows to
// four bytes; the uncompressed length tells which layout a channel uses.
struct TPlane {
    std::vector<uint8_t> Bytes;
    size_t Stride = 0;
    const uint8_t* Row(int64_t y) const { return Bytes.data() + static_cast<size_t>(y) * Stride; }
};

TPlane Expand(const TChannel& channel, uint16_t compression, uint64_t rowBytes, int64_t rows) {
    const uint64_t padded = (rowBytes + 3) / 4 * 4;
    const auto height = static_cast<uint64_t>(rows);
    TPlane plane;
    plane.Stride = static_cast<size_t>(channel.Uncompressed >= padded * height ? padded : rowBytes);
    const uint64_t needed = plane.Stride * height;
    if (needed > MaxExpansion(channel, compression)) {
        if (compression == pcNone) {
            throw EReadError(SReadError);
        }
        RaiseBadImage("A Paint Shop Pro channel holds less data than its picture needs.");
    }
    plane.Bytes.resize(static_cast<size_t>(needed));
    const std::span<uint8_t> out(plane.Bytes);
    if (compression == pcNone) {
        std::memcpy(out.data(), channel.Data.data(), out.size());
    } else if (compression == pcLz77) {
        TInflater().Inflate(channel.Data, out);
    } else {
        // A count above 128 repeats the next byte count - 128 times; any
        // other count copies that many bytes.
        TByteReader in(channel.Data);
        size_t filled = 0;
        while (filled < out.size()) {
            const uint8_t count = in.U8();
            const size_t n =
                std::min<size_t>(count > 128 ? count - 128 : count, out.size() - filled);
            if (count > 128) {
                std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(filled), n, in.U8());
            } else {
                in.ReadInto(out.subspan(filled, n));
                in.Skip(count - n);
            }
            filled += n;
        }
    }
    return plane;
}

const TChannel* FindChannel(const TRaster& raster, bool mask, uint16_t channelType) {
    for (const TChannel& c : raster.Channels) {
        const bool isMask = c.BitmapType == btTransparencyMask || c.BitmapType == btCompositeMask;
        const bool isImage = c.BitmapType == btImage || c.BitmapType == btComposite;
        if ((mask && isMask) || (!mask && isImage && c.ChannelType == channelType)) {
            return &c;
        }
    }
    return nullptr;
}

// The bytes of one row of one colour channel.
uint64_t RowBytes(const TRaster& raster) {
    const auto width = static_cast<uint64_t>(raster.Width);
    return raster.Bits == 48   ? width * 2
           : raster.Bits == 24 ? width
                               : (width * raster.Bits + 7) / 8;
}

// The most pixels the raster's first colour channel can describe.
uint64_t MaxPixels(const TRaster& raster) {
    const TChannel* first = FindChannel(raster, false, raster.Bits >= 24 ? 1 : 0);
    if (first == nullptr) {
        RaiseBadImage("A Paint Shop Pro picture lacks a colour channel.");
    }
    return MaxPixelsForRows(raster.Width, RowBytes(raster),
                            MaxExpansion(*first, raster.Compression));
}

// Draws the raster onto picture with its top-left corner at (left, top),
// composed over what is there (white) through its transparency mask.
void DrawRaster(const TRaster& raster, TBitmap& picture, int64_t left, int64_t top) {
    CheckPictureSize(raster.Width, raster.Height, MaxPixels(raster), kFormat);
    const bool colour = raster.Bits >= 24;
    if (!colour && !raster.Palette && !raster.Grey) {
        RaiseBadImage("The Paint Shop Pro file has no palette.");
    }
    std::vector<TPlane> planes;
    for (uint16_t type : colour ? std::vector<uint16_t>{1, 2, 3} : std::vector<uint16_t>{0}) {
        const TChannel* channel = FindChannel(raster, false, type);
        if (channel == nullptr) {
            RaiseBadImage("A Paint Shop Pro picture lacks a colour channel.");
        }
        planes.push_back(Expand(*channel, raster.Compression, RowBytes(raster), raster.Height));
    }
    std::optional<TPlane> alpha;
    if (const TChannel* mask = FindChannel(raster, true, 0)) {
        alpha =
            Expand(*mask, raster.Compression, static_cast<uint64_t>(raster.Width), raster.Height);
    }
    // Greyscale pictures may come without a palette: spread the levels.
    TColorMap map = raster.Palette ? *raster.Palette : TColorMap{};
    if (!colour && !raster.Palette) {
        const int last = (1 << raster.Bits) - 1;
        for (int i = 0; i <= last; ++i) {
            const auto v = static_cast<uint8_t>(i * 255 / last);
            map[static_cast<size_t>(i)] = {v, v, v};
        }
    }
    const int64_t x0 = std::max<int64_t>(0, -left);
    const int64_t x1 = std::min<int64_t>(raster.Width, picture.Width() - left);
    for (int64_t y = std::max<int64_t>(0, -top);
         y < std::min<int64_t>(raster.Height, picture.Height() - top); ++y) {
        uint8_t* row = picture.ScanLine(static_cast<int32_t>(top + y));
        for (int64_t x = x0; x < x1; ++x) {
            const auto i = static_cast<size_t>(x);
            TRgb c;
            if (raster.Bits == 48) {
                auto sample = [&](int p) {
                    return Scale16To8(planes[p].Row(y)[i * 2] | planes[p].Row(y)[i * 2 + 1] << 8);
                };
                c = {sample(0), sample(1), sample(2)};
            } else if (colour) {
                c = {planes[0].Row(y)[i], planes[1].Row(y)[i], planes[2].Row(y)[i]};
            } else {
                const size_t bit = i * static_cast<size_t>(raster.Bits);
                const uint8_t byte = planes[0].Row(y)[bit / 8];
                c = map[(byte >> (8 - raster.Bits - bit % 8)) & ((1 << raster.Bits) - 1)];
            }
            const auto target = static_cast<int32_t>(left + x);
            if (alpha) {
                const uint8_t a = alpha->Row(y)[i];
                const uint8_t* under = row + static_cast<size_t>(target) * 3;
                c = {static_cast<uint8_t>((c.R * a + under[2] * (255 - a) + 127) / 255),
                     static_cast<uint8_t>((c.G * a + under[1] * (255 - a) + 127) / 255),
                     static_cast<uint8_t>((c.B * a + under[0] * (255 - a) + 127) / 255)};
            }
            PutRgb(row, target, c);
        }
    }
}

struct TImageAttributes {
    int64_t Width = 0;
    int64_t Height = 0;
    uint16_t Compression = 0;
    int Bits = 0;
    bool Grey = false;
};

TImageAttributes ReadAttributes(ByteSpan body, bool v5) {
    TByteReader in(body);
    if (!v5) {
        ChunkEnd(in, 4);
    }
    TImageAttributes a;
    a.Width = in.I32LE();
    a.Height = in.I32LE();
    in.Skip(9); // resolution and its unit
    a.Compression = in.U16LE();
    a.Bits = in.U16LE();
    in.Skip(6); // plane count, colour count
    a.Grey = in.U8() != 0;
    return a;
}

// Checks that the bits and compression of a picture are ones the reader knows.
void CheckRaster(const TRaster& raster) {
    const int bits = raster.Bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 48) {
        RaiseBadImage("Paint Shop Pro pictures of " + std::to_string(bits) +
                      " bits are not supported.");
    }
    if (raster.Compression > pcLz77) {
        RaiseBadImage("Unknown Paint Shop Pro compression.");
    }
}

// The composite image of a composite bank, if it has one stored as channels.
std::optional<TRaster> ReadComposite(ByteSpan bank, const TImageAttributes& attributes) {
    TBlockWalker blocks(bank, false);
    TByteReader& in = blocks.Reader();
    in.Seek(ChunkEnd(in, 8));
    // The attributes of every image come first, then the images in the same order.
    std::vector<TRaster> described;
    std::vector<bool> isComposite;
    size_t image = 0;
    while (blocks.AtBlock()) {
        const TBlock block = blocks.Next();
        TByteReader body(block.Body);
        if (block.Id == biCompositeAttributes) {
            const size_t end = ChunkEnd(body, 24);
            TRaster raster;
            raster.Width = body.I32LE();
            raster.Height = body.I32LE();
            raster.Bits = body.U16LE();
            raster.Compression = body.U16LE();
            body.Skip(6); // plane count, colour count
            isComposite.push_back(body.U16LE() == 0);
            body.Seek(end);
            raster.Grey = attributes.Grey;
            described.push_back(raster);
        } else if (block.Id == biCompositeImage || block.Id == biJpegImage) {
            const size_t index = image++;
            if (block.Id == biJpegImage || index >= described.size() || !isComposite[index] ||
                described[index].Compression > pcLz77) {
                continue;
            }
            TRaster raster = described[index];
            body.Seek(ChunkEnd(body, 8));
            TBlockWalker parts(block.Body.subspan(body.Position()), false);
            while (parts.AtBlock()) {
                const TBlock part = parts.Next();
                if (part.Id == biColourPalette) {
                    raster.Palette = ReadPalette(part.Body, false);
                } else if (part.Id == biChannel) {
                    raster.Channels.push_back(ReadChannel(part.Body, false));
                }
            }
            return raster;
        }
    }
    return std::nullopt;
}

// The first raster layer that holds pixels, and where it lies on the canvas.
std::optional<TRaster> ReadFirstLayer(ByteSpan bank, const TImageAttributes& attributes, bool v5,
                                      int64_t& left, int64_t& top) {
    TBlockWalker layers(bank, v5);
    while (layers.AtBlock()) {
        const TBlock block = layers.Next();
        if (block.Id != biLayer) {
            continue;
        }
        TByteReader in(block.Body);
        size_t end = 0;
        if (v5) {
            in.Skip(256); // name
        } else {
            end = ChunkEnd(in, 4 + 2 + 1 + 32);
            in.Skip(in.U16LE());
        }
        const uint8_t type = in.U8();
        int32_t rects[8];
        for (int32_t& v : rects) {
            v = in.I32LE();
        }
        // Version 5 calls raster layers "normal" (1) or leaves them undefined (0).
        const bool raster = v5 ? type <= 1 : type == 1;
        const int64_t width = static_cast<int64_t>(rects[6]) - rects[4];
        const int64_t height = static_cast<int64_t>(rects[7]) - rects[5];
        if (!raster || width <= 0 || height <= 0) {
            continue;
        }
        TRaster layer;
        layer.Width = width;
        layer.Height = height;
        layer.Bits = attributes.Bits;
        layer.Compression = attributes.Compression;
        layer.Grey = attributes.Grey;
        // The saved rectangle lies within the layer's rectangle.
        left = static_cast<int64_t>(rects[0]) + rects[4];
        top = static_cast<int64_t>(rects[1]) + rects[5];
        if (v5) {
            in.Skip(5 + 32 + 3 + 2 + 40 + 4); // to the channel blocks
        } else {
            in.Seek(end);
            // Later versions put extension blocks before the bitmap chunk.
            TBlockWalker extensions(block.Body.subspan(in.Position()), false);
            while (extensions.AtBlock()) {
                extensions.Next();
            }
            in.Skip(extensions.Reader().Position());
            in.Seek(ChunkEnd(in, 8));
        }
        TBlockWalker channels(block.Body.subspan(in.Position()), v5);
        while (channels.AtBlock()) {
            const TBlock part = channels.Next();
            if (part.Id == biChannel) {
                layer.Channels.push_back(ReadChannel(part.Body, v5));
            }
        }
        return layer;
    }
    return std::nullopt;
}

void TPSPGraphic::LoadFromStream(ByteSpan data) {
    TByteReader in(data);
    if (std::memcmp(in.Read(32).data(), kSignature, kSignatureChecked) != 0) {
        RaiseInvalidFormat(kFormat);
    }
    const uint16_t major = in.U16LE();
    in.Skip(2);
    if (major < kVersion5) {
        RaiseBadImage("Paint Shop Pro files older than version 5 are not supported.");
    }
    const bool v5 = major == kVersion5;
    std::optional<TImageAttributes> attributes;
    std::optional<TColorMap> palette;
    ByteSpan compositeBank;
    ByteSpan layerBank;
    TBlockWalker blocks(data.subspan(in.Position()), v5);
    while (blocks.AtBlock()) {
        const TBlock block = blocks.Next();
        if (block.Id == biImageAttributes) {
            attributes = ReadAttributes(block.Body, v5);
        } else if (block.Id == biColourPalette) {
            palette = ReadPalette(block.Body, v5);
        } else if (block.Id == biCompositeBank && !v5) {
            compositeBank = block.Body;
        } else if (block.Id == biLayerBank) {
            layerBank = block.Body;
        }
    }
    if (!attributes) {
        RaiseInvalidFormat(kFormat);
    }

    TBitmap picture;
    std::optional<TRaster> raster;
    if (!compositeBank.empty()) {
        raster = ReadComposite(compositeBank, *attributes);
    }
    if (raster) {
        if (!raster->Palette) {
            raster->Palette = palette;
        }
        CheckRaster(*raster);
        StartPicture(picture, raster->Width, raster->Height, MaxPixels(*raster), kFormat);
        DrawRaster(*raster, picture, 0, 0);
    } else {
        int64_t left = 0;
        int64_t top = 0;
        raster = ReadFirstLayer(layerBank, *attributes, v5, left, top);
        if (!raster) {
            RaiseBadImage("The Paint Shop Pro file holds no raster layer.");
        }
        raster->Palette = palette;
        CheckRaster(*raster);
        // The canvas may be larger than any layer; bound it by what the
        // whole file could expand to.
        const uint64_t fileMax = static_cast<uint64_t>(data.size()) * 1032 + 1024;
        StartPicture(picture, attributes->Width, attributes->Height, fileMax, kFormat);
        DrawRaster(*raster, picture, left, top);
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TPSPGraphicClassRef = GraphicClassOf<TPSPGraphic>("TPSPGraphic");

} // namespace quillora
