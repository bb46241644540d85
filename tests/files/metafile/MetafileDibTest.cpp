#include "files/metafile/MetafileDib.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillora {
namespace {

TEST(MetafileDib, ShortOs2HeaderHasNoCompressionField) {
    // A 16-byte OS/2 header (size, width, height, planes, bits) ends before
    // the compression field: the bytes after it are the row, here a pixel
    // that read as a compression would not be plain RGB. The bitmap is plain
    // RGB, and so its fourth bytes are alpha.
    const std::vector<uint8_t> bytes = {
        16, 0, 0, 0, 1,  0, 0,  0,  1,  0,
        0,  0, 1, 0, 32, 0, 10, 20, 30, 0x80}; // blue, green, red, alpha
    for (const auto& dib :
         {metafile::DecodeDib(
              bytes, {.HeaderOffset = 0, .HeaderSize = 16, .BitsOffset = 16, .BitsSize = 4}),
          metafile::DecodePackedDib(bytes)}) {
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->At(0, 0), 0x1E140Au);
        EXPECT_EQ(dib->Alpha, std::vector<uint8_t>{0x80});
    }
}

} // namespace
} // namespace quillora
