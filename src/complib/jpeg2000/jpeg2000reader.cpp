/*
 * Decodes a JP2 file or a raw codestream into a 24-bit picture. The codestream is found, its
 * declared size is checked before OpenJPEG decodes it, and the decoded components are then mapped
 * into pixel bytes. Jpeg2000ComponentLayout turns the colour space and channel definitions into
 * one byte position per component. BuildPicture fills a work bitmap of 1, 3 or 4 bytes per pixel,
 * converts sYCC to RGB, and either assigns the 3-byte result or flattens grey and 4-byte pixels
 * into 24 bits, composing opacity over white. A requested ICC profile is copied last.
 */
#include "complib/jpeg2000/jpeg2000reader.h"

#include "complib/jpeg2000/jpeg2000codec.h"
#include "complib/jpeg2000/jpeg2000error.h"
#include "complib/jpeg2000/jpeg2000sizecheck.h"
#include "platform/AlphaCompose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quillora {

namespace {

// What a component stands for, as worked out from a channel definition.
enum class TMeaning { None, Red, Green, Blue, Opacity, Luminance, Cb, Cr };

// Channel definition values: Type 0 is colour and Type 1 is opacity; Association 0 is the whole
// image.
constexpr uint16_t kColourChannel = 0;
constexpr uint16_t kOpacityChannel = 1;
constexpr uint16_t kWholeImage = 0;

TMeaning ChannelMeaning(const TJp2ChannelDefinition& channel, uint32_t colourSpace) {
    if (channel.Type == kOpacityChannel && channel.Association == kWholeImage) {
        return TMeaning::Opacity;
    }
    if (channel.Type != kColourChannel) {
        return TMeaning::None;
    }
    constexpr std::array<TMeaning, 3> rgb = {TMeaning::Red, TMeaning::Green, TMeaning::Blue};
    constexpr std::array<TMeaning, 3> ycc = {TMeaning::Luminance, TMeaning::Cb, TMeaning::Cr};
    const uint16_t colour = channel.Association;
    if (colour < 1 || colour > 3) {
        return TMeaning::None;
    }
    switch (colourSpace) {
    case kJp2ColourSpaceSRGB:
        return rgb[colour - 1];
    case kJp2ColourSpaceSYCC:
        return ycc[colour - 1];
    case kJp2ColourSpaceGrey:
        return colour == 1 ? TMeaning::Luminance : TMeaning::None;
    default:
        return TMeaning::None;
    }
}

// Bytes follow blue, green, red, fourth order. Under sYCC, luminance goes to byte 2, Cb to byte 1
// and Cr to byte 0, where ConvertSyccToRgb reads them. Grey luminance goes to byte 0, the only
// byte of a one-byte pixel.
int MeaningPosition(TMeaning meaning, uint32_t colourSpace) {
    switch (meaning) {
    case TMeaning::Red:
        return 2;
    case TMeaning::Green:
    case TMeaning::Cb:
        return 1;
    case TMeaning::Blue:
    case TMeaning::Cr:
        return 0;
    case TMeaning::Opacity:
        return 3;
    case TMeaning::Luminance:
        return colourSpace == kJp2ColourSpaceSYCC ? 2 : 0;
    case TMeaning::None:
        break;
    }
    return kNoPosition;
}

[[noreturn]] void DecodingFailed() {
    throw EJpeg2000Error(SJpeg2000Decoding);
}

// With 3 or 4 components there is one byte per component; any other count uses a single byte,
// since only the first component is read.
int BytesPerPixel(uint32_t components) {
    return components == 3 || components == 4 ? static_cast<int>(components) : 1;
}

// Writes one component's bytes into the picture; a subsampled component's
// sample covers its whole dx by dy block.
void PlaceComponent(const opj_image_comp_t& component, int position, int bytesPerPixel,
                    TBitmap& work) {
    const uint64_t width = static_cast<uint64_t>(work.Width());
    const uint64_t height = static_cast<uint64_t>(work.Height());
    const uint64_t dx = component.dx;
    const uint64_t dy = component.dy;
    const bool isSigned = component.sgnd != 0;
    // Sample row i covers picture rows i*dy up to i*dy+dy-1, clipped to the height. With dy 2 and
    // height 5, rows 0-1, 2-3 and 4 are filled. Each loop stops at the component's edge or the
    // picture's, whichever comes first.
    for (uint64_t i = 0; i < component.h && i * dy < height; ++i) {
        const OPJ_INT32* samples = component.data + i * component.w;
        const uint64_t bottom = std::min(i * dy + dy, height);
        for (uint64_t y = i * dy; y < bottom; ++y) {
            uint8_t* row = work.ScanLine(static_cast<int32_t>(y));
            for (uint64_t j = 0; j < component.w && j * dx < width; ++j) {
                const uint8_t value = Jpeg2000SampleToByte(samples[j], component.prec, isSigned);
                const uint64_t right = std::min(j * dx + dx, width);
                for (uint64_t x = j * dx; x < right; ++x) {
                    // The byte in a row is x*bytesPerPixel + position.
                    row[x * bytesPerPixel + position] = value;
                }
            }
        }
    }
}

// Rounds with nearbyint in the current rounding mode, then clamps to 0..255.
uint8_t ClampToByte(long double value) {
    return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0L, 255.0L));
}

