// JPEG XL reader over libjxl: bare codestreams and the ISO container alike;
// the first frame of an animation; the file's orientation applied by the
// decoder; alpha composed over white. Pictures coded in the format's own
// perceptual space come out in sRGB; others keep their samples, and their
// profile goes to the colour path. An Exif box ahead of the picture (where
// cjxl puts it) goes to saves that keep the camera data.
#include "files/readers/ExifOrientation.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/RgbaRows.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"
#include "platform/ThreadBudget.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quillora {

namespace {

// The modular mode codes a flat picture in next to no bits, so the data
// bounds no size; the pixel limit and the memory checks do.
constexpr uint64_t kUnboundedExpansion = UINT64_MAX;
// What the decoder holds beside the picture: its float planes of colour and
// alpha.
constexpr uint64_t kDecoderBytesPerPixel = 16;

struct DecoderDestroy {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// Rows are found before decoding starts, so that the decoder's threads only
// write pixels, never touch the picture object.
struct OutputRows {
    std::vector<uint8_t*> Rows;
    TRgbaLayout Layout;
};

void WritePixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
    const auto* output = static_cast<const OutputRows*>(opaque);
    if (y >= output->Rows.size()) {
        return;
    }
    PutRgbaRow(static_cast<const uint8_t*>(pixels), output->Rows[y] + 3 * x,
               static_cast<int32_t>(count), output->Layout);
}

[[noreturn]] void RaiseDamaged() {
    RaiseBadImage("The JPEG XL image is damaged: its data cannot be decoded.");
}

// Collects the first Exif box as the decoder hands its content out, in a
// buffer that grows as needed up to a limit past which the box is dropped.
class TExifBox {
  public:
    // At the start of each box.
    void BoxStarts(JxlDecoder* decoder) {
        Finish(decoder);
        JxlBoxType type{};
        if (FState == TState::Waiting &&
            JxlDecoderGetBoxType(decoder, type, JXL_TRUE) == JXL_DEC_SUCCESS &&
            std::memcmp(type, "Exif", 4) == 0) {
            FBytes.resize(kFirstBytes);
            FDone = 0;
            Give(decoder);
        }
    }
    // The buffer is full: a larger one takes the rest. Past the limit the
    // rest still has to go somewhere, so it runs through the same buffer.
    void NeedsMore(JxlDecoder* decoder) {
        if (FState != TState::Collecting && FState != TState::Dropping) {
            RaiseDamaged();
        }
        FDone += FGiven - JxlDecoderReleaseBoxBuffer(decoder);
        if (FState == TState::Collecting && FBytes.size() * 2 <= kMaxExifBytes) {
            FBytes.resize(FBytes.size() * 2);
        } else {
            FState = TState::Dropping;
            FDone = 0;
        }
        Give(decoder);
    }
    // Ends the box being collected, if any.
    void Finish(JxlDecoder* decoder) {
        if (FState == TState::Collecting || FState == TState::Dropping) {
            FDone += FGiven - JxlDecoderReleaseBoxBuffer(decoder);
            FBytes.resize(FState == TState::Collecting ? FDone : 0);
            FState = TState::Finished;
        }
    }
    // The TIFF-structured data of the box; empty when there was none.
    std::vector<uint8_t> TiffData() const {
        const ByteSpan tiff = ExifBoxTiffData(FBytes);
        return {tiff.begin(), tiff.end()};
    }

  private:
    void Give(JxlDecoder* decoder) {
        FGiven = FBytes.size() - FDone;
        if (JxlDecoderSetBoxBuffer(decoder, FBytes.data() + FDone, FGiven) != JXL_DEC_SUCCESS) {
            RaiseDamaged();
        }
        if (FState == TState::Waiting) {
            FState = TState::Collecting;
        }
    }

    static constexpr size_t kFirstBytes = 64 * 1024;
    enum class TState { Waiting, Collecting, Dropping, Finished };
    TState FState = TState::Waiting;
    std::vector<uint8_t> FBytes;
    size_t FDone = 0;  // bytes of the box in FBytes before the buffer given
    size_t FGiven = 0; // size of the buffer given
};

JxlColorEncoding SrgbEncoding(bool grey) {
    JxlColorEncoding srgb{};
    srgb.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
    return srgb;
}

bool IsSrgb(const JxlColorEncoding& encoding) {
    return encoding.color_space != JXL_COLOR_SPACE_XYB &&
           encoding.color_space != JXL_COLOR_SPACE_UNKNOWN &&
           encoding.white_point == JXL_WHITE_POINT_D65 &&
           (encoding.color_space == JXL_COLOR_SPACE_GRAY ||
            encoding.primaries == JXL_PRIMARIES_SRGB) &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// Picks the colours the pixels come out in and returns their profile for
// the colour path, empty for sRGB. Samples kept in their original space
// (lossless) and pictures in a space the decoder can render (named spaces)
// come out as the file describes them. A lossy picture described by an ICC
// profile would come out in 8-bit linear light, losing its shadows: it is
// rendered in sRGB instead.
std::vector<uint8_t> ChooseOutputColours(JxlDecoder* decoder, const JxlBasicInfo& info) {
    JxlColorEncoding original{};
    if (info.uses_original_profile == JXL_FALSE &&
        JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           &original) != JXL_DEC_SUCCESS) {
        const JxlColorEncoding srgb = SrgbEncoding(info.num_color_channels == 1);
        JxlDecoderSetPreferredColorProfile(decoder, &srgb);
    }
    JxlColorEncoding encoding{};
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        IsSrgb(encoding)) {
        return {};
    }
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0) {
        return {};
    }
    std::vector<uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       profile.data(), size) != JXL_DEC_SUCCESS) {
        return {};
    }
    return profile;
}

