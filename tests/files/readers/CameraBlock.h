// A camera's EXIF block as the tests' fixture: orientation, pixel size,
// maker note, a location and a thumbnail, in either byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quillora::test {

// A block laid out as cameras write it: the main directory (maker, the
// orientation, pointers to the camera and GPS directories, then the
// thumbnail's directory), the camera directory with the pixel size and a
// maker note, the GPS directory with a latitude, the thumbnail last.
struct TCameraBlock {
    static constexpr uint32_t kMain = 8, kMake = 62, kCamera = 74, kMakerNote = 116, kGps = 132,
                              kLatitude = 162, kThumbnailDirectory = 186, kThumbnail = 216,
                              kSize = 256;

    explicit TCameraBlock(bool bigEndian) : Big(bigEndian), Bytes(kSize, 0) {
        Bytes[0] = Bytes[1] = bigEndian ? 'M' : 'I';
        Put16(2, 42);
        Put32(4, kMain);
        Directory(
            kMain,
            {{271, 2, 12, kMake}, {274, 3, 1, 6}, {34665, 4, 1, kCamera}, {34853, 4, 1, kGps}},
            kThumbnailDirectory);
        std::copy_n("QuilloraCam", 12, Bytes.begin() + kMake);
        Directory(kCamera, {{40962, 3, 1, 4000}, {40963, 3, 1, 3000}, {37500, 7, 16, kMakerNote}},
                  0);
        std::fill_n(Bytes.begin() + kMakerNote, 16, 0xAB);
        Directory(kGps, {{1, 2, 2, 'N'}, {2, 5, 3, kLatitude}}, 0);
        for (uint32_t i = 0; i < 6; ++i) {
            Put32(kLatitude + 4 * i, 0x47470000 + i); // distinctive numbers
        }
        Directory(kThumbnailDirectory, {{513, 4, 1, kThumbnail}, {514, 4, 1, 40}}, 0);
        std::fill_n(Bytes.begin() + kThumbnail, 40, 0xCD);
    }

    struct Entry {
        uint16_t Tag, Type;
        uint32_t Count, Value;
    };
    void Directory(uint32_t at, const std::vector<Entry>& entries, uint32_t next) {
        Put16(at, static_cast<uint32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint32_t e = at + 2 + 12 * static_cast<uint32_t>(i);
            Put16(e, entries[i].Tag);
            Put16(e + 2, entries[i].Type);
            Put32(e + 4, entries[i].Count);
            if (entries[i].Type == 3) {
                Put16(e + 8, entries[i].Value);
            } else if (entries[i].Type == 2 && entries[i].Count <= 4) {
                Bytes[e + 8] = static_cast<uint8_t>(entries[i].Value); // one letter
            } else {
                Put32(e + 8, entries[i].Value);
            }
        }
        Put32(at + 2 + 12 * static_cast<uint32_t>(entries.size()), next);
    }
    void Put16(uint32_t at, uint32_t v) {
        Bytes[at] = static_cast<uint8_t>(Big ? v >> 8 : v);
        Bytes[at + 1] = static_cast<uint8_t>(Big ? v : v >> 8);
    }
    void Put32(uint32_t at, uint32_t v) {
        Put16(at + (Big ? 0 : 2), v >> 16);
        Put16(at + (Big ? 2 : 0), v & 0xFFFF);
    }
    uint32_t Get(const std::vector<uint8_t>& b, uint32_t at, int size) const {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            const int k = Big ? i : size - 1 - i;
            v = v << 8 | b[at + static_cast<uint32_t>(k)];
        }
        return v;
    }

    bool Big;
    std::vector<uint8_t> Bytes;
};

// The block in an APP1 "Exif" segment put after the JPEG's SOI marker.
inline std::vector<uint8_t> JpegWithExif(const std::vector<uint8_t>& jpeg,
                                         const std::vector<uint8_t>& exif) {
    const size_t length = 2 + 6 + exif.size();
    std::vector<uint8_t> segment = {0xFF,
                                    0xE1,
                                    static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length),
                                    'E',
                                    'x',
                                    'i',
                                    'f',
                                    0,
                                    0};
    segment.insert(segment.end(), exif.begin(), exif.end());
    std::vector<uint8_t> out = jpeg;
    out.insert(out.begin() + 2, segment.begin(), segment.end());
    return out;
}

} // namespace quillora::test