// Rewrites each pixel in place from luma in byte 2, Cb in byte 1 and Cr in byte 0; a fourth byte
// is left untouched. Luma 100, Cb 128 and Cr 228 give R 240, G 29 and B 100.
void ConvertSyccToRgb(TBitmap& work, int bytesPerPixel) {
    for (int32_t y = 0; y < work.Height(); ++y) {
        uint8_t* pixel = work.ScanLine(y);
        for (int32_t x = 0; x < work.Width(); ++x, pixel += bytesPerPixel) {
            const long double luma = pixel[2];
            const long double cb = pixel[1] - 128;
            const long double cr = pixel[0] - 128;
            pixel[2] = ClampToByte(luma + 1.402L * cr);
            pixel[1] = ClampToByte(luma - 0.34414L * cb - 0.71414L * cr);
            pixel[0] = ClampToByte(luma + 1.772L * cb);
        }
    }
}

// Entry i holds level i in its first three fields and 0 in the fourth.
HPALETTE GreyPalette() {
    TPaletteData entries(256);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto level = static_cast<uint8_t>(i);
        entries[i] = {level, level, level, 0};
    }
    return std::make_shared<const TPaletteData>(std::move(entries));
}

// A grey byte is copied into all three bytes. A 4-byte pixel keeps its first three bytes, composed
// over white with the fourth byte only when HasOpacity is set; otherwise the fourth byte is
// dropped.
void ToWorkingBitmap(const TBitmap& work, bool hasOpacity, TBitmap& picture) {
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(work.Width(), work.Height());
    const bool grey = work.PixelFormat() == pf8bit;
    for (int32_t y = 0; y < work.Height(); ++y) {
        const uint8_t* source = work.ScanLine(y);
        uint8_t* target = picture.ScanLine(y);
        for (int32_t x = 0; x < work.Width(); ++x, target += 3) {
            if (grey) {
                std::memset(target, source[x], 3);
            } else {
                const uint8_t* pixel = source + 4 * static_cast<size_t>(x);
                for (int i = 0; i < 3; ++i) {
                    target[i] = hasOpacity ? OverWhite(pixel[i], pixel[3]) : pixel[i];
                }
            }
        }
    }
    if (grey) {
        picture.SetPalette(GreyPalette());
    }
}

// Refuses images the later steps cannot handle. Sizes above INT32_MAX do not fit the bitmap's
// int32 dimensions, PlaceComponent steps by dx and dy, and precisions from 1 to 31 keep the shifts
// in Jpeg2000SampleToByte defined.
void CheckDecodedImage(const opj_image_t& image) {
    if (image.numcomps == 0 || image.comps == nullptr || image.x1 <= image.x0 ||
        image.y1 <= image.y0 || image.x1 - image.x0 > INT32_MAX ||
        image.y1 - image.y0 > INT32_MAX) {
        DecodingFailed();
    }
    for (uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& component = image.comps[c];
        if (component.data == nullptr || component.dx == 0 || component.dy == 0 ||
            component.prec < 1 || component.prec > 31) {
            DecodingFailed();
        }
    }
}

void BuildPicture(const opj_image_t& image, const TJp2File& file, TBitmap& picture) {
    CheckDecodedImage(image);
    const uint32_t components = image.numcomps;
    const int bytesPerPixel = BytesPerPixel(components);
    TBitmap work;
    work.SetPixelFormat(bytesPerPixel == 3 ? pf24bit : bytesPerPixel == 4 ? pf32bit : pf8bit);
    work.SetSize(static_cast<int32_t>(image.x1 - image.x0),
                 static_cast<int32_t>(image.y1 - image.y0));
    if (bytesPerPixel == 1) {
        // Bytes no sample reaches stay white, as in the other layouts.
        for (int32_t y = 0; y < work.Height(); ++y) {
            std::memset(work.ScanLine(y), 0xFF, static_cast<size_t>(work.Width()));
        }
    }
    const TComponentLayout layout =
        Jpeg2000ComponentLayout(components, file.ColourSpace, file.Channels);
    for (uint32_t c = 0; c < components; ++c) {
        // Components at kNoPosition are skipped; with a count other than 3 or 4, that is every
        // component but the first.
        if (layout.Positions[c] != kNoPosition) {
            PlaceComponent(image.comps[c], layout.Positions[c], bytesPerPixel, work);
        }
    }
    // A one-byte pixel holds only luminance, so it is left as it is.
    if (file.ColourSpace == kJp2ColourSpaceSYCC && bytesPerPixel > 1) {
        ConvertSyccToRgb(work, bytesPerPixel);
    }
    // Three-byte work is already 24-bit; every other layout is flattened.
    if (bytesPerPixel == 3) {
        picture.Assign(&work);
    } else {
        ToWorkingBitmap(work, layout.HasOpacity, picture);
    }
}

} // namespace

