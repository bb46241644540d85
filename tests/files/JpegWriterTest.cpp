/*
 * Tests WriteJpeg by decoding its output with libjpeg and comparing it with files libjpeg writes
 * itself. Decode runs the decompressor with an error exit that longjmps back into DecodeInto, so a
 * bad file yields Ok = false. ReferenceJpeg compresses the same pixels at quality 90 with a chosen
 * DCT method for a byte-exact comparison. The tests walk the marker segments, check the
 * quantisation tables and component layout, measure round-trip quality through libjpeg and the
 * program's own reader, and check how failures surface.
 */
#include "files/JpegWriter.h"
#include "complib/bitmapStuff.h"
#include "files/JpegErrors.h"
#include "files/readers/GraphicClasses.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <jerror.h>

namespace quillora {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Jpeg(const TBitmap& bitmap) {
    TMemoryStream stream;
    WriteJpeg(bitmap, stream);
    return stream.Bytes();
}

// Red ramps across the width and green down the height, while blue rises along the diagonal to at
// most 126. Every channel stays below 255.
std::unique_ptr<TBitmap> Gradient(int width, int height) {
    return test::MakeBitmap(width, height, [width, height](int x, int y) {
        return RGBColor(x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height));
    });
}

// Public must stay the first member. The error callback receives a pointer to it through info->err
// and casts that back to the whole struct to reach Jump.
struct TestErrors {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
};

// Replaces libjpeg's default error exit with a jump to the setjmp in DecodeInto, so errors return
// control to the test.
[[noreturn]] void TestErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TestErrors*>(info->err)->Jump, 1);
}

// What libjpeg's own decoder reads from a file.
struct Decoded {
    // These defaults remain after a failed decode. Tests assert Ok before reading the other
    // fields.
    bool Ok = false;
    test::RgbImage Image;
    bool Jfif = false;
    int JfifVersion = 0, DensityUnit = -1, XDensity = 0, YDensity = 0;
    bool Progressive = true;
    int Components = 0;
    int Ids[3] = {}, H[3] = {}, V[3] = {}, Tables[3] = {};
    unsigned Quant[2][64] = {}; // natural order
};

