#include "cli/CliPictureSize.h"

#include "cli/CliCommands.h"
#include "cli/CliModernSizes.h"

#include "platform/Errors.h"
#include "platform/Streams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace quillora {

namespace {

bool ReadAt(const TInputFile& in, uint64_t offset, uint8_t* buffer, size_t count) {
    return in.ReadAt(offset, {buffer, count}) == count;
}

bool IsStartOfFrame(uint8_t marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning)
    // share the range but carry no frame.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the frame header; a few hundred segments
// at most, each skipped by its length.
std::optional<TPictureDimensions> JpegDimensions(const TInputFile& in) {
    uint64_t offset = 2;
    for (int segment = 0; segment < 512; ++segment) {
        std::array<uint8_t, 9> head{};
        if (!ReadAt(in, offset, head.data(), 4) || head[0] != 0xFF) {
            return std::nullopt;
        }
        const uint8_t marker = head[1];
        if (marker == 0xFF) { // fill byte
            offset += 1;
            continue;
        }
        const uint32_t length = ReadU16(head, 2, TByteOrder::Big);
        if (length < 2) {
            return std::nullopt;
        }
        if (IsStartOfFrame(marker)) {
            if (!ReadAt(in, offset, head.data(), head.size())) {
                return std::nullopt;
            }
            return TPictureDimensions{ReadU16(head, 7, TByteOrder::Big),
                                      ReadU16(head, 5, TByteOrder::Big)};
        }
        offset += 2 + uint64_t{length};
    }
    return std::nullopt;
}

std::optional<TPictureDimensions> PeekDimensions(const TInputFile& in) {
    std::array<uint8_t, 26> head{};
    if (!ReadAt(in, 0, head.data(), 2)) {
        return std::nullopt;
    }
    if (head[0] == 0xFF && head[1] == 0xD8) {
        return JpegDimensions(in);
    }
    for (const auto peek : {WebpDimensions, HeifDimensions, JxlDimensions}) {
        if (std::optional<TPictureDimensions> size = peek(in)) {
            return size;
        }
    }
    if (!ReadAt(in, 0, head.data(), head.size())) {
        return std::nullopt;
    }
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head.data(), kPng, sizeof kPng) == 0 &&
        std::memcmp(&head[12], "IHDR", 4) == 0) {
        return TPictureDimensions{ReadU32(head, 16, TByteOrder::Big),
                                  ReadU32(head, 20, TByteOrder::Big)};
    }
    if (std::memcmp(head.data(), "GIF8", 4) == 0) {
        return TPictureDimensions{ReadU16(head, 6, TByteOrder::Little),
                                  ReadU16(head, 8, TByteOrder::Little)};
    }
    if (head[0] == 'B' && head[1] == 'M') {
        if (ReadU32(head, 14, TByteOrder::Little) == 12) { // OS/2 core header: 16-bit sizes
            return TPictureDimensions{ReadU16(head, 18, TByteOrder::Little),
                                      ReadU16(head, 20, TByteOrder::Little)};
        }
        const auto height =
            static_cast<int32_t>(ReadU32(head, 22, TByteOrder::Little)); // negative: top-down
        const uint64_t magnitude = height < 0 ? uint64_t{0} - static_cast<uint32_t>(height)
                                              : static_cast<uint64_t>(height);
        return TPictureDimensions{
            static_cast<uint32_t>(ReadU32(head, 18, TByteOrder::Little) & 0x7FFFFFFF), magnitude};
    }
    return std::nullopt;
}

} // namespace

std::optional<TPictureDimensions> PeekPictureDimensions(const std::string& fileName) {
    try {
        // Refuses, without waiting, what is no regular file (a FIFO would block).
        const TInputFile in(fileName);
        return PeekDimensions(in);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

uint64_t EstimatePictureMemory(const std::string& fileName, std::span<const TCliStep> steps) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // The picture, the working copy of a resize or turn, and the decoder's or
    // encoder's buffers, each 3 bytes a pixel.
    constexpr uint64_t kBytesPerPixel = 3 * 3;
    std::optional<TPictureDimensions> size = PeekPictureDimensions(fileName);
    if (!size) {
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(fileName, error);
        if (error) {
            return 0; // fails at once when it is opened
        }
        // An uncompressed file holds about a byte or more a pixel; a square
        // gives the steps that keep the aspect a shape to work with.
        const auto side = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(bytes))));
        size = bytes == 0 ? TPictureDimensions{} : TPictureDimensions{side, bytes / side + 1};
        if (steps.empty()) {
            return bytes > kMax / kBytesPerPixel ? kMax : bytes * kBytesPerPixel;
        }
    }
    auto pixels = [](TPictureDimensions d) {
        return d.Width != 0 && d.Height > kMax / d.Width ? kMax : d.Width * d.Height;
    };
    uint64_t largest = pixels(*size);
    for (const TCliStep& step : steps) {
        if (step.Size) {
            *size = step.Size(*size);
            largest = std::max(largest, pixels(*size));
        }
    }
    return largest > kMax / kBytesPerPixel ? kMax : largest * kBytesPerPixel;
}

} // namespace quillora
