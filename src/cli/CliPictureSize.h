// What a picture will hold in memory, guessed before it is loaded so that a
// batch can keep large pictures from running at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillora {

struct TPictureDimensions {
    uint64_t Width = 0;
    uint64_t Height = 0;
};

// The size a JPEG, PNG, GIF, BMP, WebP, HEIF/AVIF or JPEG XL file declares
// in its header, read without decoding; empty for other types, unreadable or
// truncated files.
std::optional<TPictureDimensions> PeekPictureDimensions(const std::string& fileName);

struct TCliStep;

// Bytes a file's run is likely to hold at its peak: three 24-bit copies (the
// picture, a working copy, the decoder's or encoder's buffers) of the largest
// picture the run makes, the loaded one or one the steps make from it.
// Without a readable header the file size stands in for the pixels, as a
// square (generous for uncompressed types, an underestimate only for the
// compressed ones the header peek does not know).
uint64_t EstimatePictureMemory(const std::string& fileName, std::span<const TCliStep> steps = {});

} // namespace quillora
