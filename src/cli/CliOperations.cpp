/*
 * Turns the values of the tool's picture steps into TCliStep callables. Each factory parses and
 * checks its value at once, throwing TUsageError for a bad one, and returns a step that later runs
 * on the picture held in a TCliContext. Steps that change the picture's size also carry a second
 * callable that maps incoming TPictureDimensions to outgoing ones without touching pixels. Steps
 * share state through the context in their command-line order: --filter, --quality and
 * --target-size store settings that only the steps after them can see. Every resize goes through
 * Resize, which applies that filter rule.
 */
#include "cli/CliSteps.h"

#include "cli/CliByteSize.h"
#include "cli/CliOutputPattern.h"

#include "complib/ViewGeometry.h"
#include "complib/bitmapStuff.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/SizeCheck.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <ostream>
#include <string_view>

namespace quillora {

namespace {

// Each name's position is both the TResampleFilter value ParseFilter casts it to and the number it
// accepts for it, so the names must stay in the enum's order; FilterNames hands the same table to
// the completion of --filter.
constexpr std::array<std::string_view, 8> FilterNameTable = {
    "box", "triangle", "hermite", "bell", "spline", "lanczos3", "mitchell", "plain"};

// Matches case-insensitively by name or by decimal index, so "Lanczos3" and "5" both give entry 5,
// while "8" or "05" match nothing and end in a usage error.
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
    // The length check comes first, so from_chars only runs on seven characters; ptr == last
    // refuses stray characters after the digits, and the sign test refuses a "+" or "-" among
    // them.
    const bool wellFormed = text.size() == 7 && text[0] == '#' &&
                            std::from_chars(first, last, value, 16).ptr == last &&
                            text.find_first_of("+-", 1) == std::string::npos;
    if (!wellFormed) {
        throw TUsageError("expected a colour #RRGGBB for " + option + ": " + text);
    }
    // Splits the 24-bit value into bytes: "#FF8000" gives 0xFF8000, so red 255, green 128 and blue
    // 0.
    return RGBColor(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value));
}

float ParseStrength(const std::string& text) {
    float alpha = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, alpha);
    // Both bounds are exclusive, so 1 and 6 fail, and a NaN fails because both comparisons are
    // false; text such as "2x" fails on ptr != last.
    if (ec != std::errc() || ptr != last || !(alpha > 1.0f && alpha < 6.0f)) {
        throw TUsageError("--sharpen takes a number above 1 and below 6: " + text);
    }
    return alpha;
}

// The window's choice unless --filter set one: Mitchell when the picture gets
// wider, Lanczos 3 otherwise.
void Resize(TCliContext& context, const TRect& target) {
    TBitmap& picture = *context.Picture;
    // A negative Filter means no FilterStep has run before this resize; once one has, its value
    // holds for this and every later resize.
    const TResampleFilter filter = context.Filter >= 0
                                       ? static_cast<TResampleFilter>(context.Filter)
                                       : ResizeFilterFor(picture.Width(), target.Width());
    ResizeGraphicToRect(picture, target, filter);
}

} // namespace

TCliStep InfoStep() {
    return [](TCliContext& c) {
        if (c.Batch) {
            *c.Out << QuotedName(c.Input) << ": ";
        }
        *c.Out << c.Picture->Width() << 'x' << c.Picture->Height()
               << " bpp=24 transparent=" << (c.Picture->Transparent() ? 1 : 0) << '\n';
    };
}

// The view size is parsed once, when the option is read; each run works out the rectangle shown
// for the current picture and prints the caption from the shown and the full size.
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
            *c.Out << QuotedName(c.Input) << ": ";
        }
        *c.Out << SizeCaption(shown.Width(), shown.Height(), w, h) << '\n';
    };
}

