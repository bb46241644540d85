// GIF reader over giflib: the first frame, placed at its position on the
// logical screen. The screen is enlarged to cover every frame's rectangle;
// the transparent pixels of the first frame and the area it does not reach
// stay white. Later frames are skipped without decoding their pixels.
#include "files/readers/GifReader.h"

#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/DamageReport.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillora {

namespace {

// An LZW code has at least 3 bits and stands for at most 4096 pixels.
constexpr uint64_t kMaxPixelsPerByte = 4096 * 8 / 3;

struct GifSource {
    ByteSpan Data;
    size_t Position = 0;
};

int ReadGifData(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t count =
        std::min(static_cast<size_t>(std::max(length, 0)), source->Data.size() - source->Position);
    if (count > 0) {
        std::memcpy(out, source->Data.data() + source->Position, count);
        source->Position += count;
    }
    return static_cast<int>(count);
}

[[noreturn]] void RaiseGifError(int code) {
    switch (code) {
    case D_GIF_ERR_NOT_GIF_FILE:
        throw GIFException("Invalid GIF signature");
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
        throw GIFException("Premature end of GIF data");
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        throw EOutOfMemory(SOutOfMemory);
    case D_GIF_ERR_WRONG_RECORD:
        throw GIFException("Unknown GIF block type");
    case D_GIF_ERR_DATA_TOO_BIG:
        throw GIFException("GIF image data is larger than its frame");
    case D_GIF_ERR_IMAGE_DEFECT:
        throw GIFException("GIF image data is corrupt");
    default: {
        const char* text = GifErrorString(code);
        throw GIFException(std::string("Invalid GIF image: ") + (text != nullptr ? text : "error"));
    }
    }
}

class GifHandle {
  public:
    explicit GifHandle(GifSource& source) {
        int error = 0;
        Gif = DGifOpen(&source, ReadGifData, &error);
        if (Gif == nullptr) {
            RaiseGifError(error);
        }
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;
    ~GifHandle() {
        int error = 0;
        DGifCloseFile(Gif, &error);
    }
    // Raises the handle's error when a giflib call failed.
    void Check(int result) const {
        if (result == GIF_ERROR) {
            RaiseGifError(Gif->Error);
        }
    }
    GifFileType* Gif = nullptr;
};

struct FirstFrame {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int Transparent = NO_TRANSPARENT_COLOR;
    // Indices outside the file's map are black; a file without any map gets
    // a grey ramp, so index 0 is black.
    TColorMap Colors{};
    std::vector<uint8_t> Indices; // Width x Height, top row first
};

void TakeColorMap(const ColorMapObject* map, FirstFrame& frame) {
    if (map == nullptr) {
        frame.Colors = GreyRamp();
        return;
    }
    const int count = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
        frame.Colors[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    }
}

// Interlaced frames store rows in four passes: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int32_t y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    constexpr int32_t start[] = {0, 4, 2, 1};
    constexpr int32_t step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int32_t y = start[pass]; y < height; y += step[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

void ReadFirstFrame(const GifHandle& h, const GifSource& source, int transparent,
                    FirstFrame& frame) {
    const GifImageDesc& desc = h.Gif->Image;
    frame = FirstFrame{desc.Left, desc.Top, desc.Width, desc.Height, transparent, {}, {}};
    try {
        CheckPictureSize(desc.Width, desc.Height,
                         (source.Data.size() - source.Position + 16) * kMaxPixelsPerByte, "GIF");
    } catch (const EInvalidGraphic& e) {
        throw GIFException(e.Message());
    }
    TakeColorMap(desc.ColorMap != nullptr ? desc.ColorMap : h.Gif->SColorMap, frame);
    frame.Indices.resize(static_cast<size_t>(frame.Width) * frame.Height);
    for (int32_t y : RowOrder(frame.Height, desc.Interlace)) {
        h.Check(DGifGetLine(h.Gif, frame.Indices.data() + static_cast<size_t>(y) * frame.Width,
                            frame.Width));
    }
}

void SkipFrameData(const GifHandle& h) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    h.Check(DGifGetCode(h.Gif, &codeSize, &block));
    while (block != nullptr) {
        h.Check(DGifGetCodeNext(h.Gif, &block));
    }
}

// Reads an extension; a graphic control block seen before the first frame
// sets that frame's transparent index.
void ReadExtension(const GifHandle& h, bool beforeFirstFrame, int& transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    h.Check(DGifGetExtension(h.Gif, &code, &block));
    GraphicsControlBlock control{};
    if (beforeFirstFrame && code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
    }
    while (block != nullptr) {
        h.Check(DGifGetExtensionNext(h.Gif, &block));
    }
}

void DecodeGif(ByteSpan data, TBitmap& image) {
    GifSource source{data};
    GifHandle h(source);
    int32_t width = std::max(h.Gif->SWidth, 0);
    int32_t height = std::max(h.Gif->SHeight, 0);
    FirstFrame first;
    bool haveFirst = false;
    int transparent = NO_TRANSPARENT_COLOR;
    try {
        for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
            h.Check(DGifGetRecordType(h.Gif, &type));
            if (type == EXTENSION_RECORD_TYPE) {
                ReadExtension(h, !haveFirst, transparent);
            } else if (type == IMAGE_DESC_RECORD_TYPE) {
                h.Check(DGifGetImageDesc(h.Gif));
                const GifImageDesc& desc = h.Gif->Image;
                width = std::max(width, desc.Left + desc.Width);
                height = std::max(height, desc.Top + desc.Height);
                if (haveFirst) {
                    SkipFrameData(h);
                } else {
                    ReadFirstFrame(h, source, transparent, first);
                    haveFirst = true;
                }
            }
        }
    } catch (const GIFException& e) {
        // Damage after the first frame (a cut-off animation, a missing
        // trailer) only loses frames that are never shown.
        if (!haveFirst) {
            throw;
        }
        ReportDamage(std::string("the frames after the first are damaged (") + e.what() + ")");
    }
    if (!haveFirst) {
        throw GIFException("The GIF file holds no image");
    }
    try {
        CheckPictureSize(width, height, (data.size() + 16) * kMaxPixelsPerByte, "GIF");
    } catch (const EInvalidGraphic& e) {
        throw GIFException(e.Message());
    }

    TBitmap decoded;
    PrepareRgbImage(decoded, width, height);
    for (int32_t y = 0; y < first.Height; ++y) {
        uint8_t* row = decoded.ScanLine(first.Top + y);
        const uint8_t* indices = first.Indices.data() + static_cast<size_t>(y) * first.Width;
        for (int32_t x = 0; x < first.Width; ++x) {
            if (indices[x] == first.Transparent) {
                continue;
            }
            PutRgb(row, first.Left + x, first.Colors[indices[x]]);
        }
    }
    image.Assign(&decoded);
}

// Both GIF classes share the decoder; neither reports transparency.
class TGifReader : public TRasterGraphic {
  public:
    void LoadFromStream(ByteSpan data) override { DecodeGif(data, MutableImage()); }
};

class TGIFImage : public TGifReader {
  public:
    const TGraphicClass& ClassType() const override { return TGIFImageClassRef; }
};

class TGIFGraphic : public TGifReader {
  public:
    const TGraphicClass& ClassType() const override { return TGIFGraphicClassRef; }
};

} // namespace

const TGraphicClass TGIFImageClassRef = GraphicClassOf<TGIFImage>("TGIFImage");
const TGraphicClass TGIFGraphicClassRef = GraphicClassOf<TGIFGraphic>("TGIFGraphic");

} // namespace quillora
