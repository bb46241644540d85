// JPEG reader over libjpeg: greyscale, YCbCr, RGB, CMYK and YCCK become
// 24-bit RGB. Warnings (a truncated stream, junk before a marker) are not
// errors: libjpeg decodes what is there and leaves the missing blocks at zero,
// which shows as mid grey. A photo is turned upright by the Orientation in
// its Exif segment.
#include "files/JpegErrors.h"
#include "files/colour/SrgbConversion.h"
#include "files/colour/SrgbTransforms.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/JpegPreview.h"
#include "files/readers/LibraryGuard.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "files/readers/UprightTurn.h"
#include "platform/DamageReport.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"

#include <cstdio>   // jpeglib.h needs FILE
#include <jerror.h> // the warnings' codes
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quillora {

namespace {

// With Huffman coding every 8x8 block of a scan costs at least one bit. An
// arithmetic coder can spend less on flat blocks; an eighth of a bit is far
// below what real files spend.
constexpr uint64_t kMaxPixelsPerByteHuffman = 64 * 8;
constexpr uint64_t kMaxPixelsPerByteArithmetic = 64 * 8 * 8;
// Every scan of a progressive file passes over the whole picture; real files
// have a dozen, a hostile one could have thousands of tiny ones.
constexpr int kMaxScans = 500;

struct JpegErrorManager {
    jpeg_error_mgr Manager; // first: libjpeg hands back a pointer to it
    jpeg_progress_mgr Progress;
    std::jmp_buf Jump;
    int Code = 0;
    bool TooManyScans = false;
    // Fixed buffers: the callbacks end in a jump and must not allocate.
    char Text[JMSG_LENGTH_MAX] = {};
    char Warning[JMSG_LENGTH_MAX] = {};
};

JpegErrorManager& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<JpegErrorManager*>(info->err);
}

[[noreturn]] void OnJpegError(j_common_ptr info) {
    ErrorsOf(info).Code = info->err->msg_code;
    info->err->format_message(info, ErrorsOf(info).Text);
    std::longjmp(ErrorsOf(info).Jump, 1);
}

// Nothing is printed. The first warning (a stream cut short, corrupt data)
// is kept as the file's damage; notes about unknown but harmless header
// values are not damage.
void OnJpegMessage(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    JpegErrorManager& errors = ErrorsOf(info);
    if (level < 0 && errors.Warning[0] == '\0' && code != JWRN_JFIF_MAJOR &&
        code != JWRN_ADOBE_XFORM && code != JWRN_BOGUS_ICC) {
        info->err->format_message(info, errors.Warning);
    }
}

void OnJpegProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        ErrorsOf(info).TooManyScans = true;
        std::longjmp(ErrorsOf(info).Jump, 1);
    }
}

[[noreturn]] void RaiseJpegError(const JpegErrorManager& errors) {
    if (errors.TooManyScans) {
        throw EJPEG("The JPEG image has more than " + std::to_string(kMaxScans) + " scans");
    }
    throw MakeJpegError(errors.Code, errors.Text);
}

class JpegDecompressor {
  public:
    JpegDecompressor() = default;
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;
    ~JpegDecompressor() { jpeg_destroy_decompress(&Info); }
    jpeg_decompress_struct Info{};
};

// Adobe writes CMYK (and YCCK, which libjpeg turns into CMYK) inverted.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int32_t width, bool inverted) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = cmyk + 4 * static_cast<size_t>(x);
        auto ink = [&](uint8_t c) {
            const unsigned k = inverted ? p[3] : 255u - p[3];
            const unsigned v = inverted ? c : 255u - c;
            return static_cast<uint8_t>((v * k + 127) / 255);
        };
        bgr[3 * x] = ink(p[2]);
        bgr[3 * x + 1] = ink(p[1]);
        bgr[3 * x + 2] = ink(p[0]);
    }
}

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;

// The first Exif segment; other APP1 segments (XMP) are passed by.
ByteSpan ExifSegment(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        const ByteSpan segment(m->data, m->data_length);
        if (m->marker == kExifMarker && segment.size() >= 4 &&
            std::equal(segment.begin(), segment.begin() + 4, "Exif")) {
            return segment;
        }
    }
    return {};
}

// The ICC profile split over APP2 segments, put together in their order;
// empty when a piece is missing or numbered wrongly.
std::vector<uint8_t> IccProfile(jpeg_decompress_struct& info) {
    JOCTET* bytes = nullptr;
    unsigned int size = 0;
    if (jpeg_read_icc_profile(&info, &bytes, &size) == FALSE || bytes == nullptr) {
        return {};
    }
    std::vector<uint8_t> profile(bytes, bytes + size);
    std::free(bytes);
    return profile;
}

bool Transposes(TOrientation orientation) {
    return orientation >= TOrientation::Transposed;
}

// The largest shrink (1/8, 1/4, 1/2) whose picture still covers the given
// stored-orientation size; 1 when none does.
unsigned CoveringDenominator(const jpeg_decompress_struct& info, uint64_t coverWidth,
                             uint64_t coverHeight) {
    for (unsigned denominator : {8u, 4u, 2u}) {
        // libjpeg rounds a shrunk size up.
        const uint64_t width = (uint64_t{info.image_width} + denominator - 1) / denominator;
        const uint64_t height = (uint64_t{info.image_height} + denominator - 1) / denominator;
        if (width >= coverWidth && height >= coverHeight) {
            return denominator;
        }
    }
    return 1;
}

