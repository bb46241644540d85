/*
 * Checks and rewrites a copy of a TIFF-structured EXIF block. PatchExif first checks the header.
 * TExifPatcher then reads the first directory, the camera and interoperability directories, the
 * GPS directory and the next directory (taken as the thumbnail's), and any bad offset or repeat
 * ends the patch with an empty result. Only after every read succeeds do the writes start:
 * orientation, sizes, cleared thumbnail and GPS bytes, and a trimmed zero tail. All edits go to
 * FOut, while every read goes through FNumbers over the input span, so a read never sees an edit.
 */
#include "files/readers/ExifPatch.h"

#include "files/readers/TiffNumbers.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quillora {

namespace {

// Byte order mark, the number 42 and the first directory's offset; no directory may start inside
// these 8 bytes.
constexpr uint64_t kHeaderSize = 8;
// Tag (2), type (2), count (4), then the value itself or its offset (4).
constexpr uint64_t kEntrySize = 12;

constexpr uint16_t kImageWidthTag = 256;
constexpr uint16_t kImageHeightTag = 257;
constexpr uint16_t kStripOffsetsTag = 273;
constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kStripByteCountsTag = 279;
constexpr uint16_t kThumbnailOffsetTag = 513;
constexpr uint16_t kThumbnailLengthTag = 514;
constexpr uint16_t kExifDirectoryTag = 34665;
constexpr uint16_t kGpsDirectoryTag = 34853;
constexpr uint16_t kPixelWidthTag = 40962;
constexpr uint16_t kPixelHeightTag = 40963;
constexpr uint16_t kInteropDirectoryTag = 40965;

// The only two types SetNumber writes.
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;

// Bytes of one value of each TIFF type (1 to 13); 0 for unknown types.
uint64_t TypeSize(uint16_t type) {
    // Indexed by type code: for example type 5 (RATIONAL) and 12 (DOUBLE) are 8 bytes, 3 (SHORT)
    // is 2.
    constexpr std::array<uint8_t, 14> sizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizes.size() ? sizes[type] : 0;
}

struct TEntry {
    uint64_t At = 0; // the entry itself
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    // Values of at most 4 bytes sit in the entry's last four bytes (At + 8); larger ones at the
    // offset stored there.
    uint64_t ValueAt = 0; // inside the entry, or elsewhere in the block
    uint64_t ValueSize = 0;
};

struct TDirectory {
    uint64_t At = 0;
    std::vector<TEntry> Entries;
    // Count field, 12 bytes per entry, then the 4-byte next-directory offset: a directory at 8
    // with 3 entries ends at 8 + 2 + 36 + 4 = 50.
    uint64_t End() const { return At + 2 + Entries.size() * kEntrySize + 4; }
    // The first entry with the tag; a duplicate after it is never seen.
    const TEntry* Find(uint16_t tag) const {
        for (const TEntry& e : Entries) {
            if (e.Tag == tag) {
                return &e;
            }
        }
        return nullptr;
    }
};

class TExifPatcher {
  public:
    explicit TExifPatcher(ByteSpan exif, bool bigEndian)
        : FOut(exif.begin(), exif.end()), FNumbers(exif, bigEndian) {}

    // The directory at offset with every value inside the block; none when
    // anything is out of place or the directory was seen before (a loop).
    std::optional<TDirectory> Read(uint64_t at) {
        // An offset seen before is refused, so a directory chain that points back to one ends
        // instead of looping.
        if (at < kHeaderSize || at + 2 > FOut.size() ||
            std::find(FSeen.begin(), FSeen.end(), at) != FSeen.end()) {
            return std::nullopt;
        }
        // Recorded before the entries are checked, so even a rejected offset counts as seen.
        FSeen.push_back(at);
        TDirectory directory{at, {}};
        const uint64_t count = FNumbers.U16(at);
        // At most 65535 entries, so this sum cannot overflow; the next-directory offset must fit
        // as well.
        if (at + 2 + count * kEntrySize + 4 > FOut.size()) {
            return std::nullopt;
        }
        for (uint64_t i = 0; i < count; ++i) {
            TEntry e;
            e.At = at + 2 + i * kEntrySize;
            e.Tag = FNumbers.U16(e.At);
            e.Type = FNumbers.U16(e.At + 2);
            e.Count = FNumbers.U32(e.At + 4);
            const uint64_t size = TypeSize(e.Type);
            // One entry of unknown type rejects the whole directory.
            if (size == 0) {
                return std::nullopt;
            }
            // Even a count of 0xFFFFFFFF at 8 bytes each fits in 64 bits and then fails the bound
            // below.
            e.ValueSize = size * e.Count;
            // For example two SHORTs (4 bytes) stay in the entry, three (6 bytes) go to the stored
            // offset.
            e.ValueAt = e.ValueSize <= 4 ? e.At + 8 : FNumbers.U32(e.At + 8);
            if (e.ValueAt + e.ValueSize > FOut.size()) {
                return std::nullopt;
            }
            directory.Entries.push_back(e);
        }
        return directory;
    }

