// Small pictures written with the image libraries themselves, as fixtures
// for the readers and the command line.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "support/TestSupport.h"

#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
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
    // Entries are counted as four bytes each, so a colormap is expected in a four-channel layout:
    // 16 bytes give 4 entries.
    image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    // A null buffer makes libpng only measure, leaving the needed byte count in size; a stride of
    // 0 lets it derive each row from width and format.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map));
    std::vector<uint8_t> bytes(size);
    // The second pass writes; size goes in as the buffer's capacity and comes back as the bytes
    // used.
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
    // The standard error manager ends the process on a fatal libjpeg error.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The memory destination allocates buffer itself; size is final only after
    // jpeg_finish_compress, and the buffer is released with free.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.in_color_space = input;
    // Grayscale has one component, CMYK four and every other input space three; e.g. a
    // 5-pixel-wide RGB row is 15 bytes.
    c.input_components = input == JCS_GRAYSCALE ? 1 : input == JCS_CMYK ? 4 : 3;
    // The defaults depend on in_color_space, so they come after it is set and before the
    // overrides; stored then replaces the file's colour space.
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
        // The row type is non-const, but libjpeg only reads it; next_scanline counts the rows
        // already taken, so row y starts at y * stride.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// One frame: its rectangle on the logical screen, Width * Height indices into the global map, a
// transparent index, and whether it is interlaced.
struct GifFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Indices; // top row first
    int Transparent = NO_TRANSPARENT_COLOR;
    bool Interlaced = false;
};

// A GIF89a written by giflib with a global colour map (a power of two of
// entries) and one graphic control block before each frame.
inline std::vector<uint8_t> WriteGif(int screenWidth, int screenHeight,
                                     std::vector<GifColorType> colors,
                                     const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> bytes;
    // giflib hands every emitted block to this callback, which appends it to the vector in
    // UserData and returns length to report that all bytes were taken.
    auto write = [](GifFileType* gif, const GifByteType* data, int length) {
        auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
        out->insert(out->end(), data, data + length);
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, write, &error);
    EXPECT_NE(gif, nullptr);
    // The version is written with the screen descriptor, so GIF89a must be chosen before it;
    // graphic control extensions need 89a.
    EGifSetGifVersion(gif, true);
    // giflib accepts only a power-of-two count of entries here and returns null otherwise.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    EXPECT_EQ(EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map), GIF_OK);
    for (const GifFrame& f : frames) {
        // Only the transparent index is set; disposal and delay stay zero.
        GraphicsControlBlock control{};
        control.TransparentColor = f.Transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
        EXPECT_EQ(EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlaced, nullptr),
                  GIF_OK);
        // giflib writes lines in the order given, so interlaced frames are fed in pass order: a
        // 10-row frame gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        std::vector<int> rows;
        for (int pass = 0; pass < (f.Interlaced ? 4 : 1); ++pass) {
            const int start = f.Interlaced ? std::vector<int>{0, 4, 2, 1}[pass] : 0;
            const int step = f.Interlaced ? std::vector<int>{8, 8, 4, 2}[pass] : 1;
            for (int y = start; y < f.Height; y += step) {
                rows.push_back(y);
            }
        }
        for (int y : rows) {
            // Row y is the Width indices starting at y * Width; it is copied because EGifPutLine
            // takes a non-const pointer.
            std::vector<GifPixelType> line(f.Indices.begin() + y * f.Width,
                                           f.Indices.begin() + (y + 1) * f.Width);
            EXPECT_EQ(EGifPutLine(gif, line.data(), f.Width), GIF_OK);
        }
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    return bytes;
}

struct TiffPage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t SamplesPerPixel = 3;
    uint16_t Photometric = PHOTOMETRIC_RGB;
    uint16_t Compression = COMPRESSION_NONE;
    uint16_t ExtraSample = 0;     // 0: none, else EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA
    std::vector<uint8_t> Samples; // interleaved, rows top first, each padded to a byte
    uint16_t BitsPerSample = 8;
    uint16_t Orientation = 0; // 0: no Orientation tag
    // 8- or 16-bit samples (these in native order) only: one plane a sample,
    // square tiles of this size (a multiple of 16), strips of this many rows
    // (0: one strip).
    bool Separate = false;
    uint32_t TileSize = 0;
    uint32_t RowsPerStrip = 0;
    std::vector<uint8_t> IccProfile{}; // empty: no profile tag
    bool BigEndian = false;            // the file's byte order ("MM")
};

