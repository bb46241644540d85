// Helpers shared by the test folders: temporary directories, file bytes,
// reference PPM decodes and small synthetic bitmaps.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillora::test {

// A fresh directory removed with everything in it at the end of the scope.
class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

  private:
    std::string FPath;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// The shared decoder suites, or an empty text when this machine has none.
std::string SuiteDir();

struct RgbImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb; // top row first, red, green, blue
};

// Reads a binary PPM (P6, maxval 255).
RgbImage ReadPpm(const std::string& path);
// The pixels of a bitmap, in any pixel format, as top-down RGB.
RgbImage ToRgb(const TBitmap& bitmap);

// A 24-bit bitmap whose pixel (x, y) is color(x, y).
std::unique_ptr<TBitmap> MakeBitmap(int32_t width, int32_t height,
                                    const std::function<TColor(int32_t, int32_t)>& color);

// Largest per-sample difference, or -1 when the sizes differ.
int MaxDiff(const RgbImage& a, const RgbImage& b);
double Psnr(const RgbImage& a, const RgbImage& b);

} // namespace quillora::test
