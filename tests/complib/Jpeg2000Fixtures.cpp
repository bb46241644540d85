/*
 * Builds JPEG 2000 test pictures with OpenJPEG. EncodeFixture fills an OpenJPEG image from a
 * fixture's sample function, encodes it losslessly to a file in a temporary folder and returns the
 * bytes. MakeJp2 wraps a raw codestream in JP2 boxes whose ihdr copies fields from the
 * codestream's SIZ marker. DecodeWithLibrary decodes a file with OpenJPEG as a reference. Library
 * objects are held in unique_ptrs with the deleters below, so every return and throw releases
 * them.
 */
#include "Jpeg2000Fixtures.h"

#include "support/TestSupport.h"

#include <openjpeg.h>

#include <memory>
#include <stdexcept>

namespace quillora::test {

namespace {

struct ImageDeleter {
    void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* p) const { opj_stream_destroy(p); }
};

// Big-endian, as JP2 box lengths and fields are.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A box is its total length, counting its 8 header bytes, then the 4-character type and the
// content; type must point at 4 characters.
void PutBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& content) {
    Put32(out, static_cast<uint32_t>(8 + content.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), content.begin(), content.end());
}

// Rounds up: a width of 13 with Dx 2 gives 7 samples, the last covering a single column.
uint32_t CeilDiv(uint32_t a, uint32_t b) {
    return (a + b - 1) / b;
}

} // namespace

// For example, c = 1, x = 2, y = 3 gives 74 + 33 + 71 + 6 = 184.
int32_t PlainSample(uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 37 + y * 11 + c * 71 + x * y) % 256);
}

TFixtureImage PlainImage(uint32_t width, uint32_t height, uint32_t components) {
    return {width, height, std::vector<TComponentLayout>(components), PlainSample};
}

std::vector<uint8_t> EncodeFixture(const TFixtureImage& fixture, bool jp2) {
    const auto n = static_cast<uint32_t>(fixture.Components.size());
    std::vector<opj_image_cmptparm_t> parameters(n);
    for (uint32_t c = 0; c < n; ++c) {
        const TComponentLayout& component = fixture.Components[c];
        parameters[c] = {};
        parameters[c].dx = component.Dx;
        parameters[c].dy = component.Dy;
        // Each component covers the image at its own step, rounded up so that a partial last
        // column or row still has a sample.
        parameters[c].w = CeilDiv(fixture.Width, component.Dx);
        parameters[c].h = CeilDiv(fixture.Height, component.Dy);
        parameters[c].prec = component.Precision;
        parameters[c].sgnd = component.Signed ? 1 : 0;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(
        opj_image_create(n, parameters.data(), jp2 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_UNSPECIFIED));
    if (jp2 && n == 4) {
        image->comps[3].alpha = 1;
    }
    image->x1 = fixture.Width;
    image->y1 = fixture.Height;
    for (uint32_t c = 0; c < n; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        for (uint32_t y = 0; y < comp.h; ++y) {
            for (uint32_t x = 0; x < comp.w; ++x) {
                comp.data[y * comp.w + x] = fixture.Sample(c, x, y);
            }
        }
    }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    // One layer at rate 0 asks OpenJPEG for lossless coding.
    cp.tcp_rates[0] = 0;
    cp.cp_disto_alloc = 1;
    // Two resolution levels when both sides are at least 2 pixels, one otherwise.
    cp.numresolution = std::min(fixture.Width, fixture.Height) >= 2 ? 2 : 1;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TTempDir dir;
    const std::string path = dir.File("fixture.j2k");
    if (!opj_setup_encoder(codec.get(), &cp, image.get())) {
        throw std::runtime_error("fixture encoder set-up failed");
    }
    {
        // The stream is destroyed at the end of this block, which closes the file before ReadBytes
        // reads it back.
        std::unique_ptr<opj_stream_t, StreamDeleter> stream(
            opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE));
        if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) ||
            !opj_end_compress(codec.get(), stream.get())) {
            throw std::runtime_error("fixture encoding failed");
        }
    }
    return ReadBytes(path);
}

std::vector<uint8_t> MakeJp2(ByteSpan codestream, std::optional<uint32_t> colourSpace,
                             const std::vector<TCdefEntry>& channels) {
    std::vector<uint8_t> file;
    PutBox(file, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    PutBox(file, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    std::vector<uint8_t> header;
    std::vector<uint8_t> ihdr;
    ihdr.reserve(14); // also keeps GCC 12 at -O3 from a false overflow warning
    // Size and component count as the codestream's SIZ says.
    ihdr.insert(ihdr.end(), codestream.begin() + 12, codestream.begin() + 16);
    ihdr.insert(ihdr.end(), codestream.begin() + 8, codestream.begin() + 12);
    ihdr.insert(ihdr.end(), codestream.begin() + 40, codestream.begin() + 42);
    // The first component's Ssiz serves as the bit depth for all components; then compression type
    // 7 and two zero bytes.
    ihdr.insert(ihdr.end(), {codestream[42], 7, 0, 0});
    PutBox(header, "ihdr", ihdr);
    if (colourSpace) {
        // Method 1 (enumerated), precedence and approximation 0, then the 4-byte colour space
        // code.
        std::vector<uint8_t> colr = {1, 0, 0};
        Put32(colr, *colourSpace);
        PutBox(header, "colr", colr);
    }
    if (!channels.empty()) {
        std::vector<uint8_t> cdef;
        // Entry count, then channel, type and association as 16-bit values for each entry.
        Put16(cdef, static_cast<uint32_t>(channels.size()));
        for (const TCdefEntry& entry : channels) {
            for (uint16_t v : entry) {
                Put16(cdef, v);
            }
        }
        PutBox(header, "cdef", cdef);
    }
    PutBox(file, "jp2h", header);
    PutBox(file, "jp2c", std::vector<uint8_t>(codestream.begin(), codestream.end()));
    return file;
}

TLibraryDecode DecodeWithLibrary(const std::string& path, bool jp2) {
    TLibraryDecode result;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    opj_image_t* raw = nullptr;
    // A file that cannot be opened, a rejected set-up or an unreadable header returns the result
    // with Ok false and no components.
    if (!stream || !opj_setup_decoder(codec.get(), &parameters) ||
        !opj_read_header(stream.get(), codec.get(), &raw)) {
        return result;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get())) {
        return result;
    }
    result.Ok = true;
    result.ColourSpace = image->color_space;
    result.Width = image->x1 - image->x0;
    result.Height = image->y1 - image->y0;
    for (uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        // w * h is computed in size_t, so large components don't wrap at 32 bits.
        result.Components.emplace_back(comp.data, comp.data + size_t{comp.w} * comp.h);
        result.Alpha.push_back(comp.alpha);
    }
    return result;
}

} // namespace quillora::test