// Decodes data into image, the pixels' profile into profile and the camera
// data into exif; returns whether the picture has an alpha channel.
bool DecodeJxl(ByteSpan data, TBitmap& image, std::vector<uint8_t>& profile,
               std::vector<uint8_t>& exif) {
    const JxlSignature signature = JxlSignatureCheck(data.data(), data.size());
    if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) {
        RaiseInvalidFormat("JPEG XL");
    }
    const std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    // Workers as the budget lends them; with none the runner works on this thread.
    const TThreadLoan loan(ThreadBudget() - 1);
    const std::unique_ptr<void, RunnerDestroy> runner(
        JxlThreadParallelRunnerCreate(nullptr, static_cast<size_t>(loan.Count())));
    if (decoder == nullptr || runner == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }
    // Boxes are looked at only where libjxl can unpack a compressed one.
    const bool boxes = JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE) == JXL_DEC_SUCCESS;
    if (JxlDecoderSubscribeEvents(decoder.get(),
                                  JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE |
                                      (boxes ? JXL_DEC_BOX : 0)) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data.data(), data.size()) != JXL_DEC_SUCCESS) {
        RaiseDamaged();
    }
    // The input stays open: a file that ends too soon then asks for more
    // instead of failing as damaged, and can be told apart.

    JxlBasicInfo info{};
    TExifBox exifBox;
    TBitmap decoded;
    OutputRows output;
    JxlPixelFormat pixelFormat{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                RaiseDamaged();
            }
            // The decoder turns the picture upright; the last four
            // orientations exchange width and height.
            const bool transposed = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const int64_t width = transposed ? info.ysize : info.xsize;
            const int64_t height = transposed ? info.xsize : info.ysize;
            CheckPictureSize(width, height, kUnboundedExpansion, "JPEG XL");
            CheckDecodeBuffer(width, height, kDecoderBytesPerPixel);
            PrepareRgbImageForOverwrite(decoded, static_cast<int32_t>(width),
                                        static_cast<int32_t>(height));
            output.Rows.resize(static_cast<size_t>(height));
            for (int32_t y = 0; y < height; ++y) {
                output.Rows[static_cast<size_t>(y)] = decoded.ScanLine(y);
            }
            const bool alpha = info.alpha_bits > 0;
            pixelFormat.num_channels = alpha ? 4 : 3;
            output.Layout = {alpha ? 4 : 3, alpha && info.alpha_premultiplied != 0};
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            profile = ChooseOutputColours(decoder.get(), info);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            if (output.Rows.empty() ||
                JxlDecoderSetImageOutCallback(decoder.get(), &pixelFormat, WritePixels, &output) !=
                    JXL_DEC_SUCCESS) {
                RaiseDamaged();
            }
            break;
        case JXL_DEC_BOX:
            exifBox.BoxStarts(decoder.get());
            break;
        case JXL_DEC_BOX_NEED_MORE_OUTPUT:
            exifBox.NeedsMore(decoder.get());
            break;
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; an animation's others are not read.
            image.Assign(&decoded);
            exifBox.Finish(decoder.get());
            exif = exifBox.TiffData();
            return info.alpha_bits > 0;
        case JXL_DEC_NEED_MORE_INPUT:
            RaiseBadImage("The JPEG XL image ends unexpectedly.");
        case JXL_DEC_SUCCESS:
            // Finished without a frame: nothing to show.
            RaiseDamaged();
        default:
            // An error, or an event never subscribed to.
            RaiseDamaged();
        }
    }
}

class TJPEGXLGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TJPEGXLGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override {
        std::vector<uint8_t> profile;
        std::vector<uint8_t> exif;
        SetTransparent(DecodeJxl(data, MutableImage(), profile, exif));
        SetIccProfile(profile);
        SetExif(exif);
    }
};

} // namespace

const TGraphicClass TJPEGXLGraphicClassRef = GraphicClassOf<TJPEGXLGraphic>("TJPEGXLGraphic");

} // namespace quillora