[[gnu::noinline]] bool DecodeInto(jpeg_decompress_struct& info, TestErrors& errors,
                                  const Bytes& file, Decoded& out) {
    // setjmp returns nonzero only when TestErrorExit jumps back. The function then reports
    // failure, and Decode still destroys the decompressor.
    if (setjmp(errors.Jump) != 0) {
        return false;
    }
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    out.Jfif = info.saw_JFIF_marker;
    // Major * 100 + minor, so version 1.01 reads as 101.
    out.JfifVersion = info.JFIF_major_version * 100 + info.JFIF_minor_version;
    out.DensityUnit = info.density_unit;
    out.XDensity = info.X_density;
    out.YDensity = info.Y_density;
    out.Progressive = info.progressive_mode;
    out.Components = info.num_components;
    for (int c = 0; c < 3 && c < info.num_components; ++c) {
        out.Ids[c] = info.comp_info[c].component_id;
        out.H[c] = info.comp_info[c].h_samp_factor;
        out.V[c] = info.comp_info[c].v_samp_factor;
        out.Tables[c] = info.comp_info[c].quant_tbl_no;
    }
    for (int t = 0; t < 2; ++t) {
        // Only tables 0 and 1 are read, and a table that is absent leaves its row zero.
        for (int k = 0; k < 64 && info.quant_tbl_ptrs[t] != nullptr; ++k) {
            out.Quant[t][k] = info.quant_tbl_ptrs[t]->quantval[k];
        }
    }
    // Set between jpeg_read_header and jpeg_start_decompress so that the output comes as RGB
    // triples.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.Image.Width = static_cast<int32_t>(info.output_width);
    out.Image.Height = static_cast<int32_t>(info.output_height);
    out.Image.Rgb.resize(static_cast<size_t>(info.output_width) * info.output_height * 3);
    // Rows are read one at a time straight into the packed buffer, width * 3 bytes each.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.Image.Rgb.data() +
                       static_cast<size_t>(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

Decoded Decode(const Bytes& file) {
    Decoded out;
    TestErrors errors{};
    jpeg_decompress_struct info{};
    // The error manager is installed before jpeg_create_decompress, and jpeg_destroy_decompress
    // runs on both outcomes.
    info.err = jpeg_std_error(&errors.Public);
    errors.Public.error_exit = TestErrorExit;
    jpeg_create_decompress(&info);
    out.Ok = DecodeInto(info, errors, file, out);
    jpeg_destroy_decompress(&info);
    return out;
}

// The same picture through libjpeg's own memory destination with the
// program's settings and the given DCT: the writer must match it byte for
// byte.
Bytes ReferenceJpeg(const TBitmap& bitmap, J_DCT_METHOD dct) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buffer. It is copied into result and released with std::free after
    // the compressor is destroyed.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // dct_method is set after jpeg_set_defaults, which would reset it. The TRUE passed to
    // jpeg_set_quality keeps the table values within baseline limits.
    info.dct_method = dct;
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The rows go to libjpeg as red, green, blue triples from test::ToRgb.
    const test::RgbImage rgb = test::ToRgb(bitmap);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(rgb.Rgb.data() +
                                        static_cast<size_t>(info.next_scanline) * rgb.Width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes result(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return result;
}

TEST(JpegWriter, MarkersInOrder) {
    auto picture = Gradient(40, 24);
    const Bytes file = Jpeg(*picture);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    // Each marker with the byte that tells its table apart (DQT: table id,
    // DHT: class and id), up to the start of scan.
    std::vector<std::pair<int, int>> markers;
    size_t at = 2;
    // Each segment is 0xFF, the marker byte, and a big-endian length that counts its own two
    // bytes, so the next segment starts at at + 2 + length.
    while (at + 4 <= file.size()) {
        ASSERT_EQ(file[at], 0xFF);
        const int marker = file[at + 1];
        const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
        markers.emplace_back(marker, marker == 0xDB || marker == 0xC4 ? file[at + 4] : -1);
        if (marker == 0xE0) {
            // The APP0 payload is length 16, "JFIF" and a NUL, version 1.1, density unit 0,
            // densities 1 and 1, and no thumbnail.
            EXPECT_EQ(Bytes(file.begin() + at + 2, file.begin() + at + 18),
                      (Bytes{0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        }
        if (marker == 0xDA) {
            // The scan header's first byte is its component count. Entropy-coded data follows it,
            // so the walk stops here.
            EXPECT_EQ(file[at + 4], 3);
            break;
        }
        at += 2 + length;
    }
    // Both quantisation tables come first, then baseline SOF0. The Huffman tables follow as DC 0,
    // AC 0, DC 1, AC 1, with the class in the high nibble and the id in the low one.
    const std::vector<std::pair<int, int>> expected = {
        {0xE0, -1},   {0xDB, 0x00}, {0xDB, 0x01}, {0xC0, -1}, {0xC4, 0x00},
        {0xC4, 0x10}, {0xC4, 0x01}, {0xC4, 0x11}, {0xDA, -1},
    };
    EXPECT_EQ(markers, expected);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
}

TEST(JpegWriter, HeaderValuesAndQuality90Tables) {
    // The standard tables of the JPEG standard's Annex K, natural order.
    const unsigned luminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                    58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                    22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                    77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                    103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
    unsigned chrominance[64];
    for (int k = 0; k < 64; ++k) {
        const int row = k / 8;
        const int col = k % 8;
        const unsigned top[4][4] = {
            {17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
        // The chrominance table is its top-left 4 x 4 block, with 99 everywhere else.
        chrominance[k] = row < 4 && col < 4 ? top[row][col] : 99;
    }
    const Decoded decoded = Decode(Jpeg(*Gradient(16, 16)));
    ASSERT_TRUE(decoded.Ok);
    for (int k = 0; k < 64; ++k) {
        // Quality 90 scales the tables by 200 - 2 * 90 = 20 percent, with rounding. 16 becomes
        // (320 + 50) / 100 = 3 and 99 becomes (1980 + 50) / 100 = 20, the two spot checks below.
        // The smallest entry, 10, still gives 2.
        EXPECT_EQ(decoded.Quant[0][k], (luminance[k] * 20 + 50) / 100) << k;
        EXPECT_EQ(decoded.Quant[1][k], (chrominance[k] * 20 + 50) / 100) << k;
    }
    EXPECT_EQ(decoded.Quant[0][0], 3u);
    EXPECT_EQ(decoded.Quant[1][63], 20u);

    EXPECT_TRUE(decoded.Jfif);
    EXPECT_EQ(decoded.JfifVersion, 101);
    EXPECT_EQ(decoded.DensityUnit, 0);
    EXPECT_EQ(decoded.XDensity, 1);
    EXPECT_EQ(decoded.YDensity, 1);
    EXPECT_FALSE(decoded.Progressive);
    ASSERT_EQ(decoded.Components, 3);
    // Component ids run 1 to 3. Luminance is sampled 2 x 2 against 1 x 1 chroma and uses table 0,
    // while both chroma components use table 1.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(decoded.Ids[c], c + 1);
        EXPECT_EQ(decoded.H[c], c == 0 ? 2 : 1);
        EXPECT_EQ(decoded.V[c], c == 0 ? 2 : 1);
        EXPECT_EQ(decoded.Tables[c], c == 0 ? 0 : 1);
    }
}

TEST(JpegWriter, UsesTheFloatingPointDct) {
    auto picture = test::MakeBitmap(67, 45, [](int x, int y) {
        return RGBColor((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 5 % 256);
    });
    const Bytes file = Jpeg(*picture);
    EXPECT_EQ(file, ReferenceJpeg(*picture, JDCT_FLOAT));
    // The picture is one on which the DCT methods differ.
    EXPECT_NE(file, ReferenceJpeg(*picture, JDCT_ISLOW));
}

TEST(JpegWriter, RoundTrips) {
    // The sizes include single-pixel rows and columns, and sides that are not multiples of the 16
    // x 16 block that 2 x 2 luminance sampling uses.
    for (const auto& [w, h] :
         {std::pair{64, 48}, std::pair{37, 1}, std::pair{1, 1}, std::pair{1, 29}}) {
        auto picture = Gradient(w, h);
        const Decoded decoded = Decode(Jpeg(*picture));
        ASSERT_TRUE(decoded.Ok) << w << "x" << h;
        // A PSNR above 38 dB is required through libjpeg and again through the program's own
        // reader.
        EXPECT_GT(test::Psnr(decoded.Image, test::ToRgb(*picture)), 38.0) << w << "x" << h;
        auto graphic = TJPEGImageClassRef.Create();
        graphic->LoadFromStream(Jpeg(*picture));
        EXPECT_GT(
            test::Psnr(test::ToRgb(*GraphicToBitmap(graphic.get(), true)), test::ToRgb(*picture)),
            38.0)
            << "program's reader, " << w << "x" << h;
    }
    // Red stays red: the rows go to libjpeg as red, green, blue.
    auto red = test::MakeBitmap(16, 16, [](int, int) { return RGBColor(250, 10, 0); });
    const Decoded decoded = Decode(Jpeg(*red));
    ASSERT_TRUE(decoded.Ok);
    // MaxDiff is negative when the sizes differ. A bound of 3 per channel means swapped channels
    // would show at once.
    const int diff = test::MaxDiff(decoded.Image, test::ToRgb(*red));
    EXPECT_GE(diff, 0) << "sizes differ";
    EXPECT_LE(diff, 3);
}

TEST(JpegWriter, OtherPixelFormatsAreWrittenAsTheir24BitForm) {
    auto picture = Gradient(20, 10);
    // The gradient is reduced to an 8-bit palette first. Its 24-bit copy must give the same file,
    // and the caller's bitmap must stay 8-bit.
    picture->SetPixelFormat(pf8bit);
    TBitmap expected;
    expected.Assign(picture.get());
    expected.SetPixelFormat(pf24bit);
    EXPECT_EQ(Jpeg(*picture), Jpeg(expected));
    EXPECT_EQ(picture->PixelFormat(), pf8bit);
}

class FailingStream : public TStream {
  public:
    // Every write throws, so the first output the writer sends fails.
    void Write(const void*, size_t) override { throw EWriteError(SWriteError); }
};

TEST(JpegWriter, Failures) {
    TBitmap empty;
    // An empty bitmap writes no bytes at all.
    EXPECT_TRUE(Jpeg(empty).empty());

    // Too wide for JPEG: libjpeg's own error, as an exception.
    auto wide = test::MakeBitmap(65501, 1, [](int, int) { return clBlack; });
    TMemoryStream stream;
    try {
        WriteJpeg(*wide, stream);
        FAIL() << "no error";
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    }

    // The stream's own failure passes through unchanged.
    FailingStream failing;
    // The stream's EWriteError reaches the caller as it is, not wrapped in EJPEG.
    EXPECT_THROW(WriteJpeg(*Gradient(8, 8), failing), EWriteError);
}

} // namespace
} // namespace quillora