TCliStep ResizeStep(const std::string& option, const std::string& value) {
    const std::pair<int, int> size = ParseSizeArg(value, option, 0);
    // The estimate ignores the incoming size, because the result is always the target: --resize
    // 800x600 gives 800x600 whatever came in.
    const TRect target{0, 0, size.first, size.second};
    return {[target](TCliContext& c) { Resize(c, target); },
            [target](TPictureDimensions) {
                return TPictureDimensions{static_cast<uint64_t>(target.Width()),
                                          static_cast<uint64_t>(target.Height())};
            }};
}

// The size for a width or a height with the other side in proportion. A
// side past 32 bits (the scaling gives -1 there) is refused as too large,
// with its true value.
TRect ProportionalRect(const TBitmap& picture, int32_t n, bool byWidth) {
    const TRect rect = byWidth ? RectForWidth(&picture, n) : RectForHeight(&picture, n);
    const int64_t w = picture.Width();
    const int64_t h = picture.Height();
    // Runs only when the rectangle came back with a negative side, and only for a picture with
    // both sides positive, so the division below never divides by zero.
    if (w > 0 && h > 0 && (rect.Width() < 0 || rect.Height() < 0)) {
        // Rounds to nearest by adding half the divisor: a 300x200 picture at width 150 gives
        // (200*150+150)/300 = 100. The int64 operands keep the product from overflowing for any
        // 32-bit sides.
        const int64_t other = byWidth ? (h * n + w / 2) / w : (w * n + h / 2) / h;
        const int64_t width = byWidth ? n : other;
        const int64_t height = byWidth ? other : n;
        CheckOperationSize(width, height, TPeakBytes().Picture(width, height));
    }
    return rect;
}

TPictureDimensions ProportionalSize(TPictureDimensions d, int32_t n, bool byWidth) {
    const uint64_t side = static_cast<uint64_t>(n);
    const uint64_t from = byWidth ? d.Width : d.Height;
    const uint64_t to = byWidth ? d.Height : d.Width;
    // The same rounding on declared sizes, in uint64; a zero source side makes the other side n
    // instead of dividing by zero. Example: 4000x3000 to width 800 gives (3000*800+2000)/4000 =
    // 600.
    const uint64_t other = from == 0 ? side : (to * side + from / 2) / from;
    return byWidth ? TPictureDimensions{side, other} : TPictureDimensions{other, side};
}

TCliStep WidthStep(const std::string& option, const std::string& value) {
    const int n = ParseIntArg(value, option, 0);
    return {[n](TCliContext& c) { Resize(c, ProportionalRect(*c.Picture, n, true)); },
            [n](TPictureDimensions d) { return ProportionalSize(d, n, true); }};
}

TCliStep HeightStep(const std::string& option, const std::string& value) {
    const int n = ParseIntArg(value, option, 0);
    return {[n](TCliContext& c) { Resize(c, ProportionalRect(*c.Picture, n, false)); },
            [n](TPictureDimensions d) { return ProportionalSize(d, n, false); }};
}

TCliStep ViewStep(const std::string& option, const std::string& value) {
    // Named copies: clang before 16 cannot capture structured bindings.
    const std::pair<int, int> size = ParseSizeArg(value, option, 0);
    const int cw = size.first;
    const int ch = size.second;
    const auto run = [cw, ch](TCliContext& c) {
        // An empty picture is left as it is, so DisplayRect is never given a zero size here.
        if (c.Picture->Empty()) {
            return;
        }
        Resize(c, DisplayRect(c.Picture->Width(), c.Picture->Height(), cw, ch));
    };
    return {run, [cw, ch](TPictureDimensions d) {
                // Zero sides and sides too large for int32 cannot go to DisplayRect, so the
                // estimate passes them through unchanged; below, a negative shown side becomes 0.
                if (d.Width == 0 || d.Height == 0 || d.Width > INT32_MAX || d.Height > INT32_MAX) {
                    return d;
                }
                const TRect shown = DisplayRect(static_cast<int32_t>(d.Width),
                                                static_cast<int32_t>(d.Height), cw, ch);
                return TPictureDimensions{static_cast<uint64_t>(std::max(shown.Width(), 0)),
                                          static_cast<uint64_t>(std::max(shown.Height(), 0))};
            }};
}

