// Files with damage their readers read past: the picture still loads, and
// the load says what was wrong.
#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "platform/DamageReport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace quillora {
namespace {

void PutU32LE(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void AppendLE(std::vector<uint8_t>& bytes, uint32_t v, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A 2 x 2 icon whose first directory entry points past the end of the file.
std::vector<uint8_t> IconWithEntryPastTheEnd() {
    std::vector<uint8_t> dib;
    AppendLE(dib, 40, 4);
    AppendLE(dib, 2, 4);
    AppendLE(dib, 4, 4); // colour rows and mask rows
    AppendLE(dib, 1, 2);
    AppendLE(dib, 24, 2);
    dib.resize(40, 0);                 // no compression, the rest left to defaults
    dib.resize(40 + 2 * 8, 0x80);      // two rows of two grey pixels
    dib.resize(40 + 2 * 8 + 2 * 4, 0); // the mask: nothing masked
    std::vector<uint8_t> icon;
    AppendLE(icon, 0, 2);
    AppendLE(icon, 1, 2);
    AppendLE(icon, 2, 2);
    for (const uint32_t offset : {uint32_t{0x00FFFFFF}, uint32_t{6 + 2 * 16}}) {
        icon.insert(icon.end(), {2, 2, 0, 0});
        AppendLE(icon, 1, 2);
        AppendLE(icon, 24, 2);
        AppendLE(icon, static_cast<uint32_t>(dib.size()), 4);
        AppendLE(icon, offset, 4);
    }
    icon.insert(icon.end(), dib.begin(), dib.end());
    return icon;
}

constexpr std::array<uint8_t, 2> kStartOfScan = {0xFF, 0xDA};

TEST(DamagedFile, ReadersSayWhatTheyReadPast) {
    EnsurePictureFormatsRegistered();
    const test::TTempDir dir;
    const auto picture = test::MakeBitmap(64, 64, [](int x, int y) {
        return RGBColor(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 30);
    });
    std::string saved;
    for (const char* name : {"whole.jpg", "whole.bmp", "whole.png"}) {
        SaveGraphicToFile(dir.File(name), *picture, 0, true, saved);
    }
    std::vector<uint8_t> jpeg = test::ReadBytes(dir.File("whole.jpg"));
    // Cut in the middle of the scan, past the headers.
    const auto scanStart =
        std::search(jpeg.begin(), jpeg.end(), kStartOfScan.begin(), kStartOfScan.end());
    ASSERT_NE(scanStart, jpeg.end());
    jpeg.resize(static_cast<size_t>(scanStart - jpeg.begin()) +
                static_cast<size_t>(jpeg.end() - scanStart) / 2);
    test::WriteBytes(dir.File("cut.jpg"), jpeg);
    std::vector<uint8_t> bmp = test::ReadBytes(dir.File("whole.bmp"));
    PutU32LE(bmp, 46, 1u << 30); // the colour count
    test::WriteBytes(dir.File("count.bmp"), bmp);
    std::vector<uint8_t> png = test::ReadBytes(dir.File("whole.png"));
    const std::vector<uint8_t> text = {0, 0, 0, 1, 't', 'E', 'X', 't', 'a', 1, 2, 3, 4};
    png.insert(png.begin() + 33, text.begin(), text.end()); // after IHDR, a wrong checksum
    test::WriteBytes(dir.File("crc.png"), png);
    test::WriteBytes(dir.File("entry.ico"), IconWithEntryPastTheEnd());

    const std::pair<const char*, const char*> cases[] = {
        {"whole.jpg", ""},
        {"whole.bmp", ""},
        {"whole.png", ""},
        {"cut.jpg", "Premature end of JPEG file"},
        {"count.bmp", "the colour count 1073741824 is more than the file holds"},
        {"crc.png", "tEXt: CRC error"},
        {"entry.ico", "an image entry lies past the end of the file"},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        const TDamageCollector collected;
        const std::unique_ptr<TBitmap> loaded = LoadBitmapFromFile(dir.File(name));
        EXPECT_GT(loaded->Width(), 0);
        EXPECT_EQ(collected.Reason(), damage);
    }
}

} // namespace
} // namespace quillora
