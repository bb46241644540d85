#include "cli/CliSteps.h"

#include "cli/CliByteSize.h"

#include "complib/ViewGeometry.h"
#include "complib/bitmapStuff.h"
#include "platform/Bitmap.h"
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <optional>
#include <ostream>
#include <string_view>

namespace quillora {

namespace {

constexpr std::array<std::string_view, 8> FilterNameTable = {
    "box", "triangle", "hermite", "bell", "spline", "lanczos3", "mitchell", "plain"};

TResampleFilter ParseFilter(const std::string& text) {
    const std::string name = AnsiLowerCase(text);
    for (size_t i = 0; i < FilterNameTable.size(); ++i) {
        if (name == FilterNameTable[i] || name == std::to_string(i)) {
            return static_cast<TResampleFilter>(i);
        }
    }
    throw TUsageError("unknown filter for --filter: " + text);
}

TColor ParseColor(const std::string& text, const std::string& option) {
    unsigned value = 0;
    const char* first = text.data() + 1;
    const char* last = text.data() + text.size();
    const bool wellFormed = text.size() == 7 && text[0] == '#' &&
                            std::from_chars(first, last, value, 16).ptr == last &&
                            text.find_first_of("+-", 1) == std::string::npos;
    if (!wellFormed) {
        throw TUsageError("expected a colour #RRGGBB for " + option + ": " + text);
    }
    return RGBColor(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value));
}

float ParseStrength(const std::string& text) {
    float alpha = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, alpha);
    if (ec != std::errc() || ptr != last || !(alpha > 1.0f && alpha < 6.0f)) {
        throw TUsageError("--sharpen takes a number above 1 and below 6: " + text);
    }
    return alpha;
}

// The window's choice unless --filter set one: Mitchell when the picture gets
// wider, Lanczos 3 otherwise.
void Resize(TCliContext& context, const TRect& target) {
    TBitmap& picture = *context.Picture;
    const TResampleFilter filter = context.Filter >= 0
                                       ? static_cast<TResampleFilter>(context.Filter)
                                       : ResizeFilterFor(picture.Width(), target.Width());
    ResizeGraphicToRect(picture, target, filter);
}

} // namespace

TCliStep InfoStep() {
    return [](TCliContext& c) {
        if (c.Batch) {
            *c.Out << c.Input << ": ";
        }
        *c.Out << c.Picture->Width() << 'x' << c.Picture->Height()
               << " bpp=24 transparent=" << (c.Picture->Transparent() ? 1 : 0) << '\n';
    };
}

TCliStep CaptionStep(const std::string& option, const std::string& value) {
    // Named copies: clang before 16 cannot capture structured bindings.
    const std::pair<int, int> size = ParseSizeArg(value, option, 0);
    const int cw = size.first;
    const int ch = size.second;
    return [cw, ch](TCliContext& c) {
        const int32_t w = c.Picture->Width();
        const int32_t h = c.Picture->Height();
        const TRect shown = DisplayRect(w, h, cw, ch);
        if (c.Batch) {
            *c.Out << c.Input << ": ";
        }
        *c.Out << SizeCaption(shown.Width(), shown.Height(), w, h) << '\n';
    };
}

TCliStep ResizeStep(const std::string& option, const std::string& value) {
    const auto [w, h] = ParseSizeArg(value, option, 0);
    const TRect target{0, 0, w, h};
    return [target](TCliContext& c) { Resize(c, target); };
}

TCliStep WidthStep(const std::string& option, const std::string& value) {
    const int n = ParseIntArg(value, option, 0);
    return [n](TCliContext& c) { Resize(c, RectForWidth(c.Picture.get(), n)); };
}

TCliStep HeightStep(const std::string& option, const std::string& value) {
    const int n = ParseIntArg(value, option, 0);
    return [n](TCliContext& c) { Resize(c, RectForHeight(c.Picture.get(), n)); };
}

TCliStep ViewStep(const std::string& option, const std::string& value) {
    // Named copies: clang before 16 cannot capture structured bindings.
    const std::pair<int, int> size = ParseSizeArg(value, option, 0);
    const int cw = size.first;
    const int ch = size.second;
    return [cw, ch](TCliContext& c) {
        if (c.Picture->Empty()) {
            return;
        }
        Resize(c, DisplayRect(c.Picture->Width(), c.Picture->Height(), cw, ch));
    };
}

TCliStep FilterStep(const std::string& value) {
    const TResampleFilter filter = ParseFilter(value);
    return [filter](TCliContext& c) { c.Filter = filter; };
}

TCliStep RotateStep(const std::string& value) {
    if (value == "right") {
        return [](TCliContext& c) { RotateRight(*c.Picture); };
    }
    if (value == "left") {
        return [](TCliContext& c) { RotateLeft(*c.Picture); };
    }
    throw TUsageError("expected right or left for --rotate: " + value);
}

TCliStep SharpenStep(const std::string& value) {
    const float alpha = ParseStrength(value);
    return [alpha](TCliContext& c) { SharpenBitmap(*c.Picture, alpha); };
}

TCliStep FrameStep(const std::string& option, const std::string& value) {
    const std::vector<std::string> parts = Split(value, ',');
    if (parts.size() > 3) {
        throw TUsageError("expected W[,BAND[,EDGE]] for --frame");
    }
    const int width = ParseIntArg(parts[0], option, 0);
    const TColor band = parts.size() > 1 ? ParseColor(parts[1], option) : clWhite;
    const TColor edge = parts.size() > 2 ? ParseColor(parts[2], option) : clGray;
    return [=](TCliContext& c) { AddFrame(c.Picture.get(), band, edge, width); };
}

TCliStep CropStep(const std::string& option, const std::string& value) {
    const std::vector<std::string> parts = Split(value, ',');
    if (parts.size() != 4) {
        throw TUsageError("expected L,T,R,B for --crop");
    }
    const TRect rect{ParseIntArg(parts[0], option), ParseIntArg(parts[1], option),
                     ParseIntArg(parts[2], option), ParseIntArg(parts[3], option)};
    return [rect](TCliContext& c) { CropToRect(*c.Picture, rect); };
}

std::span<const std::string_view> FilterNames() {
    return FilterNameTable;
}

bool IsStrength(const std::string& text) {
    float alpha = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, alpha);
    return ptr == last && !text.empty() &&
           (ec == std::errc() || ec == std::errc::result_out_of_range);
}

TCliStep QualityStep(const std::string& option, const std::string& value) {
    int quality = 0;
    const char* last = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), last, quality);
    if (ec != std::errc() || ptr != last || quality < kLowestQuality || quality > kHighestQuality) {
        throw TUsageError(option + " takes a whole number from 1 to 100: " + value);
    }
    return [quality](TCliContext& c) { c.Quality.Quality = quality; };
}

TCliStep TargetSizeStep(const std::string& option, const std::string& value) {
    const std::optional<uint64_t> bytes = ParseByteSize(value);
    if (!bytes) {
        throw TUsageError(option + " takes a size such as 200K, 1.5M or 50000: " + value);
    }
    return [size = *bytes](TCliContext& c) { c.Quality.TargetSize = size; };
}

} // namespace quillora