    // The directory a pointer entry names; none when the entry is absent,
    // damaged when it points nowhere sensible.
    std::optional<TDirectory> Follow(const TDirectory& from, uint16_t tag, bool& damaged) {
        const TEntry* e = from.Find(tag);
        if (e == nullptr) {
            return std::nullopt;
        }
        std::optional<TDirectory> target;
        // A pointer must be one 4-byte value; damaged is only ever set, so one flag gathers every
        // Follow.
        if (e->Count == 1 && e->ValueSize == 4) {
            target = Read(FNumbers.U32(e->ValueAt));
        }
        damaged = damaged || !target;
        return target;
    }

    // Read from the input, not from FOut.
    uint64_t NextDirectory(const TDirectory& d) const { return FNumbers.U32(d.End() - 4); }

    // Low 16 bits in the block's order: 0x0102 becomes 01 02 in big-endian, 02 01 in
    // little-endian.
    void Put16(uint64_t at, uint32_t v) {
        const auto hi = static_cast<uint8_t>(v >> 8);
        const auto lo = static_cast<uint8_t>(v);
        FOut[at] = FNumbers.BigEndian() ? hi : lo;
        FOut[at + 1] = FNumbers.BigEndian() ? lo : hi;
    }
    void Put32(uint64_t at, uint32_t v) {
        // The high half goes first in big-endian blocks, last in little-endian ones; 1 in
        // little-endian becomes 01 00 00 00.
        Put16(at + (FNumbers.BigEndian() ? 0 : 2), v >> 16);
        Put16(at + (FNumbers.BigEndian() ? 2 : 0), v & 0xFFFF);
    }

    // A single number held in the entry itself, whatever it held before.
    void SetNumber(const TEntry& e, uint16_t type, uint32_t value) {
        Put16(e.At + 2, type);
        Put32(e.At + 4, 1);
        // Zeroed first so a SHORT's unused two bytes are 0; a value stored elsewhere stays in
        // place, no longer referenced.
        Put32(e.At + 8, 0);
        if (type == kShortType) {
            Put16(e.At + 8, value);
        } else {
            Put32(e.At + 8, value);
        }
    }
    // Writes a LONG whatever the entry's type was; a missing tag is not added.
    void SetSize(const TDirectory& d, uint16_t tag, uint32_t value) {
        if (const TEntry* e = d.Find(tag)) {
            SetNumber(*e, kLongType, value);
        }
    }

    void Clear(uint64_t at, uint64_t size) {
        std::fill_n(FOut.begin() + static_cast<ptrdiff_t>(at), size, uint8_t{0});
    }
    // A directory and every value it holds elsewhere.
    void ClearDirectory(const TDirectory& d) {
        for (const TEntry& e : d.Entries) {
            // Values held inside the entry go with the directory's own bytes.
            if (e.ValueAt != e.At + 8) {
                Clear(e.ValueAt, e.ValueSize);
            }
        }
        Clear(d.At, d.End() - d.At);
    }
    // Removes an entry: the later ones and the next-directory offset move up.
    void RemoveEntry(TDirectory& d, uint16_t tag) {
        for (size_t i = 0; i < d.Entries.size(); ++i) {
            if (d.Entries[i].Tag != tag) {
                continue;
            }
            const uint64_t at = d.Entries[i].At;
            const auto from = FOut.begin() + static_cast<ptrdiff_t>(at + kEntrySize);
            const auto to = FOut.begin() + static_cast<ptrdiff_t>(d.End());
            // Moves the later entries and the next-directory offset 12 bytes up.
            std::copy(from, to, FOut.begin() + static_cast<ptrdiff_t>(at));
            d.Entries.erase(d.Entries.begin() + static_cast<ptrdiff_t>(i));
            for (size_t j = i; j < d.Entries.size(); ++j) {
                d.Entries[j].At -= kEntrySize;
                // Only values held inside an entry move with it; outside values keep their
                // offsets.
                if (d.Entries[j].ValueSize <= 4) {
                    d.Entries[j].ValueAt -= kEntrySize;
                }
            }
            Put16(d.At, static_cast<uint32_t>(d.Entries.size()));
            // The old last 12 bytes, now past the shortened directory.
            Clear(d.End(), kEntrySize);
            return;
        }
    }

