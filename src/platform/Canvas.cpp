/*
 * Draws into the canvas's bitmap by writing bytes straight into its scan lines. Every fill clips
 * to the bitmap and goes through FillClipped, which first switches a target that is neither 24-
 * nor 32-bit to 24 bits; FillRect, FrameRect, Rectangle and SetPixel only build rectangles for it.
 * BlitBitmap samples a source rectangle by nearest pixel centre, reading pixels through ReadPixel,
 * or with one memcpy per row for an unscaled 24-bit copy. Draw and StretchDraw pass the target
 * rect to the graphic's own Draw.
 */
#include "platform/Canvas.h"

#include "platform/Bitmap.h"
#include "platform/PixelAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillora {

namespace {

// Destination drawing works on 24- and 32-bit rows only.
void PrepareTarget(TBitmap& bitmap) {
    // The conversion changes the caller's bitmap for good. It must come before any ScanLine so
    // that row offsets match the byte width BytesPerTargetPixel reports.
    if (bitmap.PixelFormat() != pf24bit && bitmap.PixelFormat() != pf32bit) {
        bitmap.SetPixelFormat(pf24bit);
    }
}

int BytesPerTargetPixel(const TBitmap& bitmap) {
    return bitmap.PixelFormat() == pf32bit ? 4 : 3;
}

// Bytes go in blue, green, red order. The fourth byte of a 32-bit pixel is left to the caller.
void StorePixel(uint8_t* p, TColor color) {
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
}

// Source coordinate for target index i of n when stretching m source pixels:
// the source pixel under the centre of the target pixel.
int32_t SourceIndex(int64_t i, int64_t n, int64_t m) {
    // Example: 2 source pixels over 4 targets gives (1*2)/8=0, (3*2)/8=0, (5*2)/8=1, (7*2)/8=1. 4
    // over 2 gives 4/4=1 and 12/4=3. 64-bit operands keep (2i+1)*m from overflowing.
    return static_cast<int32_t>(((2 * i + 1) * m) / (2 * n));
}

} // namespace

TRect TCanvas::ClipRect() const {
    return TRect{0, 0, FBitmap.Width(), FBitmap.Height()};
}

// rect is a copy, so clamping it leaves the caller's rect alone.
void TCanvas::FillClipped(TRect rect, TColor color) {
    rect.Left = std::max(rect.Left, 0);
    rect.Top = std::max(rect.Top, 0);
    rect.Right = std::min(rect.Right, FBitmap.Width());
    rect.Bottom = std::min(rect.Bottom, FBitmap.Height());
    // An empty or fully off-bitmap rect returns before PrepareTarget, so the bitmap's format stays
    // as it was.
    if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
        return;
    }
    PrepareTarget(FBitmap);
    const int bpp = BytesPerTargetPixel(FBitmap);
    for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
        uint8_t* row = FBitmap.ScanLine(y);
        uint8_t* p = row + static_cast<size_t>(rect.Left) * bpp;
        // The first pixel of the row is built once, with its fourth byte zeroed on 32-bit targets,
        // and then copied byte for byte to the rest of the span.
        StorePixel(p, color);
        if (bpp == 4) {
            p[3] = 0;
        }
        for (int32_t x = rect.Left + 1; x < rect.Right; ++x) {
            std::memcpy(row + static_cast<size_t>(x) * bpp, p, bpp);
        }
    }
}

void TCanvas::FillRect(const TRect& rect) {
    // A clear brush makes FillRect draw nothing at all.
    if (Brush.Style() == bsClear) {
        return;
    }
    FillClipped(rect, Brush.Color());
}

