/*
 * Helpers shared by the GIF writer tests. ParseLayout walks the raw bytes block by block and
 * checks the header and trailer. DecodeGif reads the file back through giflib from memory, using
 * MemoryReader and ReadFromMemory. ReduceLikeTheWriter octree-quantises every pixel, frames the
 * colours with BuildWorkingPalette and maps each pixel with NearestIndex, giving the expected
 * palette and indices. Problems are reported through gtest's ADD_FAILURE and EXPECT macros, so
 * callers get partial or empty results rather than exceptions.
 */
#include "GifTestSupport.h"

#include "files/GifOctree.h"
#include "files/GifPalette.h"
#include "files/GifWriter.h"
#include "platform/PixelAccess.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quillora::test {

namespace {

// Read cursor for giflib. Bytes is borrowed and must outlive the GifFileType that holds this
// reader.
struct MemoryReader {
    const std::vector<uint8_t>* Bytes;
    size_t Position = 0;
};

// Copies at most what is left after Position, and a negative count is clamped to 0. Returning
// fewer bytes than asked is how giflib sees the end of the data.
int ReadFromMemory(GifFileType* file, GifByteType* target, int count) {
    auto* reader = static_cast<MemoryReader*>(file->UserData);
    const size_t n =
        std::min(static_cast<size_t>(std::max(count, 0)), reader->Bytes->size() - reader->Position);
    std::memcpy(target, reader->Bytes->data() + reader->Position, n);
    reader->Position += n;
    return static_cast<int>(n);
}

} // namespace

GifLayout ParseLayout(const std::vector<uint8_t>& bytes) {
    GifLayout layout;
    size_t pos = 0;
    // When a block runs past the end, take reports a failure, jumps to the end and returns
    // nothing. Every later take is then empty, and the trailer check fails as well.
    auto take = [&](size_t count) {
        std::vector<uint8_t> part;
        if (pos + count > bytes.size()) {
            ADD_FAILURE() << "file ends inside a block at " << pos;
            pos = bytes.size();
            return part;
        }
        part.assign(bytes.begin() + static_cast<ptrdiff_t>(pos),
                    bytes.begin() + static_cast<ptrdiff_t>(pos + count));
        pos += count;
        return part;
    };
    const auto header = take(6);
    if (header.size() == 6) {
        EXPECT_EQ(std::string(header.begin(), header.begin() + 3), "GIF");
        layout.Version.assign(header.begin() + 3, header.end());
    }
    // No global colour table is read after the 7-byte screen descriptor.
    layout.Screen = take(7);
    if (pos < bytes.size() && bytes[pos] == 0x21) {
        // 0x21 is the extension introducer. At most one extension is read, taken as 8 bytes:
        // introducer, label, size 4, four data bytes and terminator.
        layout.Control = take(8);
    }
    if (pos < bytes.size() && bytes[pos] == 0x2C) {
        layout.Descriptor = take(10);
        // Bit 0x80 of the packed byte marks a local table of 2^(n+1) entries, where n is its low 3
        // bits: 0x87 reads 3 * 256 = 768 bytes, and 0x82 reads 24.
        if (layout.Descriptor.size() == 10 && (layout.Descriptor[9] & 0x80) != 0) {
            const auto table = take(3 * (size_t{1} << ((layout.Descriptor[9] & 7) + 1)));
            for (size_t i = 0; i + 2 < table.size(); i += 3) {
                layout.ColorTable.push_back({table[i], table[i + 1], table[i + 2], 0});
            }
        }
        const auto codeSize = take(1);
        layout.MinCodeSize = codeSize.empty() ? 0 : codeSize[0];
        // Image data follows as sub-blocks, each a length byte and that many bytes, up to a zero
        // length byte, which the take(1) after the loop consumes.
        while (pos < bytes.size() && bytes[pos] != 0) {
            take(1 + size_t{bytes[pos]});
        }
        take(1);
    }
    EXPECT_EQ(take(1), std::vector<uint8_t>{0x3B}) << "trailer";
    EXPECT_EQ(pos, bytes.size()) << "bytes after the trailer";
    return layout;
}

DecodedGif DecodeGif(const std::vector<uint8_t>& bytes) {
    DecodedGif result;
    MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, ReadFromMemory, &error);
    if (file == nullptr) {
        ADD_FAILURE() << "DGifOpen: " << GifErrorString(error);
        return result;
    }
    // DGifSlurp reads all images, but only the first image's local colour map is copied; a global
    // map is ignored.
    if (DGifSlurp(file) != GIF_OK) {
        ADD_FAILURE() << "DGifSlurp: " << GifErrorString(file->Error);
    } else {
        result.ScreenWidth = file->SWidth;
        result.ScreenHeight = file->SHeight;
        result.ImageCount = file->ImageCount;
        if (file->ImageCount > 0) {
            const SavedImage& image = file->SavedImages[0];
            if (const ColorMapObject* map = image.ImageDesc.ColorMap) {
                for (int i = 0; i < map->ColorCount; ++i) {
                    result.ColorTable.push_back(
                        {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 0});
                }
            }
            const size_t count = static_cast<size_t>(image.ImageDesc.Width) *
                                 static_cast<size_t>(image.ImageDesc.Height);
            // RasterBits holds Width * Height indices, one per byte.
            result.Indices.assign(image.RasterBits, image.RasterBits + count);
            GraphicsControlBlock control;
            // Without a graphic control block, TransparentIndex stays -1.
            if (DGifSavedExtensionToGCB(file, 0, &control) == GIF_OK) {
                result.TransparentIndex = control.TransparentColor;
            }
        }
    }
    // Runs on both the success path and the DGifSlurp failure path, releasing file.
    DGifCloseFile(file, &error);
    return result;
}

ExpectedReduction ReduceLikeTheWriter(const TBitmap& bitmap) {
    TColorQuantizer quantizer;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            quantizer.AddColor(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    const TWorkingPalette palette = BuildWorkingPalette(quantizer.Colors());
    ExpectedReduction result;
    result.Palette.assign(palette.begin(), palette.end());
    // Indices are pushed in row order, top row first, matching the order of DecodedGif::Indices.
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            result.Indices.push_back(
                static_cast<uint8_t>(NearestIndex(result.Palette, bitmap.Pixel(x, y))));
        }
    }
    return result;
}

std::vector<uint8_t> GifBytes(const TBitmap& bitmap) {
    TMemoryStream stream;
    WriteGif(bitmap, stream);
    return stream.Bytes();
}

} // namespace quillora::test