    // The thumbnail's bytes: the JPEG one, or strips of an uncompressed one.
    bool ClearThumbnail(const TDirectory& d) {
        const TEntry* offset = d.Find(kThumbnailOffsetTag);
        const TEntry* length = d.Find(kThumbnailLengthTag);
        // Offsets and lengths come from the input; a range past the block returns false and
        // PatchExif drops the block.
        if (offset != nullptr && length != nullptr) {
            const uint64_t at = Number(*offset);
            const uint64_t size = Number(*length);
            if (at + size > FOut.size()) {
                return false;
            }
            Clear(at, size);
        }
        const TEntry* strips = d.Find(kStripOffsetsTag);
        const TEntry* counts = d.Find(kStripByteCountsTag);
        // A thumbnail with several strips keeps its strip bytes.
        if (strips != nullptr && counts != nullptr && strips->Count == 1 && counts->Count == 1) {
            const uint64_t at = Number(*strips);
            const uint64_t size = Number(*counts);
            if (at + size > FOut.size()) {
                return false;
            }
            Clear(at, size);
        }
        return true;
    }

    uint64_t Number(const TEntry& e) const {
        // Any type but SHORT is read as 32 bits, and only the first value counts.
        return e.Type == kShortType ? FNumbers.U16(e.ValueAt) : FNumbers.U32(e.ValueAt);
    }

    // The furthest byte the kept directories and their values reach.
    static uint64_t Reach(const TDirectory& d) {
        // A directory ending at 50 with 16 bytes of values at 200 reaches 216.
        uint64_t end = d.End();
        for (const TEntry& e : d.Entries) {
            end = std::max(end, e.ValueAt + e.ValueSize);
        }
        return end;
    }

    // Cuts the tail after keptEnd when it holds nothing but cleared bytes.
    void CutClearedTail(uint64_t keptEnd) {
        // For example a 300-byte block kept up to 216 is cut to 216 only if bytes 216 to 299 are
        // all zero; one nonzero byte keeps the whole tail.
        if (std::all_of(FOut.begin() + static_cast<ptrdiff_t>(keptEnd), FOut.end(),
                        [](uint8_t b) { return b == 0; })) {
            FOut.resize(keptEnd);
        }
    }

    // Leaves the patcher's buffer empty.
    std::vector<uint8_t> Take() { return std::move(FOut); }

  private:
    std::vector<uint8_t> FOut;
    TiffNumbers FNumbers;
    std::vector<uint64_t> FSeen;
};

} // namespace

std::vector<uint8_t> PatchExif(ByteSpan exif, const TExifPatch& patch) {
    if (exif.size() < kHeaderSize) {
        return {};
    }
    // The order mark is followed by 42 in that order.
    const bool little = exif[0] == 'I' && exif[1] == 'I';
    const bool big = exif[0] == 'M' && exif[1] == 'M';
    if ((!little && !big) || TiffNumbers(exif, big).U16(2) != 42) {
        return {};
    }
    TExifPatcher p(exif, big);
    std::optional<TDirectory> main = p.Read(TiffNumbers(exif, big).U32(4));
    if (!main) {
        return {};
    }
    bool damaged = false;
    // All reads share FSeen, so a pointer to an already read directory counts as damage.
    std::optional<TDirectory> camera = p.Follow(*main, kExifDirectoryTag, damaged);
    std::optional<TDirectory> interop;
    if (camera) {
        interop = p.Follow(*camera, kInteropDirectoryTag, damaged);
    }
    std::optional<TDirectory> gps = p.Follow(*main, kGpsDirectoryTag, damaged);
    std::optional<TDirectory> thumbnail;
    // Only the directory after the first is read; its own next offset is not followed.
    if (const uint64_t next = p.NextDirectory(*main); next != 0) {
        thumbnail = p.Read(next);
        damaged = damaged || !thumbnail;
    }
    // Nothing has been written yet, so a damaged block is dropped whole.
    if (damaged) {
        return {};
    }

    // Only an existing Orientation entry is changed; none is added.
    if (const TEntry* orientation = main->Find(kOrientationTag)) {
        p.SetNumber(*orientation, kShortType, 1);
    }
    p.SetSize(*main, kImageWidthTag, patch.Width);
    p.SetSize(*main, kImageHeightTag, patch.Height);
    if (camera) {
        p.SetSize(*camera, kPixelWidthTag, patch.Width);
        p.SetSize(*camera, kPixelHeightTag, patch.Height);
    }
    if (thumbnail) {
        if (!p.ClearThumbnail(*thumbnail)) {
            return {};
        }
        p.ClearDirectory(*thumbnail);
        // Unlinks the cleared thumbnail directory from the first one.
        p.Put32(main->End() - 4, 0);
    }
    if (gps && !patch.KeepGps) {
        p.ClearDirectory(*gps);
        p.RemoveEntry(*main, kGpsDirectoryTag);
        // Reset so its cleared bytes do not count as kept below.
        gps.reset();
    }
    // The thumbnail and a removed GPS directory add nothing, so their cleared bytes can fall in
    // the tail that is cut.
    uint64_t keptEnd = TExifPatcher::Reach(*main);
    for (const auto& d : {camera, interop, gps}) {
        if (d) {
            keptEnd = std::max(keptEnd, TExifPatcher::Reach(*d));
        }
    }
    p.CutClearedTail(keptEnd);
    return p.Take();
}

} // namespace quillora
