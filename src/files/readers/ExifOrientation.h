// The camera orientation of a photo: the Orientation tag (274) of the first
// directory of its EXIF data, which is laid out as a small TIFF file. Only
// this one tag is read; nothing else of the EXIF data is kept.
#pragma once

#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>

namespace quillora {

// How the stored pixels lie in the upright picture, by the tag's values 1 to
// 8. The last four exchange width and height.
enum class TOrientation : uint8_t {
    Upright = 1,
    Mirrored = 2,         // columns right to left
    HalfTurn = 3,         // rows bottom up, columns right to left
    Flipped = 4,          // rows bottom up
    Transposed = 5,       // stored rows are upright columns, left to right
    QuarterTurnRight = 6, // stored upright after a quarter turn clockwise
    Transverse = 7,       // transposed across the other diagonal
    QuarterTurnLeft = 8,  // stored upright after a quarter turn anticlockwise
};

// A tag value; anything outside 1 to 8 is Upright.
TOrientation OrientationFromTag(uint32_t value);

// TIFF-structured data (a PNG eXIf chunk): header "II*\0" or "MM\0*", the
// first directory's offset, then the directory. Missing, damaged or
// unknown data gives Upright, never an error: the picture loads as stored.
TOrientation TiffDataOrientation(ByteSpan tiff);

// The most bytes of camera data a reader keeps: more than any camera writes.
constexpr size_t kMaxExifBytes = size_t{16} << 20;

// An ISO base media file's Exif item or box (HEIF, JPEG XL): the offset of
// the TIFF header as a 32-bit big-endian number (past "Exif\0\0" as a rule),
// then the data. Returns the TIFF-structured data; empty when damaged.
ByteSpan ExifBoxTiffData(ByteSpan box);

// data without the "Exif\0\0" a JPEG segment puts before the TIFF-structured
// data (some writers copy it into other formats); data itself without it.
ByteSpan WithoutExifPrefix(ByteSpan data);

// A JPEG APP1 segment's content: "Exif\0\0" and the TIFF-structured data.
// Other APP1 contents (XMP) give Upright.
TOrientation ExifSegmentOrientation(ByteSpan segment);

} // namespace quillora
