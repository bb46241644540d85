// Times a command as a user sees it on an X display: from its launch to the
// moment its window, or a colourful picture in it, is on the screen (or, for
// a command without a window, to its exit). Prints the seconds and ends the
// command.
//
//   quillora-first-pixels window  COMMAND [ARGS...]   a window covers the screen's centre
//   quillora-first-pixels picture COMMAND [ARGS...]   colourful pixels cover it
//   quillora-first-pixels exit    COMMAND [ARGS...]   the command has ended
//
// The screen is read where a centred window shows its middle: 200 pixels of
// the horizontal line through the screen's centre. "window" waits until
// half of those pixels differ from what was there before the launch;
// "picture" until a quarter of them are strongly coloured (their largest and
// smallest channel 80 or more apart), which the grey of an empty window and
// its frame never are. Gives up after a minute.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

struct Rgb {
    int Red;
    int Green;
    int Blue;
};

// The channel of pixel under mask, scaled to 0..255.
int Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    return static_cast<int>((pixel & mask) * 255 / mask);
}

class ScreenLine {
  public:
    explicit ScreenLine(Display* display) : FDisplay(display), FRoot(DefaultRootWindow(display)) {
        const int width = DisplayWidth(display, DefaultScreen(display));
        FWidth = static_cast<unsigned>(std::min(width, kSpan));
        FLeft = (width - static_cast<int>(FWidth)) / 2;
        FTop = DisplayHeight(display, DefaultScreen(display)) / 2;
    }

    std::vector<Rgb> Read() const {
        std::vector<Rgb> pixels;
        const std::unique_ptr<XImage, ImageDestroyer> image(
            XGetImage(FDisplay, FRoot, FLeft, FTop, FWidth, 1, AllPlanes, ZPixmap));
        if (!image) {
            return pixels;
        }
        for (unsigned x = 0; x < FWidth; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), static_cast<int>(x), 0);
            pixels.push_back({Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                              Channel(pixel, image->blue_mask)});
        }
        return pixels;
    }

  private:
    // Narrower than the smallest window: its middle is all window.
    static constexpr int kSpan = 200;
    Display* FDisplay;
    Window FRoot;
    int FLeft;
    int FTop;
    unsigned FWidth;
};

bool Differs(const Rgb& a, const Rgb& b) {
    return a.Red != b.Red || a.Green != b.Green || a.Blue != b.Blue;
}

bool Colourful(const Rgb& c) {
    const int high = std::max({c.Red, c.Green, c.Blue});
    const int low = std::min({c.Red, c.Green, c.Blue});
    return high - low >= 80;
}

pid_t Launch(char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s window|picture|exit COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode == "exit") {
        const auto start = Clock::now();
        const pid_t child = Launch(argv + 2);
        int status = 0;
        waitpid(child, &status, 0);
        std::printf("%.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    if (mode != "window" && mode != "picture") {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const ScreenLine line(display.get());
    const std::vector<Rgb> before = line.Read();
    if (before.empty()) {
        std::fprintf(stderr, "cannot read the screen\n");
        return 1;
    }
    auto shown = [&](const std::vector<Rgb>& now) {
        size_t count = 0;
        for (size_t i = 0; i < now.size() && i < before.size(); ++i) {
            count += mode == "window" ? Differs(now[i], before[i]) : Colourful(now[i]);
        }
        return mode == "window" ? 2 * count >= before.size() : 4 * count >= before.size();
    };

    const auto start = Clock::now();
    const pid_t child = Launch(argv + 2);
    bool seen = false;
    while (Clock::now() - start < std::chrono::minutes(1)) {
        if (shown(line.Read())) {
            seen = true;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before it showed anything\n", argv[2]);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (!seen) {
        std::fprintf(stderr, "nothing showed within a minute\n");
        return 1;
    }
    std::printf("%.4f\n", seconds);
    return 0;
}
