// Dr. Halo CUT reader. A CUT file holds only palette indices, run-length
// encoded line by line; the colours live in a Dr. Halo palette file of the
// same name with the extension .pal (in any case) beside it. Without one the
// indices are shown as greys, spread from black to white over the indices the
// picture uses.
#include "files/readers/GraphicClasses.h"
#include "files/readers/PictureStart.h"
#include "files/readers/SampleConversion.h"
#include "platform/Errors.h"
#include "platform/Picture.h"
#include "platform/RasterGraphic.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillora {

namespace {

const char* const kFormat = "Dr. Halo";
constexpr size_t kPaletteHeaderSize = 40;
constexpr size_t kPaletteBlock = 512;

class TCUTGraphic final : public TRasterGraphic {
  public:
    const TGraphicClass& ClassType() const override { return TCUTGraphicClassRef; }
    void LoadFromStream(ByteSpan data) override { Load(data, nullptr); }
    void LoadFromFile(const std::string& fileName) override;

  private:
    void Load(ByteSpan data, const TColorMap* palette);
};

// Reads a Dr. Halo palette; nullopt when the file is some other kind of
// palette. Entries never straddle a 512-byte block: the last bytes of a block
// that cannot hold a whole entry are skipped.
std::optional<TColorMap> ReadPalette(ByteSpan data) {
    if (data.size() < 2 || data[0] != 'A' || data[1] != 'H') {
        return std::nullopt;
    }
    TByteReader in(data);
    in.Seek(12); // after the id, version, size, file and board types and graphics mode
    const uint16_t maxIndex = in.U16LE();
    const uint16_t maxima[3] = {in.U16LE(), in.U16LE(), in.U16LE()};
    in.Seek(kPaletteHeaderSize);
    if (maxIndex > 255) {
        RaiseBadImage("The Dr. Halo palette file is not valid.");
    }
    TColorMap map{};
    for (size_t i = 0; i <= maxIndex; ++i) {
        if (in.Position() % kPaletteBlock > kPaletteBlock - 6) {
            in.Seek((in.Position() / kPaletteBlock + 1) * kPaletteBlock);
        }
        uint8_t rgb[3];
        for (int k = 0; k < 3; ++k) {
            // A maximum of 0 is taken as 255, as some writers leave it.
            const uint32_t top = maxima[k] == 0 ? 255 : maxima[k];
            const uint32_t v = std::min<uint32_t>(in.U16LE(), top);
            rgb[k] = static_cast<uint8_t>((v * 255 + top / 2) / top);
        }
        map[i] = {rgb[0], rgb[1], rgb[2]};
    }
    return map;
}

// The companion palette: NAME.pal in the picture's directory, with the
// extension in any case.
std::optional<std::string> FindPalette(const std::string& fileName) {
    namespace fs = std::filesystem;
    const fs::path path(fileName);
    const std::string stem = path.stem().string();
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    for (const char* extension : {".pal", ".PAL"}) {
        const fs::path candidate = directory / (stem + extension);
        if (fs::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    std::vector<std::string> others;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == stem.size() + 4 && name.compare(0, stem.size(), stem) == 0 &&
            AnsiLowerCase(name.substr(stem.size())) == ".pal" && it->is_regular_file(error)) {
            others.push_back(it->path().string());
        }
    }
    if (others.empty()) {
        return std::nullopt;
    }
    return *std::min_element(others.begin(), others.end());
}

// Decodes one line: a count byte c, then c & 127 bytes repeated (c >= 128,
// one value) or copied (c < 128); a count of 0 ends the line. Returns the
// number of bytes decoded into line.
size_t DecodeLine(ByteSpan encoded, std::span<uint8_t> line) {
    TByteReader in(encoded);
    size_t filled = 0;
    while (in.Remaining() > 0) {
        const uint8_t code = in.U8();
        const size_t count = code & 0x7F;
        if (count == 0) {
            break;
        }
        if (count > line.size() - filled) {
            RaiseBadImage("A Dr. Halo line holds more pixels than the picture is wide.");
        }
        if (code & 0x80) {
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), count, in.U8());
        } else {
            in.ReadInto(line.subspan(filled, count));
        }
        filled += count;
    }
    return filled;
}

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
    const TMappedFile picture(fileName);
    std::optional<TColorMap> palette;
    if (const std::optional<std::string> paletteName = FindPalette(fileName)) {
        const TMappedFile paletteFile(*paletteName);
        paletteFile.Read([&palette](ByteSpan bytes) { palette = ReadPalette(bytes); });
    }
    picture.Read([&](ByteSpan bytes) { Load(bytes, palette ? &*palette : nullptr); });
}

void TCUTGraphic::Load(ByteSpan data, const TColorMap* palette) {
    TByteReader in(data);
    const int64_t width = in.U16LE();
    const int64_t height = in.U16LE();
    in.Skip(2);
    if (width == 0 || height == 0) {
        RaiseInvalidFormat(kFormat);
    }
    // The first line tells the packing: a byte, a nibble or a bit per pixel.
    std::vector<uint8_t> line(static_cast<size_t>(width));
    const size_t firstStart = in.Position();
    const size_t lineBytes = DecodeLine(in.Read(in.U16LE()), line);
    const int bits = lineBytes == line.size()                          ? 8
                     : lineBytes == static_cast<size_t>(width + 1) / 2 ? 4
                     : lineBytes == static_cast<size_t>(width + 7) / 8 ? 1
                                                                       : 0;
    if (bits == 0) {
        RaiseInvalidFormat(kFormat);
    }
    in.Seek(firstStart);
    // A line costs at least its two-byte count; two bytes expand to at most 127.
    const uint64_t maxBytes = (in.Remaining() + 1) / 2 * 127;
    const uint64_t maxPixels = std::min(MaxPixelsForRows(width, lineBytes, maxBytes),
                                        static_cast<uint64_t>(width) * (in.Remaining() / 2));

    TBitmap picture;
    StartPicture(picture, width, height, maxPixels, kFormat);
    const auto w = static_cast<size_t>(width);
    std::vector<uint8_t> indices(w * static_cast<size_t>(height));
    uint8_t maxIndex = 0;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        if (DecodeLine(in.Read(in.U16LE()), std::span<uint8_t>(line).first(lineBytes)) !=
            lineBytes) {
            RaiseBadImage("A Dr. Halo line holds fewer pixels than the picture is wide.");
        }
        uint8_t* target = indices.data() + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const size_t bit = x * static_cast<size_t>(bits);
            target[x] =
                bits == 8 ? line[x] : (line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            maxIndex = std::max(maxIndex, target[x]);
        }
    }
    TColorMap greys{};
    if (palette == nullptr) {
        for (size_t i = 0; i <= maxIndex; ++i) {
            const auto v = static_cast<uint8_t>(maxIndex == 0 ? 0 : i * 255 / maxIndex);
            greys[i] = {v, v, v};
        }
        palette = &greys;
    }
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* source = indices.data() + static_cast<size_t>(y) * w;
        uint8_t* row = picture.ScanLine(y);
        for (size_t x = 0; x < w; ++x) {
            PutRgb(row, static_cast<int32_t>(x), (*palette)[source[x]]);
        }
    }
    MutableImage().Assign(&picture);
}

} // namespace

const TGraphicClass TCUTGraphicClassRef = GraphicClassOf<TCUTGraphic>("TCUTGraphic");

} // namespace quillora
