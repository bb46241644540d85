// HEIF reader over libheif, for HEIC (HEVC) and AVIF (AV1) files alike: the
// primary image (the first picture of a collection or sequence), with the
// file's rotation, mirroring and crop applied so that a phone's photo opens
// upright; alpha composed over white; deeper samples reduced to 8 bits. The
// embedded profile, or one made from the file's colour code points, is
// handed to the colour path, and the EXIF block to saves that keep it.
#include "files/colour/NclxProfile.h"
#include "files/readers/ExifOrientation.h"
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/RgbaRows.h"
#include "platform/Errors.h"
#include "platform/RasterGraphic.h"
#include "platform/SizeCheck.h"
#include "platform/ThreadBudget.h"

#include <libheif/heif.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillora {

namespace {

// HEVC and AV1 code a flat picture in next to no bits, so the data bounds no
// size; the pixel limit and the memory checks do.
constexpr uint64_t kUnboundedExpansion = UINT64_MAX;
// What the codec holds beside the decoded copy: its planes of up to 16-bit
// samples (4:4:4 and alpha at worst).
constexpr uint64_t kDecoderBytesPerPixel = 8;

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

std::vector<uint8_t> ProfileFromNclx(heif_color_profile_nclx* rawNclx) {
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(rawNclx);
    if (nclx == nullptr) {
        return {};
    }
    return IccProfileFromNclx(static_cast<uint16_t>(nclx->color_primaries),
                              static_cast<uint16_t>(nclx->transfer_characteristics));
}

// What the pixels are in: the file's ICC profile, or a profile made from its
// colour code points; empty for sRGB, no description, or one that cannot be
// read (the picture then loads as it is). The container's description comes
// first; without one, the one the decoder found in the coded picture.
std::vector<uint8_t> ColourProfile(const heif_image_handle* handle, const heif_image* image) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        std::vector<uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
        if (profile.empty() ||
            heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
            return {};
        }
        return profile;
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        heif_image_handle_get_nclx_color_profile(handle, &nclx);
        return ProfileFromNclx(nclx);
    }
    default:
        break;
    }
    if (heif_image_get_color_profile_type(image) == heif_color_profile_type_nclx) {
        heif_color_profile_nclx* nclx = nullptr;
        heif_image_get_nclx_color_profile(image, &nclx);
        return ProfileFromNclx(nclx);
    }
    return {};
}

bool IsAv1(ByteSpan data) {
    const heif_brand2 brand = heif_read_main_brand(data.data(), static_cast<int>(data.size()));
    return brand == heif_fourcc_to_brand("avif") || brand == heif_fourcc_to_brand("avis");
}

[[noreturn]] void RaiseHeifError(const heif_error& error, const std::string& format) {
    if (error.code == heif_error_Memory_allocation_error) {
        throw EOutOfMemory(SOutOfMemory);
    }
    if (error.code == heif_error_Unsupported_feature &&
        error.subcode == heif_suberror_Unsupported_codec) {
        RaiseBadImage("This " + format + " image is coded with " +
                      (format == "AVIF" ? "AV1" : "HEVC") +
                      ", which the installed libheif has no decoder for.");
    }
    const std::string reason = error.message != nullptr ? error.message : "unknown fault";
    if (error.code == heif_error_Unsupported_feature ||
        error.code == heif_error_Unsupported_filetype) {
        RaiseBadImage("The " + format + " image uses a feature this reader does not support (" +
                      reason + ").");
    }
    RaiseBadImage("The " + format + " image is damaged: " + reason + ".");
}

void Check(const heif_error& error, const std::string& format) {
    if (error.code != heif_error_Ok) {
        RaiseHeifError(error, format);
    }
}

// The primary picture's EXIF block as TIFF-structured data, for saves that
// keep the camera data; empty when there is none or it is damaged. Its
// Orientation is not applied: the file's own transforms turn the picture.
std::vector<uint8_t> ExifBlock(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) {
        return {};
    }
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size <= 4 || size > kMaxExifBytes) {
        return {};
    }
    std::vector<uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) {
        return {};
    }
    const ByteSpan tiff = ExifBoxTiffData(block);
    return {tiff.begin(), tiff.end()};
}

// Decodes data into image, the colour description into profile and the
// camera data into exif; returns whether the picture has an alpha channel.
bool DecodeHeif(ByteSpan data, TBitmap& image, std::vector<uint8_t>& profile,
                std::vector<uint8_t>& exif) {
    if (data.size() < 12 ||
        heif_check_filetype(data.data(), static_cast<int>(data.size())) == heif_filetype_no) {
        RaiseInvalidFormat("HEIF");
    }
    const std::string format = IsAv1(data) ? "AVIF" : "HEIF";
    if (data.size() > INT_MAX) {
        RaiseBadImage("The " + format + " file is too large to read.");
    }
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (context == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }
    // A grid photo's tiles decode on threads the budget lends; with none, on
    // this thread.
    const TThreadLoan loan(ThreadBudget() - 1);
    heif_context_set_max_decoding_threads(context.get(), loan.Count());
    Check(heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(),
                                                     nullptr),
          format);
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), format);
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);

    // The size after rotation and crop, checked before anything is decoded.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    CheckPictureSize(width, height, kUnboundedExpansion, format);
    CheckDecodeBuffer(width, height, kDecoderBytesPerPixel);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(
        heif_decoding_options_alloc());
    if (options == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()),
          format);
    const std::unique_ptr<heif_image, ImageRelease> decodedImage(rawImage);

    const int channels = alpha ? 4 : 3;
    int stride = 0;
    const uint8_t* pixels =
        heif_image_get_plane_readonly(decodedImage.get(), heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(decodedImage.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(decodedImage.get(), heif_channel_interleaved);
    if (pixels == nullptr ||
        heif_image_get_bits_per_pixel(decodedImage.get(), heif_channel_interleaved) !=
            8 * channels ||
        decodedWidth != width || decodedHeight != height || stride < width * channels) {
        RaiseBadImage("The " + format + " image decodes to an unexpected pixel layout.");
    }
    TBitmap decoded;
    PrepareRgbImageForOverwrite(decoded, width, height);
    PutRgbaRows(decoded, pixels, static_cast<size_t>(stride),
                {channels, alpha && heif_image_is_premultiplied_alpha(decodedImage.get()) != 0});
    image.Assign(&decoded);
    profile = ColourProfile(handle.get(), decodedImage.get());
    exif = ExifBlock(handle.get());
    return alpha;
}

class THEIFGraphic : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return THEIFGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override {
        std::vector<uint8_t> profile;
        std::vector<uint8_t> exif;
        SetTransparent(DecodeHeif(data, MutableImage(), profile, exif));
        SetIccProfile(profile);
        SetExif(exif);
    }
};

} // namespace

const TGraphicClass THEIFGraphicClassRef = GraphicClassOf<THEIFGraphic>("THEIFGraphic");

} // namespace quillora
