/*
 * Reads and writes the box structure of JP2 files. TBoxWalker steps through a run of boxes, both
 * for ReadJp2File and, nested, for ReadHeaderBox, which keeps the first colour and
 * channel-definition boxes. Every malformed length or content raises EJpeg2000Error through
 * DecodingFailed. DetectJpeg2000Format tells a JP2 file from a raw codestream by their leading
 * bytes, and WrapJp2File writes a codestream into a fixed run of signature, file type, header and
 * codestream boxes.
 */
#include "complib/jpeg2000/jpeg2000boxes.h"

#include "complib/jpeg2000/jpeg2000error.h"

#include <algorithm>
#include <array>

namespace quillora {

namespace {

// Packs four characters big-endian, so each constant equals a type field read with ReadU32 in
// big-endian order; the array size 5 takes a four-letter literal with its terminator.
constexpr uint32_t BoxType(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

constexpr uint32_t kSignatureBox = BoxType("jP  ");
constexpr uint32_t kFileTypeBox = BoxType("ftyp");
constexpr uint32_t kHeaderBox = BoxType("jp2h");
constexpr uint32_t kImageHeaderBox = BoxType("ihdr");
constexpr uint32_t kColourBox = BoxType("colr");
constexpr uint32_t kChannelDefinitionBox = BoxType("cdef");
constexpr uint32_t kCodestreamBox = BoxType("jp2c");
constexpr uint32_t kJp2Brand = BoxType("jp2 ");

constexpr std::array<uint8_t, 8> kSignatureStart = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
constexpr std::array<uint8_t, 4> kSignatureContent = {0x0D, 0x0A, 0x87, 0x0A};
constexpr std::array<uint8_t, 4> kCodestreamStart = {0xFF, 0x4F, 0xFF, 0x51};

[[noreturn]] void DecodingFailed() {
    throw EJpeg2000Error(SJpeg2000Decoding);
}

struct TBox {
    uint32_t Type = 0;
    ByteSpan Content;
};

// Steps through a sequence of boxes, checking every length against the bytes
// present. Only the codestream box may run past the end: a truncated file
// still decodes as far as its data goes.
class TBoxWalker {
  public:
    explicit TBoxWalker(ByteSpan data) : FData(data) {}

    // Reads one box at FPos and steps past it, returning false only at the exact end. A length of
    // 1 means a 64-bit length follows in the next eight bytes (header 16), and 0 means the box
    // runs to the end. A box of length 16 at offset 0 of 40 bytes gives 8 content bytes and moves
    // FPos to 16.
    bool Next(TBox& box) {
        const size_t available = FData.size() - FPos;
        if (available == 0) {
            return false;
        }
        if (available < 8) {
            DecodingFailed();
        }
        uint64_t length = ReadU32(FData, FPos, TByteOrder::Big);
        box.Type = ReadU32(FData, FPos + 4, TByteOrder::Big);
        size_t header = 8;
        if (length == 1) {
            if (available < 16) {
                DecodingFailed();
            }
            length = uint64_t{ReadU32(FData, FPos + 8, TByteOrder::Big)} << 32 |
                     ReadU32(FData, FPos + 12, TByteOrder::Big);
            header = 16;
        } else if (length == 0) {
            length = available;
        }
        // A length shorter than its own header would give a negative content size.
        if (length < header) {
            DecodingFailed();
        }
        if (length > available) {
            if (box.Type != kCodestreamBox) {
                DecodingFailed();
            }
            length = available;
        }
        box.Content = FData.subspan(FPos + header, static_cast<size_t>(length) - header);
        FPos += static_cast<size_t>(length);
        return true;
    }

  private:
    ByteSpan FData;
    size_t FPos = 0;
};

// Byte 0 is the method, bytes 1 and 2 the precedence and approximation, and bytes 3 to 6 the
// enumerated space; other methods give 0 and need only the three-byte head.
uint32_t ReadColourSpace(ByteSpan content) {
    if (content.size() < 3) {
        DecodingFailed();
    }
    constexpr uint8_t kEnumeratedMethod = 1;
    if (content[0] != kEnumeratedMethod) {
        return 0;
    }
    if (content.size() < 7) {
        DecodingFailed();
    }
    return ReadU32(content, 3, TByteOrder::Big);
}

// Methods 2 (restricted) and 3 (any) carry a profile after three bytes.
ByteSpan ReadIccProfile(ByteSpan content) {
    constexpr uint8_t kRestrictedIcc = 2;
    constexpr uint8_t kAnyIcc = 3;
    if (content.size() <= 3 || (content[0] != kRestrictedIcc && content[0] != kAnyIcc)) {
        return {};
    }
    return content.subspan(3);
}

std::vector<TJp2ChannelDefinition> ReadChannelDefinitions(ByteSpan content) {
    if (content.size() < 2) {
        DecodingFailed();
    }
    const size_t count = ReadU16(content, 0, TByteOrder::Big);
    // Computed in size_t, so the largest count, 65535, needs 393212 bytes without overflow; three
    // channels need 20.
    if (content.size() < 2 + 6 * count) {
        DecodingFailed();
    }
    std::vector<TJp2ChannelDefinition> channels(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 2 + 6 * i;
        channels[i] = {static_cast<uint16_t>(ReadU16(content, at, TByteOrder::Big)),
                       static_cast<uint16_t>(ReadU16(content, at + 2, TByteOrder::Big)),
                       static_cast<uint16_t>(ReadU16(content, at + 4, TByteOrder::Big))};
    }
    return channels;
}

// Walks the boxes inside jp2h. Only the first channel-definition box counts too, and any other
// box, ihdr included, is length-checked and skipped.
void ReadHeaderBox(ByteSpan content, TJp2File& file) {
    TBoxWalker walker(content);
    bool haveColour = false;
    bool haveChannels = false;
    TBox box;
    while (walker.Next(box)) {
        // A reader uses the first colour (colr) box and ignores the rest.
        if (box.Type == kColourBox && !haveColour) {
            file.ColourSpace = ReadColourSpace(box.Content);
            file.IccProfile = ReadIccProfile(box.Content);
            haveColour = true;
        } else if (box.Type == kChannelDefinitionBox && !haveChannels) {
            file.Channels = ReadChannelDefinitions(box.Content);
            haveChannels = true;
        }
    }
}

void PutBe16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
    PutBe16(out, value >> 16);
    PutBe16(out, value & 0xFFFF);
}

void PutBoxHeader(std::vector<uint8_t>& out, uint32_t length, uint32_t type) {
    PutBe32(out, length);
    PutBe32(out, type);
}

} // namespace

TJpeg2000Format DetectJpeg2000Format(ByteSpan data) {
    // Both checks need eight bytes, so a raw codestream shorter than that is Unknown even though
    // only its first four bytes are compared.
    if (data.size() < kSignatureStart.size()) {
        return TJpeg2000Format::Unknown;
    }
    if (std::equal(kSignatureStart.begin(), kSignatureStart.end(), data.begin())) {
        return TJpeg2000Format::Jp2;
    }
    if (std::equal(kCodestreamStart.begin(), kCodestreamStart.end(), data.begin())) {
        return TJpeg2000Format::Codestream;
    }
    return TJpeg2000Format::Unknown;
}

TJp2File ReadJp2File(ByteSpan data) {
    TBoxWalker walker(data);
    TBox box;
    // The first box must be the signature box with exactly this content; the four-iterator
    // std::equal also rejects any extra or missing byte.
    if (!walker.Next(box) || box.Type != kSignatureBox ||
        !std::equal(kSignatureContent.begin(), kSignatureContent.end(), box.Content.begin(),
                    box.Content.end())) {
        DecodingFailed();
    }
    TJp2File file;
    bool haveHeader = false;
    // Only the first jp2h is read. Reading ends at the first codestream box, so boxes after it are
    // never walked, and a file without one fails. A missing header leaves the TJp2File fields at
    // their defaults.
    while (walker.Next(box)) {
        if (box.Type == kHeaderBox && !haveHeader) {
            ReadHeaderBox(box.Content, file);
            haveHeader = true;
        } else if (box.Type == kCodestreamBox) {
            file.Codestream = box.Content;
            return file;
        }
    }
    DecodingFailed();
}

std::vector<uint8_t> WrapJp2File(ByteSpan codestream, uint32_t width, uint32_t height,
                                 uint16_t components, ByteSpan iccProfile) {
    // 8 header bytes plus 14 of content: height and width of four bytes each, the component count
    // of two, and four single bytes.
    constexpr uint32_t kImageHeaderLength = 8 + 14;
    // Profiles are far below a megabyte; a larger one is not written.
    constexpr size_t kMaxProfile = 1u << 24;
    if (iccProfile.size() > kMaxProfile) {
        iccProfile = {};
    }
    // An enumerated colour box is 8 + 3 + 4 = 15 bytes; capping the profile keeps the ICC length
    // far inside uint32_t.
    const uint32_t colourLength =
        iccProfile.empty() ? 8 + 7 : 8 + 3 + static_cast<uint32_t>(iccProfile.size());
    // Three components give 8 + 2 + 18 = 28 bytes, and with no profile the header box is 8 + 22 +
    // 15 + 28 = 73.
    const uint32_t channelsLength = 8 + 2 + 6 * uint32_t{components};
    const uint32_t headerLength = 8 + kImageHeaderLength + colourLength + channelsLength;
    const uint64_t codestreamLength = uint64_t{8} + codestream.size();
    // Codestreams of 4 GB or more would need the extended box length; the
    // encoder never gets there for a picture that fits in memory.
    if (codestreamLength > UINT32_MAX) {
        throw EJpeg2000Error(SJpeg2000Encoding);
    }

    std::vector<uint8_t> out;
    // 12 for the signature box and 20 for the file type box, which makes this the exact total of
    // the boxes written below.
    out.reserve(12 + 20 + size_t{headerLength} + static_cast<size_t>(codestreamLength));

    PutBoxHeader(out, 12, kSignatureBox);
    out.insert(out.end(), kSignatureContent.begin(), kSignatureContent.end());

    PutBoxHeader(out, 20, kFileTypeBox);
    PutBe32(out, kJp2Brand);
    PutBe32(out, 0); // minor version
    PutBe32(out, kJp2Brand);

    PutBoxHeader(out, headerLength, kHeaderBox);
    PutBoxHeader(out, kImageHeaderLength, kImageHeaderBox);
    PutBe32(out, height);
    PutBe32(out, width);
    PutBe16(out, components);
    out.push_back(7); // bits per component - 1: 8-bit unsigned
    out.push_back(7); // compression type: JPEG 2000
    out.push_back(0); // colour space known
    out.push_back(0); // no intellectual property box

    PutBoxHeader(out, colourLength, kColourBox);
    if (iccProfile.empty()) {
        out.push_back(1); // enumerated colour space
        out.push_back(0); // precedence
        out.push_back(0); // approximation
        PutBe32(out, kJp2ColourSpaceSRGB);
    } else {
        out.push_back(2); // restricted ICC profile
        out.push_back(0);
        out.push_back(0);
        out.insert(out.end(), iccProfile.begin(), iccProfile.end());
    }

    PutBoxHeader(out, channelsLength, kChannelDefinitionBox);
    PutBe16(out, components);
    // Each component gets its index; the first three are colour channels 1 to 3, and any further
    // one is opacity for the whole image.
    for (uint32_t i = 0; i < components; ++i) {
        constexpr uint32_t kColourType = 0;
        constexpr uint32_t kOpacityType = 1;
        constexpr uint32_t kWholeImage = 0;
        PutBe16(out, i);
        if (i < 3) {
            PutBe16(out, kColourType);
            PutBe16(out, i + 1); // red, green, blue
        } else {
            PutBe16(out, kOpacityType);
            PutBe16(out, kWholeImage);
        }
    }

    // The cast keeps every bit, as codestreamLength was checked against UINT32_MAX above.
    PutBoxHeader(out, static_cast<uint32_t>(codestreamLength), kCodestreamBox);
    out.insert(out.end(), codestream.begin(), codestream.end());
    return out;
}

} // namespace quillora
