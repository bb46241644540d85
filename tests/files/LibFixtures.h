// Small pictures written with the image libraries themselves, as fixtures
// for the readers and the command line.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <jpeglib.h>

#include <cstdint>
#include <vector>

namespace quillora::test {

// A PNG written by libpng's simplified writer from 8-bit samples in the
// layout that format names.
inline std::vector<uint8_t> WritePng(int32_t width, int32_t height, png_uint_32 format,
                                     const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& colormap = {}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, map));
    bytes.resize(size);
    return bytes;
}

// A JPEG written by libjpeg from interleaved samples of colour space input
// (1, 3 or 4 components); stored, when given, is the file's colour space.
inline std::vector<uint8_t> WriteJpeg(int32_t width, int32_t height, J_COLOR_SPACE input,
                                      const std::vector<uint8_t>& samples, bool progressive = false,
                                      J_COLOR_SPACE stored = JCS_UNKNOWN) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.in_color_space = input;
    c.input_components = input == JCS_GRAYSCALE ? 1 : input == JCS_CMYK ? 4 : 3;
    jpeg_set_defaults(&c);
    if (stored != JCS_UNKNOWN) {
        jpeg_set_colorspace(&c, stored);
    }
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    const size_t stride = static_cast<size_t>(width) * c.input_components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

} // namespace quillora::test
