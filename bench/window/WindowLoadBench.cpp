// The window's load path without a display: a JPEG named as on the command
// line is loaded and the view's copy made and painted, as the window does
// before the picture shows. The picture is QUILLORA_BENCH_PICTURE, or else a
// 50-megapixel JPEG made here once.
#include "complib/bitmapStuff.h"
#include "files/PictureFormats.h"
#include "files/save2file.h"
#include "ui/ImageRect.h"
#include "ui/Unit11.h"
#include "ui_Unit11.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace quillora {
namespace {

// Smooth colour with fine grain, so that it decodes like a photograph.
std::string MadePicture() {
    const std::string name =
        (std::filesystem::temp_directory_path() / "quillora-bench-50mp.jpg").string();
    if (std::filesystem::exists(name)) {
        return name;
    }
    constexpr int32_t width = 8640;
    constexpr int32_t height = 5760;
    auto picture = NewBitmap(width, height, clNone);
    std::minstd_rand random(1);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = picture->ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            const auto grain = static_cast<int>(random() % 24);
            row[3 * x] = static_cast<uint8_t>(x * 200 / width + grain);
            row[3 * x + 1] = static_cast<uint8_t>(y * 200 / height + grain);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) % 200 + grain);
        }
    }
    std::string saved;
    SaveGraphicToFile(name, *picture, 0, true, saved);
    return saved;
}

void WindowLoad(benchmark::State& state) {
    const char* given = std::getenv("QUILLORA_BENCH_PICTURE");
    const QString name = QString::fromStdString(given != nullptr ? given : MadePicture());
    TForm1 form;
    form.resize(1280, 900);
    form.show();
    QApplication::processEvents();
    TImageRect& view = *form.Controls().Image1;
    for (auto _ : state) {
        form.OpenFile(name);
        view.repaint();
        benchmark::DoNotOptimize(view.ShownImage().width());
    }
    state.counters["shown"] = view.ShownImage().width();
}
BENCHMARK(WindowLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillora

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    quillora::EnsurePictureFormatsRegistered();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
