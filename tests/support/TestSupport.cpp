/*
 * Helpers shared by the tests: a temporary directory removed with its contents on destruction,
 * whole-file byte reading and writing, and the location of the decoder suites. There is also a
 * reader for binary PPM files with maxval 255, plus conversions between TBitmap and packed RGB
 * bytes with two ways of comparing them.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillora::test {

TTempDir::TTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so afterwards pattern holds the
    // created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    FPath = pattern;
}

TTempDir::~TTempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after the write, so a failure to open and a failure to write both
    // throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::string SuiteDir() {
    // The environment variable takes precedence; the built-in path is used only if it names a
    // directory, otherwise an empty string is returned.
    if (const char* env = std::getenv("QUILLORA_TESTSUITES")) {
        return env;
    }
    const std::string dir = QUILLORA_TESTSUITES;
    return std::filesystem::is_directory(dir) ? dir : std::string();
}

RgbImage ReadPpm(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    size_t pos = 0;
    // Skips whitespace and # comments running to the end of the line, then returns the next run of
    // non-space bytes, or an empty string at the end of the data.
    auto token = [&]() {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') {
                    ++pos;
                }
            } else if (std::isspace(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos])) {
            t += static_cast<char>(bytes[pos++]);
        }
        return t;
    };
    if (token() != "P6") {
        throw std::runtime_error("not a P6 file: " + path);
    }
    RgbImage image;
    image.Width = std::stoi(token());
    image.Height = std::stoi(token());
    if (std::stoi(token()) != 255) {
        throw std::runtime_error("maxval is not 255: " + path);
    }
    // Steps over the single whitespace byte that ends the header; the pixel data starts right
    // after it.
    ++pos;
    const size_t size = static_cast<size_t>(image.Width) * image.Height * 3;
    if (bytes.size() < pos + size) {
        throw std::runtime_error("short PPM: " + path);
    }
    image.Rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return image;
}

RgbImage ToRgb(const TBitmap& bitmap) {
    RgbImage image;
    image.Width = bitmap.Width();
    image.Height = bitmap.Height();
    image.Rgb.reserve(static_cast<size_t>(image.Width) * image.Height * 3);
    for (int32_t y = 0; y < image.Height; ++y) {
        for (int32_t x = 0; x < image.Width; ++x) {
            const TColor c = bitmap.Pixel(x, y);
            image.Rgb.push_back(GetRValue(c));
            image.Rgb.push_back(GetGValue(c));
            image.Rgb.push_back(GetBValue(c));
        }
    }
    return image;
}

std::unique_ptr<TBitmap> MakeBitmap(int32_t width, int32_t height,
                                    const std::function<TColor(int32_t, int32_t)>& color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // Scanlines of a pf24bit bitmap hold blue, green, red per pixel, the reverse of the RGB
        // order that ToRgb produces.
        uint8_t* row = bitmap->ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            const TColor c = color(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    return bitmap;
}

int MaxDiff(const RgbImage& a, const RgbImage& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Rgb.size() != b.Rgb.size()) {
        // -1 marks images of different shape; WithinTolerance and Psnr treat a negative result as
        // a mismatch.
        return -1;
    }
    int worst = 0;
    for (size_t i = 0; i < a.Rgb.size(); ++i) {
        worst = std::max(worst, std::abs(a.Rgb[i] - b.Rgb[i]));
    }
    return worst;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
    if (MaxDiff(a, b) < 0) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.Rgb.size(); ++i) {
        const double d = a.Rgb[i] - b.Rgb[i];
        sum += d * d;
    }
    if (sum == 0) {
        // Identical images have an infinite PSNR, returned here as 1000.
        return 1000;
    }
    const double mse = sum / static_cast<double>(a.Rgb.size());
    // For example, a mean squared error of 1 gives 10*log10(65025), about 48.1.
    return 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace quillora::test
