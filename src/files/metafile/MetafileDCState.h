// The saved part of the metafile device context, shared by the files that
// implement TMetafileDC.
#pragma once

#include "files/metafile/MetafileDC.h"
#include "files/metafile/MetafileRecords.h"

#include <algorithm>
#include <cmath>

namespace quillora::metafile {

// Far beyond any picture side, well inside Cairo's fixed-point range.
inline constexpr double kCoordinateLimit = 1 << 22;

inline double ClampCoordinate(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Finite and invertible: Cairo refuses all further drawing after being
// given any other matrix.
inline bool UsableMatrix(const cairo_matrix_t& m) {
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    cairo_matrix_t copy = m;
    return cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

struct TMetafileDC::TClip {
    std::shared_ptr<cairo_region_t> Region;           // null: the whole picture
    std::vector<std::shared_ptr<cairo_path_t>> Paths; // device space; each narrows further
};

struct TMetafileDC::TState {
    TLogPen Pen;
    TLogBrush Brush;
    TLogFont Font;
    TColorRef TextColor = 0;
    TColorRef BkColor = 0xFFFFFF;
    int BkMode = gdi::OPAQUE;
    int PolyFillMode = gdi::ALTERNATE;
    int Rop2 = 13; // R2_COPYPEN
    int MapMode = gdi::MM_TEXT;
    int ArcDirection = 1; // AD_COUNTERCLOCKWISE
    uint32_t TextAlign = 0;
    double MiterLimit = 10;
    TPointD WindowOrg;
    TPointD WindowExt{1, 1};
    TPointD ViewportOrg;
    TPointD ViewportExt{1, 1};
    cairo_matrix_t World{1, 0, 0, 1, 0, 0};
    TPointD Position;
    std::shared_ptr<const TClip> Clip; // null: nothing clipped
};

inline double Red(TColorRef c) {
    return (c & 0xFF) / 255.0;
}
inline double Green(TColorRef c) {
    return ((c >> 8) & 0xFF) / 255.0;
}
inline double Blue(TColorRef c) {
    return ((c >> 16) & 0xFF) / 255.0;
}

// COLORREF to Cairo's 0x00RRGGBB pixel value.
inline uint32_t PixelOf(TColorRef c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Whether pixel (x, y) of an 8 x 8 hatch tile (HS_* style) is on a line.
inline bool HatchBit(uint32_t hatch, int x, int y) {
    switch (hatch) {
    case 0: // HS_HORIZONTAL
        return y == 7;
    case 1: // HS_VERTICAL
        return x == 7;
    case 2: // HS_FDIAGONAL
        return x == y;
    case 3: // HS_BDIAGONAL
        return x == 7 - y;
    case 4: // HS_CROSS
        return x == 7 || y == 7;
    default: // HS_DIAGCROSS
        return x == y || x == 7 - y;
    }
}

// Keeps a path under construction (between BeginPath and EndPath) out of the
// way of painting that builds paths of its own.
class TPathKeeper {
  public:
    TPathKeeper(cairo_t* cr, bool active) : FCairo(cr) {
        if (active) {
            FPath.reset(cairo_copy_path(cr));
        }
        cairo_new_path(cr);
    }
    ~TPathKeeper() {
        cairo_new_path(FCairo);
        if (FPath && FPath->status == CAIRO_STATUS_SUCCESS) {
            cairo_append_path(FCairo, FPath.get());
        }
    }
    TPathKeeper(const TPathKeeper&) = delete;
    TPathKeeper& operator=(const TPathKeeper&) = delete;

  private:
    cairo_t* FCairo;
    TCairoPath FPath;
};

// A surface made from a rectangle of a DIB; `alpha` selects whether the
// DIB's alpha channel (premultiplied, as AlphaBlend takes it) is kept.
TCairoSurface DibSurface(const TDib& dib, int32_t x, int32_t y, int32_t width, int32_t height,
                         bool alpha);

} // namespace quillora::metafile