TCliStep FilterStep(const std::string& value) {
    const TResampleFilter filter = ParseFilter(value);
    // The run only records the choice in the context; an unknown name already failed in
    // ParseFilter while the option was parsed.
    return [filter](TCliContext& c) { c.Filter = filter; };
}

// A quarter turn either way swaps width and height, so both rotations share this estimate.
TPictureDimensions Turned(TPictureDimensions d) {
    return {d.Height, d.Width};
}

TCliStep RotateStep(const std::string& value) {
    if (value == "right") {
        return {[](TCliContext& c) { RotateRight(*c.Picture); }, Turned};
    }
    if (value == "left") {
        return {[](TCliContext& c) { RotateLeft(*c.Picture); }, Turned};
    }
    throw TUsageError("expected right or left for --rotate: " + value);
}

TCliStep SharpenStep(const std::string& value) {
    const float alpha = ParseStrength(value);
    return [alpha](TCliContext& c) {
        // In the tool's words, before the filter's own check names its source.
        const int32_t w = c.Picture->Width();
        const int32_t h = c.Picture->Height();
        // Checked at run time, because the size is the one left by the steps before, not the size
        // of the loaded file.
        if (w < 3 || h < 3) {
            throw EInvalidGraphicOperation("--sharpen needs a picture of at least 3 x 3 pixels; "
                                           "this one is " +
                                           std::to_string(w) + " x " + std::to_string(h));
        }
        SharpenBitmap(*c.Picture, alpha);
    };
}

TCliStep FrameStep(const std::string& option, const std::string& value) {
    const std::vector<std::string> parts = Split(value, ',');
    if (parts.size() > 3) {
        throw TUsageError("expected W[,BAND[,EDGE]] for --frame");
    }
    const int width = ParseIntArg(parts[0], option, 0);
    // BAND and EDGE are positional, so an edge colour can only be given together with a band
    // colour.
    const TColor band = parts.size() > 1 ? ParseColor(parts[1], option) : clWhite;
    const TColor edge = parts.size() > 2 ? ParseColor(parts[2], option) : clGray;
    return {[=](TCliContext& c) { AddFrame(c.Picture.get(), band, edge, width); },
            [width](TPictureDimensions d) {
                // The frame widens both sides of each dimension: W=10 on 640x480 estimates
                // 660x500. The uint64 cast keeps the doubling from overflowing int.
                const uint64_t border = 2 * static_cast<uint64_t>(width);
                return TPictureDimensions{d.Width + border, d.Height + border};
            }};
}

TCliStep CropStep(const std::string& option, const std::string& value) {
    const std::vector<std::string> parts = Split(value, ',');
    if (parts.size() != 4) {
        throw TUsageError("expected L,T,R,B for --crop");
    }
    const TRect rect{ParseIntArg(parts[0], option), ParseIntArg(parts[1], option),
                     ParseIntArg(parts[2], option), ParseIntArg(parts[3], option)};
    return {[rect](TCliContext& c) { CropToRect(*c.Picture, rect); },
            [rect](TPictureDimensions) {
                // The crop size depends on the rectangle alone; int64 keeps Right - Left from
                // overflowing, and a reversed rectangle such as L=10, R=5 gives width 0.
                const int64_t w = int64_t{rect.Right} - rect.Left;
                const int64_t h = int64_t{rect.Bottom} - rect.Top;
                return TPictureDimensions{static_cast<uint64_t>(std::max<int64_t>(w, 0)),
                                          static_cast<uint64_t>(std::max<int64_t>(h, 0))};
            }};
}

std::span<const std::string_view> FilterNames() {
    return FilterNameTable;
}

// Used as --sharpen's test of whether a word is its value: any complete number counts, even 7 or
// 1e999 (which from_chars reports as result_out_of_range), so such words reach ParseStrength and
// fail there as usage errors.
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
    // Only recorded in the context, so the step's place in the list decides which later saves it
    // affects; TargetSizeStep works the same way.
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
