// WebP reader over libwebp: lossy and lossless, still or animated (the first
// frame on the animation's canvas), alpha composed over white; an embedded
// ICC profile is handed to the colour path, and a photo is turned upright by
// the Orientation of its EXIF chunk, as a JPEG's is.
#include "files/readers/ExifOrientation.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/RgbaRows.h"
#include "files/readers/UprightTurn.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <string>
#include <vector>

namespace quillora {

namespace {

// Lossless WebP codes a run of one colour in no bits at all, so the data
// bounds no size: the format's own side limit (14 bits) and the memory
// checks do.
constexpr uint64_t kUnboundedExpansion = UINT64_MAX;

[[noreturn]] void RaiseWebpStatus(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        throw EOutOfMemory(SOutOfMemory);
    case VP8_STATUS_NOT_ENOUGH_DATA:
        RaiseBadImage("The WebP image ends unexpectedly.");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        RaiseBadImage("The WebP image uses a feature this reader does not support.");
    default:
        RaiseBadImage("The WebP image is damaged: its compressed data is not valid.");
    }
}

struct AnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation, drawn on the canvas as the animation
// shows it (the canvas starts transparent, so uncovered parts end white).
void DecodeFirstFrame(ByteSpan data, const WebPBitstreamFeatures& features, TBitmap& image) {
    // The decoder allocates the whole canvas at once: check its size first.
    CheckPictureSize(features.width, features.height, kUnboundedExpansion, "WebP");
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) {
        RaiseBadImage("The WebP decoder library does not match this program.");
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp{data.data(), data.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(
        WebPAnimDecoderNew(&webp, &options));
    if (decoder == nullptr) {
        RaiseBadImage("The animated WebP image is damaged: its frames cannot be read.");
    }
    WebPAnimInfo info{};
    WebPAnimDecoderGetInfo(decoder.get(), &info);
    CheckPictureSize(info.canvas_width, info.canvas_height, kUnboundedExpansion, "WebP");
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || canvas == nullptr) {
        RaiseBadImage("The animated WebP image is damaged: its first frame cannot be decoded.");
    }
    TBitmap decoded;
    PrepareRgbImageForOverwrite(decoded, static_cast<int32_t>(info.canvas_width),
                                static_cast<int32_t>(info.canvas_height));
    PutRgbaRows(decoded, canvas, static_cast<size_t>(info.canvas_width) * 4, {4, false});
    image.Assign(&decoded);
}

// A still picture; opaque ones decode straight into the picture's rows.
void DecodeStill(ByteSpan data, const WebPBitstreamFeatures& features, TBitmap& image) {
    CheckPictureSize(features.width, features.height, kUnboundedExpansion, "WebP");
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        RaiseBadImage("The WebP decoder library does not match this program.");
    }
    TBitmap decoded;
    PrepareRgbImageForOverwrite(decoded, features.width, features.height);
    std::vector<uint8_t> rgba;
    if (features.has_alpha != 0) {
        CheckDecodeBuffer(features.width, features.height, 4);
        rgba.resize(static_cast<size_t>(features.width) * features.height * 4);
        config.output.colorspace = MODE_RGBA;
        config.output.u.RGBA.rgba = rgba.data();
        config.output.u.RGBA.stride = features.width * 4;
        config.output.u.RGBA.size = rgba.size();
    } else {
        // The picture's rows lie bottom-up: the top row and a negative stride.
        const ptrdiff_t stride =
            features.height > 1 ? decoded.ScanLine(1) - decoded.ScanLine(0)
                                : -static_cast<ptrdiff_t>(BytesPerRow(features.width, pf24bit));
        config.output.colorspace = MODE_BGR;
        config.output.u.RGBA.rgba = decoded.ScanLine(0);
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size =
            static_cast<size_t>(-stride) * static_cast<size_t>(features.height);
    }
    config.output.is_external_memory = 1;
    const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        RaiseWebpStatus(status);
    }
    if (!rgba.empty()) {
        PutRgbaRows(decoded, rgba.data(), static_cast<size_t>(features.width) * 4, {4, false});
    }
    image.Assign(&decoded);
}

// Decodes data into image; returns whether the file carries transparency.
bool DecodeWebp(ByteSpan data, TBitmap& image) {
    if (data.size() < 12 || std::string(data.begin(), data.begin() + 4) != "RIFF" ||
        std::string(data.begin() + 8, data.begin() + 12) != "WEBP") {
        RaiseInvalidFormat("WebP");
    }
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) {
        RaiseWebpStatus(status);
    }
    if (features.has_animation != 0) {
        DecodeFirstFrame(data, features, image);
    } else {
        DecodeStill(data, features, image);
    }
    return features.has_alpha != 0;
}

struct DemuxDelete {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// The extended header's flags of the chunks that follow the picture.
constexpr uint8_t kIccFlag = 0x20;
constexpr uint8_t kExifFlag = 0x08;

// The ICC profile and the camera data (TIFF-structured) of the chunks the
// extended header announces; a chunk that cannot be found is no reason to
// refuse the picture.
TEmbeddedData EmbeddedChunks(ByteSpan data) {
    TEmbeddedData found;
    if (data.size() < 21 || std::string(data.begin() + 12, data.begin() + 16) != "VP8X" ||
        (data[20] & (kIccFlag | kExifFlag)) == 0) {
        return found;
    }
    const WebPData webp{data.data(), data.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDelete> demuxer(WebPDemux(&webp));
    if (demuxer == nullptr) {
        return found;
    }
    auto take = [&](const char* fourcc, uint8_t flag) {
        std::vector<uint8_t> content;
        WebPChunkIterator chunk{};
        if ((data[20] & flag) != 0 && WebPDemuxGetChunk(demuxer.get(), fourcc, 1, &chunk) != 0) {
            content.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        return content;
    };
    found.IccProfile = take("ICCP", kIccFlag);
    // Some writers keep the JPEG segment's "Exif\0\0" in front of the EXIF data.
    const std::vector<uint8_t> exif = take("EXIF", kExifFlag);
    const ByteSpan tiff = WithoutExifPrefix(exif);
    found.Exif.assign(tiff.begin(), tiff.end());
    return found;
}

class TWebPGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TWebPGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override {
        SetTransparent(DecodeWebp(data, MutableImage()));
        const TEmbeddedData found = EmbeddedChunks(data);
        TurnUpright(MutableImage(), TiffDataOrientation(found.Exif));
        SetExif(found.Exif);
        SetIccProfile(found.IccProfile);
    }
};

} // namespace

const TGraphicClass TWebPGraphicClassRef = GraphicClassOf<TWebPGraphic>("TWebPGraphic");

} // namespace quillora