void TCanvas::FrameRect(const TRect& rect) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        return;
    }
    const TColor c = Brush.Color();
    // Four one-pixel strips, each clipped on its own, so a frame partly off the bitmap still shows
    // its visible sides; the corners are written twice in the same colour.
    FillClipped({rect.Left, rect.Top, rect.Right, rect.Top + 1}, c);
    FillClipped({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, c);
    FillClipped({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, c);
    FillClipped({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, c);
}

void TCanvas::Rectangle(const TRect& rect) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        return;
    }
    // A pen of width p centred on the border puts ceil(p / 2) pixels inside.
    const int32_t inside = std::max(1, (Pen.Width() + 1) / 2);
    const TColor c = Pen.Color();
    // Example: pen width 3 gives inside 2, and rect (0,0,10,10) gives inner (2,2,8,8). Widths 0
    // and 1 both give 1.
    const TRect inner{rect.Left + inside, rect.Top + inside, rect.Right - inside,
                      rect.Bottom - inside};
    // The min/max keep each band inside rect when rect is thinner than twice inside. Then inner is
    // inverted, the side bands come out empty and FillClipped skips them.
    FillClipped({rect.Left, rect.Top, rect.Right, std::min(inner.Top, rect.Bottom)}, c);
    FillClipped({rect.Left, std::max(inner.Bottom, rect.Top), rect.Right, rect.Bottom}, c);
    FillClipped({rect.Left, inner.Top, std::min(inner.Left, rect.Right), inner.Bottom}, c);
    FillClipped({std::max(inner.Right, rect.Left), inner.Top, rect.Right, inner.Bottom}, c);
    // The interior is filled only when the pen leaves some of it over.
    if (Brush.Style() != bsClear && inner.Left < inner.Right && inner.Top < inner.Bottom) {
        FillClipped(inner, Brush.Color());
    }
}

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
    if (graphic.Empty()) {
        return;
    }
    // The graphic is given a rect of its own size, so it draws unscaled.
    graphic.Draw(*this, TRect{x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    if (graphic.Empty()) {
        return;
    }
    graphic.Draw(*this, rect);
}

void TCanvas::BlitBitmap(const TRect& rect, const TBitmap& source, const TRect& sourceRect,
                         bool transparent) {
    const int64_t dw = rect.Width();
    const int64_t dh = rect.Height();
    const int64_t sw = sourceRect.Width();
    const int64_t sh = sourceRect.Height();
    // Sizes are 64-bit so that SourceIndex's products cannot overflow. Any empty rect on either
    // side draws nothing.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    const int32_t x0 = std::max(rect.Left, 0);
    const int32_t y0 = std::max(rect.Top, 0);
    const int32_t x1 = std::min(rect.Right, FBitmap.Width());
    const int32_t y1 = std::min(rect.Bottom, FBitmap.Height());
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    PrepareTarget(FBitmap);
    // Drawing a bitmap onto itself must read the pixels as they were.
    TBitmap sourceCopy;
    const TBitmap* src = &source;
    // PrepareTarget has already run, so a self-copy reads the converted format.
    if (&source == &FBitmap) {
        sourceCopy.Assign(&source);
        src = &sourceCopy;
    }
    // The key drops the colour's high byte. The -1 is never consulted, because every comparison
    // with key also tests transparent.
    const TColor key = transparent ? (src->TransparentColor() & 0xFFFFFF) : -1;
    const int bpp = BytesPerTargetPixel(FBitmap);

    std::vector<int32_t> columns(static_cast<size_t>(x1 - x0));
    for (int32_t x = x0; x < x1; ++x) {
        // Columns are computed only for the visible span. They may fall outside the source bitmap;
        // such columns are painted white below.
        columns[static_cast<size_t>(x - x0)] = sourceRect.Left + SourceIndex(x - rect.Left, dw, sw);
    }
    // The memcpy path needs a 1:1 horizontal scale and source columns within the bitmap. Then
    // columns[0] is sourceRect.Left + (x0 - rect.Left) and the columns are contiguous. Vertical
    // scaling is still allowed, since each row picks its own sy.
    const bool plainCopy = !transparent && sw == dw && src->PixelFormat() == pf24bit && bpp == 3 &&
                           sourceRect.Left >= 0 && sourceRect.Right <= src->Width();
    TBitmap::Image sourceLayout; // format and colours only, for ReadPixel
    sourceLayout.Format = src->PixelFormat();
    sourceLayout.ColorTable.assign(src->ColorTable().begin(), src->ColorTable().end());
    const int32_t sourceWidth = src->Width();
    const int32_t sourceHeight = src->Height();
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t sy = sourceRect.Top + SourceIndex(y - rect.Top, dh, sh);
        uint8_t* target = FBitmap.ScanLine(y);
        // Rows outside the source bitmap are white. When the key is white, those pixels would be
        // transparent anyway, so the target row is left unchanged.
        if (sy < 0 || sy >= sourceHeight) {
            if (!transparent || key != clWhite) {
                for (int32_t x = x0; x < x1; ++x) {
                    StorePixel(target + static_cast<size_t>(x) * bpp, clWhite);
                }
            }
            continue;
        }
        const uint8_t* sourceRow = src->ScanLine(sy);
        if (plainCopy) {
            std::memcpy(target + static_cast<size_t>(x0) * 3,
                        sourceRow + static_cast<size_t>(columns[0]) * 3,
                        static_cast<size_t>(x1 - x0) * 3);
            continue;
        }
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t sx = columns[static_cast<size_t>(x - x0)];
            const TColor color =
                (sx < 0 || sx >= sourceWidth) ? clWhite : ReadPixel(sourceLayout, sourceRow, sx);
            if (transparent && color == key) {
                continue;
            }
            StorePixel(target + static_cast<size_t>(x) * bpp, color);
        }
    }
}

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
    // Off-bitmap coordinates read as clNone.
    if (x < 0 || y < 0 || x >= FBitmap.Width() || y >= FBitmap.Height()) {
        return clNone;
    }
    return FBitmap.Pixel(x, y);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    // A one-pixel fill, so an off-bitmap point is ignored, and a first write converts the bitmap's
    // format.
    FillClipped({x, y, x + 1, y + 1}, color);
}

} // namespace quillora