// Writes one plane (or all samples when contiguous) of 8- or 16-bit
// page.Samples in tiles or strips.
inline void WriteTiffPlane(TIFF* tif, const TiffPage& page, uint16_t plane) {
    // sampleBytes is 1 or 2: this path handles 8- and 16-bit samples, whose rows carry no padding.
    const size_t sampleBytes = page.BitsPerSample / 8;
    const size_t samples = page.SamplesPerPixel;
    // 16-bit RGB takes 6 bytes a pixel when contiguous and 2 when planes are separate.
    const size_t pixelBytes = (page.Separate ? 1 : samples) * sampleBytes;
    auto put = [&](uint8_t* out, uint32_t x, uint32_t y) {
        const uint8_t* in =
            page.Samples.data() + (static_cast<size_t>(y) * page.Width + x) * samples * sampleBytes;
        if (page.Separate) {
            std::copy_n(in + plane * sampleBytes, sampleBytes, out);
        } else {
            std::copy(in, in + samples * sampleBytes, out);
        }
    };
    if (page.TileSize != 0) {
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (uint32_t top = 0; top < page.Height; top += page.TileSize) {
            for (uint32_t left = 0; left < page.Width; left += page.TileSize) {
                // Edge tiles reach past the picture; zeroing keeps their unused part from holding
                // the previous tile's pixels.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = top; y < std::min(top + page.TileSize, page.Height); ++y) {
                    for (uint32_t x = left; x < std::min(left + page.TileSize, page.Width); ++x) {
                        // Inside a tile, rows are TileSize pixels long whatever the picture width:
                        // with TileSize 16, pixel x = 17 of the tile at left 16 lands at offset 1
                        // * pixelBytes.
                        put(tile.data() + ((y - top) * page.TileSize + (x - left)) * pixelBytes, x,
                            y);
                    }
                }
                EXPECT_GE(TIFFWriteTile(tif, tile.data(), left, top, 0, plane), 0);
            }
        }
        return;
    }
    // Strips: each row is rebuilt for this plane, and separate planes are written whole, one after
    // another, by the caller's loop.
    std::vector<uint8_t> row(page.Width * pixelBytes);
    for (uint32_t y = 0; y < page.Height; ++y) {
        for (uint32_t x = 0; x < page.Width; ++x) {
            put(row.data() + x * pixelBytes, x, y);
        }
        EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, plane), 1);
    }
}

// A TIFF written by libtiff, one directory per page.
inline std::vector<uint8_t> WriteTiff(const std::vector<TiffPage>& pages) {
    // libtiff writes to a path, so the file is built in a temporary directory and read back as
    // bytes.
    TTempDir dir;
    const std::string path = dir.File("fixture.tif");
    // One file has one byte order, so the first page's BigEndian decides it for all pages; "wb"
    // and "wl" ask for big- and little-endian.
    const bool bigEndian = !pages.empty() && pages.front().BigEndian;
    TIFF* tif = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
    EXPECT_NE(tif, nullptr);
    for (const TiffPage& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.Width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.Height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.SamplesPerPixel);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.BitsPerSample);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.Photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, page.Compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                     page.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        if (page.TileSize != 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.TileSize);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, page.TileSize);
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                         page.RowsPerStrip != 0 ? page.RowsPerStrip : page.Height);
        }
        if (page.Orientation != 0) {
            TIFFSetField(tif, TIFFTAG_ORIENTATION, page.Orientation);
        }
        if (!page.IccProfile.empty()) {
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(page.IccProfile.size()),
                         page.IccProfile.data());
        }
        if (page.ExtraSample != 0) {
            const uint16_t extra[] = {page.ExtraSample};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // Separate planes loop once per sample; contiguous tiles pass once, as plane 0.
        if (page.Separate || page.TileSize != 0) {
            for (uint16_t plane = 0; plane < (page.Separate ? page.SamplesPerPixel : 1); ++plane) {
                WriteTiffPlane(tif, page, plane);
            }
        } else {
            // Contiguous strips take rows straight from Samples, padded to whole bytes, which also
            // covers depths below 8: 11 one-bit pixels give (11 + 7) / 8 = 2 bytes.
            const size_t stride =
                (static_cast<size_t>(page.Width) * page.SamplesPerPixel * page.BitsPerSample + 7) /
                8;
            for (uint32_t y = 0; y < page.Height; ++y) {
                std::vector<uint8_t> row(page.Samples.begin() + y * stride,
                                         page.Samples.begin() + (y + 1) * stride);
                EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
            }
        }
        // Ends this page's directory so that the next page starts a new one.
        EXPECT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
    return ReadBytes(path);
}

} // namespace quillora::test
