/*
 * Encodes a bitmap as a lossy WebP file through libwebp. Both shorter entry points call
 * WriteWebpWithMetadata, which checks the size, gets a 24-bit version of the picture, fills an
 * encoder config and a WebPPicture from the BGR rows, and encodes into an in-memory writer.
 * Without metadata the writer's bytes go to the stream unchanged; otherwise WriteWithChunks passes
 * the bitstream through a mux that adds ICCP and EXIF chunks and assembles the final file. The
 * small deleter structs tie each libwebp resource to a unique_ptr, so every throw frees what was
 * allocated.
 */
#include "files/WebpWriter.h"

#include "platform/AsRgb24.h"
#include "platform/Errors.h"
#include "platform/ThreadBudget.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <string>

namespace quillora {

namespace {

// The WebPPicture itself lives on the caller's stack; this deleter only releases the buffers
// libwebp allocated inside it and never deletes the struct. WriterClear and DataClear work the
// same way.
struct PictureFree {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterClear {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
struct MuxDelete {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
struct DataClear {
    void operator()(WebPData* data) const { WebPDataClear(data); }
};

// Turns a mux result into an exception: a memory failure becomes EOutOfMemory, any other code
// except WEBP_MUX_OK becomes EInvalidGraphic with the numeric code in the message.
void CheckMux(WebPMuxError error) {
    if (error == WEBP_MUX_MEMORY_ERROR) {
        throw EOutOfMemory(SOutOfMemory);
    }
    if (error != WEBP_MUX_OK) {
        throw EInvalidGraphic("Cannot save as WebP: the profile or the camera data could not be "
                              "added (error " +
                              std::to_string(static_cast<int>(error)) + ")");
    }
}

// The encoded picture in the extended format, with ICCP and EXIF chunks.
void WriteWithChunks(const WebPMemoryWriter& encoded, TStream& stream,
                     const TWriteMetadata& metadata) {
    const WebPData bitstream{encoded.mem, encoded.size};
    // With copy_data 0 the mux refers to the encoder's memory instead of copying it, so the memory
    // writer must stay alive until assembly ends, as it does in the caller.
    const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&bitstream, 0));
    if (mux == nullptr) {
        throw EOutOfMemory(SOutOfMemory);
    }
    if (!metadata.IccProfile.empty()) {
        const WebPData profile{metadata.IccProfile.data(), metadata.IccProfile.size()};
        // With copy_data 1 the profile bytes are copied into the mux, so the metadata span only
        // has to live during this call.
        CheckMux(WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1));
    }
    if (!metadata.Exif.empty()) {
        const WebPData exif{metadata.Exif.data(), metadata.Exif.size()};
        CheckMux(WebPMuxSetChunk(mux.get(), "EXIF", &exif, 1));
    }
    WebPData raw{};
    // raw starts empty and WebPMuxAssemble fills it; the DataClear owner frees the assembled bytes
    // after the write, or when the write or the assembly throws.
    const std::unique_ptr<WebPData, DataClear> assembled(&raw);
    CheckMux(WebPMuxAssemble(mux.get(), assembled.get()));
    stream.Write(assembled->bytes, assembled->size);
}

// Returns the reason text for a message, except for the memory codes, which throw EOutOfMemory at
// once, so no EInvalidGraphic is built for them.
std::string EncodingError(WebPEncodingError code) {
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        throw EOutOfMemory(SOutOfMemory);
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "the picture is larger than WebP allows (16383 pixels a side)";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "the picture is too detailed for one WebP frame at this quality";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the file would be larger than WebP allows (4 GB)";
    default:
        return "the encoder failed (error " + std::to_string(static_cast<int>(code)) + ")";
    }
}

} // namespace

// Every entry point ends in WriteWebpWithMetadata, so the checks and errors are the same for all
// three.
void WriteWebp(const TBitmap& bitmap, TStream& stream) {
    WriteWebpAtQuality(bitmap, stream, kWebpQuality);
}

void WriteWebpAtQuality(const TBitmap& bitmap, TStream& stream, int quality) {
    WriteWebpWithMetadata(bitmap, stream, quality, {});
}

void WriteWebpWithMetadata(const TBitmap& source, TStream& stream, int quality,
                           const TWriteMetadata& metadata) {
    // An empty picture is refused here, before any encoder work, so the stream gets nothing.
    if (source.Empty()) {
        throw EInvalidGraphic("Cannot save an empty picture");
    }
    // Checked before converting or encoding so that nothing is written, and the message text is
    // the encoder's own BAD_DIMENSION wording.
    if (source.Width() > WEBP_MAX_DIMENSION || source.Height() > WEBP_MAX_DIMENSION) {
        throw EInvalidGraphic("Cannot save as WebP: " + EncodingError(VP8_ENC_ERROR_BAD_DIMENSION));
    }
    TBitmap converted;
    // converted is declared first so that it outlives bitmap, which may refer to it.
    const TBitmap* bitmap = &AsRgb24(source, converted);
    WebPConfig config;
    // libwebp returns 0 when its version does not match the headers; the quality is taken as a
    // float.
    if (WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality)) == 0) {
        throw EInvalidGraphic("Cannot save as WebP: the encoder library does not match");
    }
    // libwebp runs one helper thread (analysis beside coding) when lent one.
    const TThreadLoan loan(1);
    // The loan is held until the function returns, so the lent thread stays counted for the whole
    // WebPEncode call.
    config.thread_level = loan.Count();

    WebPPicture raw;
    if (WebPPictureInit(&raw) == 0) {
        throw EInvalidGraphic("Cannot save as WebP: the encoder library does not match");
    }
    // Owned from here on, so the buffers WebPPictureImportBGR allocates are freed on every path.
    const std::unique_ptr<WebPPicture, PictureFree> picture(&raw);
    picture->width = bitmap->Width();
    picture->height = bitmap->Height();
    // Rows lie bottom-up in the bitmap: the top row and a negative stride.
    const int stride = bitmap->Height() > 1
                           ? static_cast<int>(bitmap->ScanLine(1) - bitmap->ScanLine(0))
                           : static_cast<int>(BytesPerRow(bitmap->Width(), pf24bit));
    // The import copies the rows into the picture's own buffers, and after the size check above
    // its failure is treated as running out of memory.
    if (WebPPictureImportBGR(picture.get(), bitmap->ScanLine(0), stride) == 0) {
        throw EOutOfMemory(SOutOfMemory);
    }
    WebPMemoryWriter rawWriter;
    // WebPMemoryWrite appends each encoded chunk to the writer that custom_ptr names; WriterClear
    // frees the collected bytes.
    WebPMemoryWriterInit(&rawWriter);
    const std::unique_ptr<WebPMemoryWriter, WriterClear> writer(&rawWriter);
    picture->writer = WebPMemoryWrite;
    picture->custom_ptr = writer.get();
    if (WebPEncode(&config, picture.get()) == 0) {
        // After a failed encode, picture->error_code holds the reason that EncodingError turns
        // into text.
        throw EInvalidGraphic("Cannot save as WebP: " + EncodingError(picture->error_code));
    }
    // No chunks to add: the plain bitstream from the writer is already a complete WebP file.
    if (metadata.IccProfile.empty() && metadata.Exif.empty()) {
        stream.Write(writer->mem, writer->size);
    } else {
        WriteWithChunks(*writer, stream, metadata);
    }
}

} // namespace quillora
