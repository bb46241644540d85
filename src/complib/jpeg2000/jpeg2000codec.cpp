/*
 * Runs OpenJPEG's J2K codec over bytes held in memory. Decoding reads a borrowed byte span through
 * read, skip and seek callbacks, and encoding writes into a growing vector through write, skip and
 * seek callbacks. Each public function creates a codec, mutes its messages, sets it up and
 * attaches a stream whose user data points at a local source or sink, which must outlive the
 * stream. Any library failure becomes EJpeg2000Error. Encoded bytes lose their main-header comment
 * segments before they are returned.
 */
#include "complib/jpeg2000/jpeg2000codec.h"

#include "complib/jpeg2000/jpeg2000error.h"
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <cstring>

namespace quillora {

namespace {

using TOpjCodec = TLibraryHandle<opj_codec_t, opj_destroy_codec>;

using TOpjStream = TLibraryHandle<opj_stream_t, opj_stream_destroy>;

// Ignores every message, so the library prints nothing.
void DropMessage(const char*, void*) {}

// Called right after the codec is created and before setup, so messages from setup are dropped
// too.
void Silence(opj_codec_t* codec) {
    opj_set_info_handler(codec, DropMessage, nullptr);
    opj_set_warning_handler(codec, DropMessage, nullptr);
    opj_set_error_handler(codec, DropMessage, nullptr);
}

// The library reads from and writes to these through callbacks; the stream
// only borrows them.
struct TReadSource {
    ByteSpan Data;
    // The next byte to read; every read callback keeps it within 0..Data.size().
    size_t Position = 0;
};

struct TWriteSink {
    // Grows whenever a write or a forward skip passes its end; Position may sit before the end
    // after a seek back.
    std::vector<uint8_t> Bytes;
    size_t Position = 0;
};

// Copies at most the bytes that are left: with 10 left and count 64 it copies 10. With none left
// it returns (OPJ_SIZE_T)-1, which the library reads as end of stream.
OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user) {
    auto& source = *static_cast<TReadSource*>(user);
    const size_t n = std::min<size_t>(count, source.Data.size() - source.Position);
    if (n == 0) {
        return static_cast<OPJ_SIZE_T>(-1); // end of data
    }
    std::memcpy(buffer, source.Data.data() + source.Position, n);
    source.Position += n;
    return n;
}

// A backward skip stops at offset 0 and returns the distance actually moved: from position 5, a
// skip of -8 returns -5.
OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user) {
    auto& source = *static_cast<TReadSource*>(user);
    if (count < 0) {
        const size_t back = std::min<size_t>(static_cast<size_t>(-count), source.Position);
        source.Position -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const size_t n =
        std::min<size_t>(static_cast<size_t>(count), source.Data.size() - source.Position);
    // A forward skip with nothing left fails; a skip of 0 succeeds and returns 0.
    if (n == 0 && count > 0) {
        return -1;
    }
    source.Position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekSource(OPJ_OFF_T position, void* user) {
    auto& source = *static_cast<TReadSource*>(user);
    // Any offset from 0 to the data size is accepted, including the end itself.
    if (position < 0 || static_cast<uint64_t>(position) > source.Data.size()) {
        return OPJ_FALSE;
    }
    source.Position = static_cast<size_t>(position);
    return OPJ_TRUE;
}

OPJ_SIZE_T WriteSink(void* buffer, OPJ_SIZE_T count, void* user) {
    auto& sink = *static_cast<TWriteSink*>(user);
    // Writing past the end extends the vector, while a write after a seek back overwrites bytes in
    // place; the full count is always reported.
    if (sink.Position + count > sink.Bytes.size()) {
        sink.Bytes.resize(sink.Position + count);
    }
    std::memcpy(sink.Bytes.data() + sink.Position, buffer, count);
    sink.Position += count;
    return count;
}

OPJ_OFF_T SkipSink(OPJ_OFF_T count, void* user) {
    auto& sink = *static_cast<TWriteSink*>(user);
    // Skipping back past the start fails; skipping forward past the end zero-fills the gap through
    // resize.
    if (count < 0 && static_cast<size_t>(-count) > sink.Position) {
        return -1;
    }
    sink.Position = static_cast<size_t>(static_cast<OPJ_OFF_T>(sink.Position) + count);
    if (sink.Position > sink.Bytes.size()) {
        sink.Bytes.resize(sink.Position);
    }
    return count;
}

OPJ_BOOL SeekSink(OPJ_OFF_T position, void* user) {
    auto& sink = *static_cast<TWriteSink*>(user);
    // Only offsets already written, up to the end, can be sought.
    if (position < 0 || static_cast<uint64_t>(position) > sink.Bytes.size()) {
        return OPJ_FALSE;
    }
    sink.Position = static_cast<size_t>(position);
    return OPJ_TRUE;
}

// OPJ_TRUE makes an input stream. The length tells the library the total size, and the null free
// function leaves the caller's source alone.
TOpjStream OpenReadStream(TReadSource& source) {
    TOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream) {
        RaiseOutOfMemory();
    }
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), source.Data.size());
    opj_stream_set_read_function(stream.get(), ReadSource);
    opj_stream_set_skip_function(stream.get(), SkipSource);
    opj_stream_set_seek_function(stream.get(), SeekSource);
    return stream;
}

