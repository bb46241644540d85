#include "cli/CliCommands.h"

#include "complib/ViewGeometry.h"
#include "complib/bitmapStuff.h"
#include "platform/Bitmap.h"
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <string_view>

namespace quillora {

namespace {

constexpr std::array<std::string_view, 8> FilterNames = {"box",    "triangle", "hermite",  "bell",
                                                         "spline", "lanczos3", "mitchell", "plain"};

TResampleFilter ParseFilter(const std::string& text) {
    const std::string name = AnsiLowerCase(text);
    for (size_t i = 0; i < FilterNames.size(); ++i) {
        if (name == FilterNames[i] || name == std::to_string(i)) {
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

// The optional strength after --sharpen: the next argument when it reads as a
// number (nan and inf included, so that they are refused rather than taken
// for an input file).
bool IsStrength(const std::string& text) {
    float alpha = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, alpha);
    return ptr == last && !text.empty() &&
           (ec == std::errc() || ec == std::errc::result_out_of_range);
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

const char* OperationsUsage() {
    return "  --resize WxH         resize to W x H pixels\n"
           "  --width N            resize to width N, the height in proportion\n"
           "  --height N           resize to height N, the width in proportion\n"
           "  --view CWxCH         resize to the size shown in a view of CW x CH\n"
           "  --filter NAME|N      filter of the resizes that follow: box, triangle, hermite,\n"
           "                       bell, spline, lanczos3, mitchell, plain (or 0 to 7);\n"
           "                       default: mitchell when the width grows, else lanczos3\n"
           "  --rotate right|left  turn a quarter turn\n"
           "  --sharpen [ALPHA]    sharpen with strength ALPHA, 1 < ALPHA < 6 (default 2)\n"
           "  --frame W[,BAND[,EDGE]]\n"
           "                       add a frame W pixels wide; colours #RRGGBB, by default\n"
           "                       a white band and a #808080 edge\n"
           "  --crop L,T,R,B       keep the rectangle L,T to R,B (picture pixels; white\n"
           "                       where it lies outside the picture)\n";
}

bool ParseOperation(const std::vector<std::string>& args, size_t& index, TCliProgram& program) {
    const std::string& option = args[index];
    auto value = [&]() -> const std::string& {
        if (index + 1 >= args.size()) {
            throw TUsageError(option + " needs a value");
        }
        return args[++index];
    };
    auto addStep = [&](TCliStep step) { program.Steps.push_back(std::move(step)); };

    if (option == "--resize") {
        const auto [w, h] = ParseSizeArg(value(), option, 0);
        const TRect target{0, 0, w, h};
        addStep([target](TCliContext& c) { Resize(c, target); });
    } else if (option == "--width" || option == "--height") {
        const int n = ParseIntArg(value(), option, 0);
        const bool width = option == "--width";
        addStep([n, width](TCliContext& c) {
            Resize(c, width ? RectForWidth(c.Picture.get(), n) : RectForHeight(c.Picture.get(), n));
        });
    } else if (option == "--view") {
        const std::pair<int, int> size = ParseSizeArg(value(), option, 0);
        const int cw = size.first;
        const int ch = size.second;
        addStep([cw, ch](TCliContext& c) {
            if (c.Picture->Empty()) {
                return;
            }
            Resize(c, DisplayRect(c.Picture->Width(), c.Picture->Height(), cw, ch));
        });
    } else if (option == "--filter") {
        const TResampleFilter filter = ParseFilter(value());
        addStep([filter](TCliContext& c) { c.Filter = filter; });
    } else if (option == "--rotate") {
        const std::string& direction = value();
        if (direction == "right") {
            addStep([](TCliContext& c) { RotateRight(*c.Picture); });
        } else if (direction == "left") {
            addStep([](TCliContext& c) { RotateLeft(*c.Picture); });
        } else {
            throw TUsageError("expected right or left for --rotate: " + direction);
        }
    } else if (option == "--sharpen") {
        float alpha = 2.0f;
        if (index + 1 < args.size() && IsStrength(args[index + 1])) {
            alpha = ParseStrength(args[++index]);
        }
        addStep([alpha](TCliContext& c) { SharpenBitmap(*c.Picture, alpha); });
    } else if (option == "--frame") {
        const std::vector<std::string> parts = Split(value(), ',');
        if (parts.size() > 3) {
            throw TUsageError("expected W[,BAND[,EDGE]] for --frame");
        }
        const int width = ParseIntArg(parts[0], option, 0);
        const TColor band = parts.size() > 1 ? ParseColor(parts[1], option) : clWhite;
        const TColor edge = parts.size() > 2 ? ParseColor(parts[2], option) : clGray;
        addStep([=](TCliContext& c) { AddFrame(c.Picture.get(), band, edge, width); });
    } else if (option == "--crop") {
        const std::vector<std::string> parts = Split(value(), ',');
        if (parts.size() != 4) {
            throw TUsageError("expected L,T,R,B for --crop");
        }
        const TRect rect{ParseIntArg(parts[0], option), ParseIntArg(parts[1], option),
                         ParseIntArg(parts[2], option), ParseIntArg(parts[3], option)};
        addStep([rect](TCliContext& c) { CropToRect(*c.Picture, rect); });
    } else {
        return false;
    }
    return true;
}

} // namespace quillora