TComponentLayout Jpeg2000ComponentLayout(uint32_t components, uint32_t colourSpace,
                                         std::span<const TJp2ChannelDefinition> channels) {
    TComponentLayout layout;
    layout.Positions.assign(components, kNoPosition);
    if (components == 0) {
        return layout;
    }
    // Only component 0 is read, into byte 0.
    if (components != 3 && components != 4) {
        layout.Positions[0] = 0;
        return layout;
    }
    std::vector<TMeaning> meanings(components, TMeaning::None);
    // A later definition for the same channel overwrites an earlier one, and channel numbers past
    // the count are ignored.
    for (const TJp2ChannelDefinition& channel : channels) {
        if (channel.Channel < components) {
            meanings[channel.Channel] = ChannelMeaning(channel, colourSpace);
        }
    }
    // Four components that say nothing of themselves (a raw codestream, a JP2
    // file without channel definitions) are, as every writer makes them, red,
    // green, blue and opacity. Filling the pixel in reverse byte order would
    // put red into the opacity byte and shift green and blue.
    if (components == 4 && std::all_of(meanings.begin(), meanings.end(),
                                       [](TMeaning m) { return m == TMeaning::None; })) {
        meanings = {TMeaning::Red, TMeaning::Green, TMeaning::Blue, TMeaning::Opacity};
    }
    // A pixel has as many bytes as components: three-component pictures have
    // no room for opacity. Components with a meaning take their bytes first,
    // so one without a meaning never overwrites a declared colour.
    std::array<bool, 4> taken{};
    // First pass: declared meanings whose byte exists. Opacity at byte 3 is dropped when there are
    // three components and stays at kNoPosition, because its meaning is not None.
    for (uint32_t c = 0; c < components; ++c) {
        const int position = MeaningPosition(meanings[c], colourSpace);
        if (position != kNoPosition && position < static_cast<int>(components)) {
            layout.Positions[c] = position;
            taken[static_cast<size_t>(position)] = true;
            layout.HasOpacity = layout.HasOpacity || meanings[c] == TMeaning::Opacity;
        }
    }
    // Second pass: components without a meaning take byte components-c-1 if it is free. Three
    // components without definitions get bytes 2, 1 and 0, so the first one becomes red.
    for (uint32_t c = 0; c < components; ++c) {
        const int position = static_cast<int>(components - c - 1);
        if (meanings[c] == TMeaning::None && !taken[static_cast<size_t>(position)]) {
            layout.Positions[c] = position;
        }
    }
    return layout;
}

// A signed sample is shifted up by half its range, so a signed 8-bit -128 becomes 0. Other
// precisions are clamped and scaled: 12-bit 4095 gives 255, and 2048 gives 2048*255/4095 = 127 in
// integer division.
uint8_t Jpeg2000SampleToByte(int32_t sample, uint32_t precision, bool isSigned) {
    int64_t value = sample;
    if (isSigned) {
        value += int64_t{1} << (precision - 1);
    }
    if (precision == 8) {
        return static_cast<uint8_t>(value & 0xFF);
    }
    const int64_t maximum = (int64_t{1} << precision) - 1;
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, maximum) * 255 / maximum);
}

void ReadJpeg2000(ByteSpan data, TBitmap& picture, std::vector<uint8_t>* profile) {
    TJp2File file;
    switch (DetectJpeg2000Format(data)) {
    case TJpeg2000Format::Jp2:
        file = ReadJp2File(data);
        break;
    case TJpeg2000Format::Codestream:
        file.Codestream = data;
        break;
    case TJpeg2000Format::Unknown:
        throw EJpeg2000Error(SJpeg2000UnknownType);
    }
    // Runs before the library sees the data, so a size the data cannot hold is refused without a
    // large allocation.
    CheckCodestreamSize(file.Codestream);
    const TOpjImage image = DecodeJpeg2000Codestream(file.Codestream);
    BuildPicture(*image, file, picture);
    // An empty profile span leaves the vector empty.
    if (profile != nullptr) {
        profile->assign(file.IccProfile.begin(), file.IccProfile.end());
    }
}

} // namespace quillora