// OPJ_FALSE makes an output stream; no length is set because the size grows as the library writes.
TOpjStream OpenWriteStream(TWriteSink& sink) {
    TOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) {
        RaiseOutOfMemory();
    }
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), WriteSink);
    opj_stream_set_skip_function(stream.get(), SkipSink);
    opj_stream_set_seek_function(stream.get(), SeekSink);
    return stream;
}

// OpenJPEG 2 always writes a comment naming itself into the main header; the
// program's files carry none, so the marker segment is taken out again.
void RemoveMainHeaderComments(std::vector<uint8_t>& codestream) {
    constexpr uint32_t kStartOfTile = 0xFF90;
    constexpr uint32_t kComment = 0xFF64;
    size_t position = 2; // after SOC
    // Each segment is a 2-byte marker and a 2-byte big-endian length that counts itself and the
    // payload.
    while (position + 4 <= codestream.size()) {
        const uint32_t marker = uint32_t{codestream[position]} << 8 | codestream[position + 1];
        const size_t length = size_t{codestream[position + 2]} << 8 | codestream[position + 3];
        // The walk stops at the first tile, at a byte pair that is not a marker, at a length below
        // 2, or at a segment that runs past the data.
        if (marker == kStartOfTile || (marker & 0xFF00) != 0xFF00 || length < 2 ||
            position + 2 + length > codestream.size()) {
            return;
        }
        const auto segment = codestream.begin() + static_cast<std::ptrdiff_t>(position);
        // A comment with length 0x0012 removes 2 + 18 = 20 bytes; position stays put, because the
        // next segment has moved there.
        if (marker == kComment) {
            codestream.erase(segment, segment + static_cast<std::ptrdiff_t>(2 + length));
        } else {
            position += 2 + length;
        }
    }
}

} // namespace

// Decodes in the fixed order header, then decode, then end, on one stream over the whole
// codestream.
TOpjImage DecodeJpeg2000Codestream(ByteSpan codestream) {
    TOpjCodec codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!codec) {
        throw EJpeg2000Error(SJpeg2000Decoding);
    }
    Silence(codec.get());
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) {
        throw EJpeg2000Error(SJpeg2000Decoding);
    }
    TReadSource source{codestream};
    TOpjStream stream = OpenReadStream(source);
    opj_image_t* header = nullptr;
    const bool haveHeader = opj_read_header(stream.get(), codec.get(), &header) != 0;
    // The header image is owned at once, so one allocated before a failure is destroyed while the
    // throw unwinds.
    TOpjImage image(header);
    if (!haveHeader || !image || !opj_decode(codec.get(), stream.get(), image.get())) {
        throw EJpeg2000Error(SJpeg2000Decoding);
    }
    // Only releases the codec's state for a codestream; the image is complete.
    opj_end_decompress(codec.get(), stream.get());
    return image;
}

std::vector<uint8_t> EncodeJpeg2000Codestream(opj_image_t& image, opj_cparameters_t& parameters,
                                              int threads) {
    TOpjCodec codec(opj_create_compress(OPJ_CODEC_J2K));
    if (!codec) {
        throw EJpeg2000Error(SJpeg2000Encoding);
    }
    Silence(codec.get());
    if (!opj_setup_encoder(codec.get(), &parameters, &image)) {
        throw EJpeg2000Error(SJpeg2000Encoding);
    }
    // The library's pool computes while this thread waits for it, so the pool
    // takes this thread's place and what helpers the process's budget spares.
    // Without its threads the library still encodes, on this thread alone.
    const TThreadLoan helpers(threads - 1);
    // Threads are set only when the loan grants helpers and the library has thread support: a
    // Count of 2 gives the codec 3 threads. The loan is held until the function returns.
    if (helpers.Count() > 0 && opj_has_thread_support()) {
        opj_codec_set_threads(codec.get(), 1 + helpers.Count());
    }
    TWriteSink sink;
    TOpjStream stream = OpenWriteStream(sink);
    // Start, encode and end must run in this order; the first one that fails stops the rest.
    if (!opj_start_compress(codec.get(), &image, stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
        throw EJpeg2000Error(SJpeg2000Encoding);
    }
    // Comments are removed only after end_compress, once the library has written every byte.
    RemoveMainHeaderComments(sink.Bytes);
    return std::move(sink.Bytes);
}

} // namespace quillora
