/*
 * Converts any bitmap to 24-bit and feeds it to libjpeg one row at a time, reversing each pixel's
 * byte order into a single reused RGB row. A fatal libjpeg error longjmps back into Compress,
 * which then returns false. WriteJpegWithMetadata then rethrows the stream exception captured by
 * the destination, or otherwise raises an EJPEG built from libjpeg's message code. The destination
 * gathers output in a 64 KiB block and writes it to the TStream whenever the block fills and once
 * more at the end. Metadata segments are written right after jpeg_start_compress, before the first
 * scanline.
 */
#include "files/JpegWriter.h"

#include "files/JpegErrors.h"
#include "platform/AsRgb24.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace quillora {

namespace {

// libjpeg ends a fatal error by calling error_exit, which must not return.
// It jumps back into Compress; the frames it skips are libjpeg's and
// callbacks that hold nothing with a destructor.
struct ErrorManager {
    // Public must stay the first member, because libjpeg keeps a pointer to it as info->err and
    // ErrorExit casts that pointer back to the whole struct.
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->Jump, 1);
}

// Warnings and trace messages are not for the user.
void DropMessage(j_common_ptr) {}

// Hands the compressed bytes to the stream in blocks. A failing write is
// kept here and rethrown once libjpeg has been left.
struct Destination {
    // Public must stay first for the same reason: info->dest is cast back to Destination.
    jpeg_destination_mgr Public;
    TStream* Stream;
    std::exception_ptr Failure;
    std::array<JOCTET, 1 << 16> Buffer;
};

Destination& DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<Destination*>(info->dest);
}

void ResetBuffer(Destination& destination) {
    destination.Public.next_output_byte = destination.Buffer.data();
    destination.Public.free_in_buffer = destination.Buffer.size();
}

// Every exception from Write is caught here, so none unwinds through libjpeg's frames.
void Flush(j_compress_ptr info, size_t count) {
    Destination& destination = DestinationOf(info);
    try {
        destination.Stream->Write(destination.Buffer.data(), count);
    } catch (...) {
        destination.Failure = std::current_exception();
    }
    // error_exit is called after the catch block has ended, so the jump does not leave from inside
    // an active handler.
    if (destination.Failure) {
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
}

void InitDestination(j_compress_ptr info) {
    ResetBuffer(DestinationOf(info));
}

// libjpeg calls this only when the whole block is full. Returning TRUE tells it that space is free
// again.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    Flush(info, DestinationOf(info).Buffer.size());
    ResetBuffer(DestinationOf(info));
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    const Destination& destination = DestinationOf(info);
    // Only the used part is written. For 70000 bytes of output, 65536 go out through
    // EmptyOutputBuffer and the remaining 4464 go out here.
    Flush(info, destination.Buffer.size() - destination.Public.free_in_buffer);
}

constexpr size_t kExifPrefix = 6; // "Exif\0\0"
// A JPEG segment's 16-bit length also counts its own 2 bytes, so at most 65533 data bytes fit.
// Exif data thus has a limit of 65527 bytes, and anything larger is skipped.
constexpr size_t kMaxSegmentData = 65533;

void WriteMetadataSegments(jpeg_compress_struct& info, const TWriteMetadata& metadata) {
    if (!metadata.Exif.empty() && metadata.Exif.size() <= kMaxSegmentData - kExifPrefix) {
        jpeg_write_m_header(&info, JPEG_APP0 + 1,
                            static_cast<unsigned int>(kExifPrefix + metadata.Exif.size()));
        for (const char c : {'E', 'x', 'i', 'f', '\0', '\0'}) {
            jpeg_write_m_byte(&info, c);
        }
        for (const uint8_t b : metadata.Exif) {
            jpeg_write_m_byte(&info, b);
        }
    }
    // jpeg_write_icc_profile splits the profile over as many APP2 segments as it needs; this test
    // bounds the size before it is cast to unsigned int.
    if (!metadata.IccProfile.empty() && metadata.IccProfile.size() <= UINT32_MAX) {
        jpeg_write_icc_profile(&info, metadata.IccProfile.data(),
                               static_cast<unsigned int>(metadata.IccProfile.size()));
    }
}

class Compressor {
  public:
    Compressor() = default;
    // Frees libjpeg's memory when WriteJpegWithMetadata returns or throws, whether or not Compress
    // succeeded.
    ~Compressor() { jpeg_destroy_compress(&Info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct Info{};
};

// Every libjpeg call; false when libjpeg reported a fatal error. Nothing with
// a destructor lives in this frame, so the jump back here skips no cleanup.
[[gnu::noinline]] bool Compress(jpeg_compress_struct& info, ErrorManager& errors,
                                Destination& destination, const TBitmap& bitmap, int quality,
                                JSAMPLE* rgb, const TWriteMetadata& metadata) {
    // setjmp returns 0 on the direct call and nonzero when ErrorExit jumps back.
    if (setjmp(errors.Jump) != 0) {
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.Public;
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // libjpeg-turbo defaults to the integer DCT; the program's files use the
    // floating-point one.
    info.dct_method = JDCT_FLOAT;
    // TRUE forces baseline, which limits the quantisation table values to 8 bits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    WriteMetadataSegments(info, metadata);
    // jpeg_write_scanlines advances next_scanline by the number of rows it accepts.
    while (info.next_scanline < info.image_height) {
        const uint8_t* bgr = bitmap.ScanLine(static_cast<int32_t>(info.next_scanline));
        for (JDIMENSION x = 0; x < info.image_width; ++x) {
            // Each pixel's three bytes are written in reverse order, so the first source byte
            // becomes the third output byte.
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
        JSAMPROW row = rgb;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

void WriteJpeg(const TBitmap& source, TStream& stream) {
    WriteJpegAtQuality(source, stream, kJpegQuality);
}

void WriteJpeg(const TBitmap& source, TStream& stream, const TWriteMetadata& metadata) {
    WriteJpegWithMetadata(source, stream, kJpegQuality, metadata);
}

void WriteJpegAtQuality(const TBitmap& source, TStream& stream, int quality) {
    WriteJpegWithMetadata(source, stream, quality, {});
}

void WriteJpegWithMetadata(const TBitmap& source, TStream& stream, int quality,
                           const TWriteMetadata& metadata) {
    if (source.Empty()) {
        return;
    }
    TBitmap converted;
    const TBitmap* bitmap = &AsRgb24(source, converted);
    // One row of 3 bytes per pixel, reused for every scanline.
    std::vector<JSAMPLE> rgb(static_cast<size_t>(bitmap->Width()) * 3);

    ErrorManager errors{};
    auto destination = std::make_unique<Destination>();
    destination->Public.init_destination = InitDestination;
    destination->Public.empty_output_buffer = EmptyOutputBuffer;
    destination->Public.term_destination = TermDestination;
    destination->Stream = &stream;
    Compressor compressor;
    // jpeg_std_error fills in every handler, so the overrides must come after it. info.err must
    // also be set before jpeg_create_compress runs inside Compress.
    compressor.Info.err = jpeg_std_error(&errors.Public);
    errors.Public.error_exit = ErrorExit;
    errors.Public.output_message = DropMessage;

    if (!Compress(compressor.Info, errors, *destination, *bitmap, quality, rgb.data(), metadata)) {
        // A stream failure also ends with error_exit, so the captured exception is checked first;
        // that lets stream errors pass through unchanged instead of turning into an EJPEG.
        if (destination->Failure) {
            std::rethrow_exception(destination->Failure);
        }
        throw MakeJpegError(errors.Public.msg_code);
    }
}

} // namespace quillora
