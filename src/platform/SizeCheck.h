// The size checks made before a picture, or the working tables of an
// operation, are allocated: the declared size must be something the file's
// data can hold, the picture must stay within the pixel limit, and the whole
// peak must fit into memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The default most pixels of a loaded or produced picture, the same on every
// machine: 2^29 (537 megapixels, 1.5 GB per 24-bit copy).
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 29;
// The environment variable that replaces the default limit.
inline constexpr const char* kMaxPixelsVariable = "QUILLORA_MAX_PIXELS";

// A pixel count as typed: digits only, above 0. nullopt otherwise.
std::optional<uint64_t> ParsePixelCount(std::string_view text);

// The pixel limit in force: the one set by SetMaxPixels, else
// QUILLORA_MAX_PIXELS when it holds a valid count, else kDefaultMaxPixels.
uint64_t MaxPixels();
// Sets the limit for the whole process; 0 returns to the environment's or the
// default limit. Returns the value set before (0 when none was).
uint64_t SetMaxPixels(uint64_t pixels);

// Raises EOutOfMemory "The picture is too large (W x H); the limit is N
// megapixels" when width x height is over MaxPixels().
void CheckPixelLimit(int64_t width, int64_t height);

// Everything an operation holds at its peak, in bytes, added up without
// wrapping (a sum past 2^64 sticks there).
class TPeakBytes {
  public:
    // A 24-bit picture (rows padded to 4 bytes); sides below 0 count as 0.
    TPeakBytes& Picture(int64_t width, int64_t height);
    // count entries of bytesEach, e.g. a table with an entry per column.
    TPeakBytes& Table(uint64_t count, uint64_t bytesEach);
    uint64_t Total() const { return FTotal; }

  private:
    uint64_t FTotal = 0;
};

// Before an operation allocates a width x height picture: checks the pixel
// limit (CheckPixelLimit), then that the whole peak (the source, the target
// and every table) fits into the picture memory budget; raises EOutOfMemory
// "The picture would be too large (W x H)" otherwise. Allocates nothing.
void CheckOperationSize(int64_t width, int64_t height, const TPeakBytes& peak);

// width x height must be positive; maxPixels is the most pixels the data can
// describe (for uncompressed data the bytes present, for compressed data the
// format's largest expansion). Raises EInvalidGraphic naming the format when
// the size is impossible; EOutOfMemory when it is plausible but over the pixel
// limit or too large for memory.
void CheckPictureSize(int64_t width, int64_t height, uint64_t maxPixels, const std::string& format);

} // namespace quillora
