/*
 * Checks sizes before pictures or operation tables are allocated. The pixel limit is the value set
 * through SetMaxPixels when it is not 0, otherwise the environment variable's count, read once per
 * process, otherwise kDefaultMaxPixels. CheckPictureSize first rejects sizes the file's data
 * cannot hold (EInvalidGraphic), then checks the pixel limit and the memory budget (EOutOfMemory).
 * CheckOperationSize checks the same limit and the INT32_MAX bound, then compares a TPeakBytes
 * total, summed so that it sticks at UINT64_MAX instead of wrapping, with the budget.
 */
#include "platform/SizeCheck.h"

#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>

namespace quillora {

namespace {

// 0 means nothing has been set, so MaxPixels falls back; SetMaxPixels(0) brings that back.
std::atomic<uint64_t> SetLimit{0};

uint64_t EnvironmentLimit() {
    // Read once: the limit must not change under a running load.
    static const uint64_t limit = [] {
        // An unset variable, or text that ParsePixelCount refuses (such as "0", "-5" or "1e6"),
        // leaves the default in force.
        const char* text = std::getenv(kMaxPixelsVariable);
        const std::optional<uint64_t> parsed =
            text != nullptr ? ParsePixelCount(text) : std::nullopt;
        return parsed.value_or(kDefaultMaxPixels);
    }();
    return limit;
}

// Gives, for example, "(640 x 480)" for the error texts.
std::string SizeText(int64_t width, int64_t height) {
    return "(" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// The limit in megapixels, as short as it reads exactly: 536.870912, 1, 0.001.
std::string Megapixels(uint64_t pixels) {
    std::string text = std::to_string(pixels / 1000000);
    const uint64_t fraction = pixels % 1000000;
    if (fraction != 0) {
        // Trace for 1000: the whole part is "0", the fraction 1000 becomes "001000" after padding,
        // then "001" after the trailing zeros go, giving "0.001". The fraction is not 0, so
        // find_last_not_of always finds a digit.
        std::string digits = std::to_string(fraction);
        digits.insert(0, 6 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

} // namespace

std::optional<uint64_t> ParsePixelCount(std::string_view text) {
    uint64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // Demands a leading digit, so empty text, signs and spaces are refused before parsing.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // A value past 2^64 gives an error code, trailing characters leave ptr short of last, and 0 is
    // refused because a count must be above 0.
    if (ec != std::errc() || ptr != last || value == 0) {
        return std::nullopt;
    }
    return value;
}

uint64_t MaxPixels() {
    const uint64_t set = SetLimit.load(std::memory_order_relaxed);
    return set != 0 ? set : EnvironmentLimit();
}

uint64_t SetMaxPixels(uint64_t pixels) {
    return SetLimit.exchange(pixels, std::memory_order_relaxed);
}

void CheckPixelLimit(int64_t width, int64_t height) {
    // Example: with limit 2^29 and h = 16384, floor(limit / h) is 32768. A width of 32768 passes
    // (exactly 2^29), and 32769 fails. Checking only positive sides also keeps the division from
    // being by zero.
    const uint64_t limit = MaxPixels();
    // For whole numbers w > floor(limit / h) exactly when w * h > limit.
    if (width > 0 && height > 0 &&
        static_cast<uint64_t>(width) > limit / static_cast<uint64_t>(height)) {
        throw EOutOfMemory("The picture is too large " + SizeText(width, height) +
                           "; the limit is " + Megapixels(limit) + " megapixels");
    }
}

TPeakBytes& TPeakBytes::Table(uint64_t count, uint64_t bytesEach) {
    // If count * bytesEach would pass 2^64, the product saturates. The running total then
    // saturates as well, so the sum never wraps.
    const uint64_t bytes =
        bytesEach != 0 && count > UINT64_MAX / bytesEach ? UINT64_MAX : count * bytesEach;
    FTotal = bytes > UINT64_MAX - FTotal ? UINT64_MAX : FTotal + bytes;
    return *this;
}

TPeakBytes& TPeakBytes::Picture(int64_t width, int64_t height) {
    const auto w = static_cast<uint64_t>(std::max<int64_t>(width, 0));
    const auto h = static_cast<uint64_t>(std::max<int64_t>(height, 0));
    // Rows of 3 bytes per pixel padded to 4: at most 3 * w + 3 bytes.
    return Table(w > UINT64_MAX / 3 - 1 ? UINT64_MAX : (3 * w + 3) / 4 * 4, h);
}

void CheckOperationSize(int64_t width, int64_t height, const TPeakBytes& peak) {
    CheckPixelLimit(width, height);
    // The same share of memory a loaded picture may take: the undo copy and
    // the rest of the machine keep theirs.
    if (width > INT32_MAX || height > INT32_MAX || peak.Total() > PictureMemoryBudget()) {
        throw EOutOfMemory("The picture would be too large " + SizeText(width, height));
    }
}

void CheckPictureSize(int64_t width, int64_t height, uint64_t maxPixels,
                      const std::string& format) {
    // Invalid sides are a format error, not a memory error. They are checked first, and this also
    // keeps the product below 2^62, so the multiplication cannot overflow.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        throw EInvalidGraphic("Invalid " + format + " image size " + std::to_string(width) + "x" +
                              std::to_string(height));
    }
    const auto pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > maxPixels) {
        throw EInvalidGraphic("The " + format + " image declares " + std::to_string(width) + "x" +
                              std::to_string(height) + " pixels, more than its data can hold");
    }
    CheckPixelLimit(width, height);
    // Three 24-bit copies: the picture, the undo copy and a working copy.
    const uint64_t bytes =
        BytesPerRow(static_cast<int32_t>(width), pf24bit) * static_cast<uint64_t>(height);
    if (bytes > PictureMemoryBudget()) {
        throw EOutOfMemory("Not enough memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " picture");
    }
}

} // namespace quillora