// Decodes into image, upright, and hands the profile and EXIF to graphic. With a cover size,
// decodes shrunk to the smallest DCT scale that covers it; fullWidth and fullHeight then tell the
// upright size of a full decode.
void DecodeJpeg(ByteSpan data, TBitmap& image, int32_t coverWidth = 0, int32_t coverHeight = 0,
                int32_t* fullWidth = nullptr, int32_t* fullHeight = nullptr,
                TGraphic* graphic = nullptr) {
    JpegErrorManager errors{};
    JpegDecompressor d;
    jpeg_decompress_struct& info = d.Info;
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = OnJpegError;
    errors.Manager.emit_message = OnJpegMessage;
    errors.Progress.progress_monitor = OnJpegProgress;
    if (!RunGuarded(errors.Jump, [&] {
            jpeg_create_decompress(&info);
            info.progress = &errors.Progress;
            jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
            jpeg_save_markers(&info, kExifMarker, 0xFFFF);
            jpeg_save_markers(&info, kIccMarker, 0xFFFF);
            jpeg_read_header(&info, TRUE);
        })) {
        RaiseJpegError(errors);
    }
    const ByteSpan exif = ExifSegment(info);
    const TOrientation orientation = ExifSegmentOrientation(exif);
    std::vector<uint8_t> profile = IccProfile(info);
    const uint64_t perByte =
        info.arith_code ? kMaxPixelsPerByteArithmetic : kMaxPixelsPerByteHuffman;
    CheckPictureSize(info.image_width, info.image_height, (data.size() + 1024) * perByte, "JPEG");
    // Whole-picture coefficient buffers of progressive files come from this
    // pool; beyond it libjpeg fails instead of asking for backing store.
    info.mem->max_memory_to_use = static_cast<long>(PictureMemoryBudget());

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK goes through its profile here, as no working bitmap can hold it.
    const std::shared_ptr<const TSrgbTransform> cmykTransform =
        cmyk ? SrgbTransformFor(profile, info.saw_Adobe_marker ? TColourInput::CmykInverted
                                                               : TColourInput::Cmyk)
             : nullptr;
    // Anything else (JCS_UNKNOWN) is refused by libjpeg with its own code.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    const bool transposes = Transposes(orientation);
    if (fullWidth != nullptr && fullHeight != nullptr) {
        *fullWidth = static_cast<int32_t>(transposes ? info.image_height : info.image_width);
        *fullHeight = static_cast<int32_t>(transposes ? info.image_width : info.image_height);
    }
    if (coverWidth > 0 && coverHeight > 0) {
        info.scale_num = 1;
        info.scale_denom = transposes
                               ? CoveringDenominator(info, static_cast<uint64_t>(coverHeight),
                                                     static_cast<uint64_t>(coverWidth))
                               : CoveringDenominator(info, static_cast<uint64_t>(coverWidth),
                                                     static_cast<uint64_t>(coverHeight));
    }
    if (!RunGuarded(errors.Jump, [&] { jpeg_start_decompress(&info); })) {
        RaiseJpegError(errors);
    }
    const auto width = static_cast<int32_t>(info.output_width);
    const auto height = static_cast<int32_t>(info.output_height);
    TBitmap decoded;
    // Every row is decoded (a truncated stream too), straight into the picture
    // unless it needs converting from CMYK.
    PrepareRgbImageForOverwrite(decoded, width, height);
    std::vector<uint8_t> cmykRow(cmyk ? static_cast<size_t>(width) * 4 : 0);
    JSAMPROW row = nullptr;
    JDIMENSION got = 0;
    for (int32_t y = 0; y < height; ++y) {
        row = cmyk ? cmykRow.data() : decoded.ScanLine(y);
        if (!RunGuarded(errors.Jump, [&] { got = jpeg_read_scanlines(&info, &row, 1); })) {
            RaiseJpegError(errors);
        }
        if (got != 1) {
            // A memory source never suspends; guard against a loop all the same.
            throw MakeJpegError(0);
        }
        if (cmykTransform) {
            cmykTransform->Convert(cmykRow.data(), decoded.ScanLine(y),
                                   static_cast<uint32_t>(width));
        } else if (cmyk) {
            CmykRowToBgr(cmykRow.data(), decoded.ScanLine(y), width, info.saw_Adobe_marker);
        }
    }
    if (errors.Warning[0] != '\0') {
        ReportDamage(errors.Warning);
    }
    if (coverWidth > 0 && coverHeight > 0 && !cmyk) {
        // A preview shows the colours the full load will give.
        ConvertToSrgb(decoded, profile);
    }
    TurnUpright(decoded, orientation);
    image.Assign(&decoded);
    if (graphic != nullptr) {
        graphic->SetIccProfile(cmyk ? std::vector<uint8_t>{} : profile);
        graphic->SetExif(exif.size() > 6 ? exif.subspan(6) : ByteSpan{});
    }
}

class TJPEGImage : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TJPEGImageClassRef; }
    void LoadFromStream(ByteSpan data) override {
        DecodeJpeg(data, MutableImage(), 0, 0, nullptr, nullptr, this);
    }
};

} // namespace

TFullSize ReadJpegPreview(ByteSpan data, int32_t coverWidth, int32_t coverHeight,
                          TBitmap& preview) {
    TFullSize full;
    DecodeJpeg(data, preview, std::max(coverWidth, 1), std::max(coverHeight, 1), &full.Width,
               &full.Height);
    return full;
}

const TGraphicClass TJPEGImageClassRef = GraphicClassOf<TJPEGImage>("TJPEGImage");

} // namespace quillora
