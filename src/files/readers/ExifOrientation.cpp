/*
 * Reads the orientation an Exif block asks for by walking the first TIFF directory for tag 274 and
 * mapping its value 1 to 8 onto TOrientation. Headers, directories or entries that are short, run
 * past the data or have an unexpected type give Upright rather than an error. ExifBoxTiffData
 * skips a box's leading big-endian offset, and ExifSegmentOrientation strips the six-byte Exif
 * prefix, before the TIFF bytes are read.
 */
#include "files/readers/ExifOrientation.h"

#include "files/readers/TiffNumbers.h"

#include <algorithm>
#include <array>

namespace quillora {

namespace {

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kShortType = 3;
constexpr uint64_t kHeaderSize = 8;
constexpr uint64_t kEntrySize = 12;
constexpr std::array<uint8_t, 6> kExifPrefix = {'E', 'x', 'i', 'f', 0, 0};

bool StartsWithExifPrefix(ByteSpan data) {
    return data.size() >= kExifPrefix.size() &&
           std::equal(kExifPrefix.begin(), kExifPrefix.end(), data.begin());
}

} // namespace

ByteSpan ExifBoxTiffData(ByteSpan box) {
    if (box.size() <= 4) {
        return {};
    }
    // The offset counts from just after its own four bytes: a 10-byte box with offset 2 yields the
    // last 4 bytes, while any offset of 6 or more yields an empty span.
    const uint32_t offset = ReadU32(box, 0, TByteOrder::Big);
    return offset < box.size() - 4 ? box.subspan(4 + offset) : ByteSpan{};
}

TOrientation OrientationFromTag(uint32_t value) {
    return value >= 1 && value <= 8 ? static_cast<TOrientation>(value) : TOrientation::Upright;
}

TOrientation TiffDataOrientation(ByteSpan tiff) {
    if (tiff.size() < kHeaderSize) {
        return TOrientation::Upright;
    }
    // The first two bytes name the byte order: II for little-endian, MM for big-endian.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!little && !big) {
        return TOrientation::Upright;
    }
    const TiffNumbers numbers(tiff, big);
    if (numbers.U16(2) != 42) {
        return TOrientation::Upright;
    }
    // 64-bit arithmetic: an offset near 4 GB plus an entry cannot wrap.
    const uint64_t directory = numbers.U32(4);
    if (directory < kHeaderSize || directory + 2 > tiff.size()) {
        return TOrientation::Upright;
    }
    // The entry count is a 16-bit word, so count times 12 stays far below 64-bit overflow.
    const uint64_t count = numbers.U16(directory);
    const uint64_t first = directory + 2;
    if (first + count * kEntrySize > tiff.size()) {
        return TOrientation::Upright; // the directory runs past the data
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entry = first + i * kEntrySize;
        if (numbers.U16(entry) != kOrientationTag) {
            continue;
        }
        // One SHORT, held in the first two bytes of the entry's value field.
        if (numbers.U16(entry + 2) != kShortType || numbers.U32(entry + 4) != 1) {
            return TOrientation::Upright;
        }
        return OrientationFromTag(numbers.U16(entry + 8));
    }
    return TOrientation::Upright;
}

ByteSpan WithoutExifPrefix(ByteSpan data) {
    return StartsWithExifPrefix(data) ? data.subspan(kExifPrefix.size()) : data;
}

TOrientation ExifSegmentOrientation(ByteSpan segment) {
    if (!StartsWithExifPrefix(segment)) {
        return TOrientation::Upright;
    }
    return TiffDataOrientation(WithoutExifPrefix(segment));
}

} // namespace quillora
