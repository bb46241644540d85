/*
 * Encodes a bitmap as an AVIF file through libheif. A context and an AV1 encoder are set up with
 * quality, speed and thread count. The picture's blue-green-red rows are copied into an
 * interleaved RGB libheif image, the ICC profile and EXIF block are attached when present, and the
 * image is encoded. The context is then written to the stream through a callback. Each libheif
 * object is held in a TLibraryHandle paired with its release function. Library errors pass through
 * Check, while a stream failure is caught in the callback and rethrown once libheif returns.
 */
#include "files/AvifWriter.h"

#include "platform/AsRgb24.h"
#include "platform/Errors.h"
#include "platform/LibraryHandle.h"
#include "platform/ThreadBudget.h"

#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace quillora {

namespace {

// Allocation failures become EOutOfMemory; any other code becomes EInvalidGraphic carrying
// libheif's message, or a generic text when the message pointer is null.
[[noreturn]] void RaiseEncoderError(const heif_error& error) {
    if (error.code == heif_error_Memory_allocation_error) {
        throw EOutOfMemory(SOutOfMemory);
    }
    throw EInvalidGraphic(std::string("Cannot save as AVIF: ") +
                          (error.message != nullptr ? error.message : "the encoder failed"));
}

void Check(const heif_error& error) {
    if (error.code != heif_error_Ok) {
        RaiseEncoderError(error);
    }
}

// Hands libheif's output to the stream; a failing write is kept and
// rethrown once libheif has returned.
struct Output {
    TStream* Stream;
    std::exception_ptr Failure;
};

// No exception may unwind through libheif, so any write exception is stored in Output and an
// encoding error is returned instead, which makes heif_context_write stop.
heif_error WriteToStream(heif_context*, const void* data, size_t size, void* userdata) {
    auto* output = static_cast<Output*>(userdata);
    try {
        output->Stream->Write(data, size);
    } catch (...) {
        output->Failure = std::current_exception();
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "cannot write"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

} // namespace

// True when this libheif build offers any AV1 encoder.
bool CanWriteAvif() {
    return heif_have_encoder_for_format(heif_compression_AV1) != 0;
}

// WriteAvif and WriteAvifAtQuality only fill in the default quality and empty metadata.
void WriteAvif(const TBitmap& bitmap, TStream& stream) {
    WriteAvifAtQuality(bitmap, stream, kAvifQuality);
}

void WriteAvifAtQuality(const TBitmap& bitmap, TStream& stream, int quality) {
    WriteAvifWithMetadata(bitmap, stream, quality, {});
}

void WriteAvifWithMetadata(const TBitmap& source, TStream& stream, int quality,
                           const TWriteMetadata& metadata) {
    if (source.Empty()) {
        throw EInvalidGraphic("Cannot save an empty picture");
    }
    const TLibraryHandle<heif_context, heif_context_free> context(heif_context_alloc());
    if (context == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }
    heif_encoder* rawEncoder = nullptr;
    // A missing encoder and a failed encoder lookup get the same explanatory message.
    if (!CanWriteAvif() ||
        heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &rawEncoder)
                .code != heif_error_Ok) {
        throw EInvalidGraphic("Cannot save as AVIF: the installed libheif has no AV1 encoder "
                              "(Debian's libheif1 brings one, through libaom)");
    }
    const TLibraryHandle<heif_encoder, heif_encoder_release> encoder(rawEncoder);
    Check(heif_encoder_set_lossy_quality(encoder.get(), quality));
    Check(heif_encoder_set_parameter_integer(encoder.get(), "speed", kAvifSpeed));
    // aom codes tiles and rows on its own threads: as many as the budget lends.
    const TThreadLoan loan(ThreadBudget() - 1);
    Check(heif_encoder_set_parameter_integer(encoder.get(), "threads", 1 + loan.Count()));

    TBitmap converted;
    // The loop below reads exactly three bytes per pixel, so it must use this 24-bit bitmap;
    // converted stays in scope as long as bitmap is used.
    const TBitmap* bitmap = &AsRgb24(source, converted);
    const int width = bitmap->Width();
    const int height = bitmap->Height();
    heif_image* rawImage = nullptr;
    Check(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                            &rawImage));
    const TLibraryHandle<heif_image, heif_image_release> image(rawImage);
    Check(heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8));
    int stride = 0;
    // stride is libheif's row pitch in bytes and may exceed width * 3, so rows are addressed by
    // stride rather than by width.
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }
    // Scan lines hold blue, green, red while libheif's interleaved plane wants red first, so the
    // outer bytes of each pixel are swapped.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* bgr = bitmap->ScanLine(y);
        uint8_t* rgb = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < width; ++x) {
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
    }
    if (!metadata.IccProfile.empty()) {
        // "prof": an unrestricted ICC profile, as cameras and editors embed them.
        Check(heif_image_set_raw_color_profile(image.get(), "prof", metadata.IccProfile.data(),
                                               metadata.IccProfile.size()));
    }
    heif_image_handle* rawHandle = nullptr;
    Check(
        heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle));
    const TLibraryHandle<heif_image_handle, heif_image_handle_release> handle(rawHandle);
    // libheif takes the size as int, so an EXIF block over INT32_MAX bytes is left out instead of
    // being truncated.
    if (!metadata.Exif.empty() && metadata.Exif.size() <= INT32_MAX) {
        Check(heif_context_add_exif_metadata(context.get(), handle.get(), metadata.Exif.data(),
                                             static_cast<int>(metadata.Exif.size())));
    }

    Output output{&stream, nullptr};
    heif_writer writer{1, WriteToStream};
    const heif_error written = heif_context_write(context.get(), &writer, &output);
    // The stored stream exception is rethrown before Check, so the caller sees the real write
    // error rather than libheif's "cannot write".
    if (output.Failure) {
        std::rethrow_exception(output.Failure);
    }
    Check(written);
}

} // namespace quillora
