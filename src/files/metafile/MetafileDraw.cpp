// Lines, curves, shapes, paths and regions of the metafile device context,
// stroked with the selected pen and filled with the selected brush.
#include "files/metafile/MetafileDCState.h"

#include <numbers>

namespace quillora::metafile {

namespace {

// Upper bound for a geometric pen's width in device pixels; SetPenSource clamps widths into [1,
// 65536], so a huge logical width times the device scale cannot reach cairo.
constexpr double kMaxPenWidth = 1 << 16;
// Binary raster operation codes, using the platform's values, that MixColor handles specially;
// every other code paints with the pen or brush colour unchanged.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_NOP = 11;
constexpr int R2_WHITE = 16;
// PolyDraw point types.
constexpr uint8_t PT_CLOSEFIGURE = 1;
constexpr uint8_t PT_LINETO = 2;
constexpr uint8_t PT_BEZIERTO = 4;
constexpr uint8_t PT_MOVETO = 6;

// The colour a pen or brush paints with under the binary raster operation,
// or false when it paints nothing.
bool MixColor(int rop2, TColorRef& color) {
    // Only the colour changes here; the raster operation does not look at the destination pixels.
    // R2_BLACK and R2_WHITE give fixed colours, R2_NOTCOPYPEN gives the inverted colour, and any
    // other code keeps the caller's colour.
    switch (rop2) {
    case R2_NOP:
        return false;
    case R2_BLACK:
        color = 0;
        break;
    case R2_WHITE:
        color = 0xFFFFFF;
        break;
    case R2_NOTCOPYPEN:
        // Inverts the three colour bytes and drops the high byte, e.g. 0x123456 becomes 0xEDCBA9.
        color = ~color & 0xFFFFFF;
        break;
    default:
        break;
    }
    return true;
}

// An 8 x 8 hatch tile: lines in the brush colour over the background colour,
// or over nothing when the background is transparent.
TCairoPattern HatchPattern(uint32_t hatch, TColorRef color, TColorRef background, bool opaque) {
    // A failed tile surface gives a null pattern, and SetBrushSource then falls back to the plain
    // brush colour.
    TCairoSurface tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    if (cairo_surface_status(tile.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // Cairo requires a flush before its pixel memory is written directly, and mark_dirty
    // afterwards so that it sees the new contents.
    cairo_surface_flush(tile.get());
    uint8_t* data = cairo_image_surface_get_data(tile.get());
    const int stride = cairo_image_surface_get_stride(tile.get());
    for (int y = 0; y < 8; ++y) {
        // The stride can be wider than 8 * 4 bytes, so each row is located from the stride and not
        // from the tile width.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) {
            const bool line = HatchBit(hatch, x, y);
            if (line) {
                row[x] = 0xFF000000 | PixelOf(color);
            } else {
                // Cairo's ARGB32 is premultiplied, so a transparent gap must be all zero, not a
                // colour with zero alpha.
                row[x] = opaque ? 0xFF000000 | PixelOf(background) : 0;
            }
        }
    }
    cairo_surface_mark_dirty(tile.get());
    TCairoPattern pattern(cairo_pattern_create_for_surface(tile.get()));
    // Repeating the tile with nearest filtering keeps the 8 x 8 hatch crisp and aligned with the
    // device pixel grid at any size.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    return pattern;
}

} // namespace

// Copies the width by height window of the bitmap that starts at (x, y) into a new ARGB32 surface.
// Pixels of the window that fall outside the bitmap come out fully transparent. A failed surface,
// for instance one that is too large, gives null.
TCairoSurface DibSurface(const TDib& dib, int32_t x, int32_t y, int32_t width, int32_t height,
                         bool alpha) {
    TCairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // The alpha plane is used only when the caller asks for it and the bitmap has one; otherwise
    // every pixel inside the bitmap is opaque at 255.
    const bool useAlpha = alpha && !dib.Alpha.empty();
    for (int32_t row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int32_t col = 0; col < width; ++col) {
            const int32_t sx = x + col;
            const int32_t sy = y + row;
            if (sx < 0 || sy < 0 || sx >= dib.Width || sy >= dib.Height) {
                out[col] = 0;
                continue;
            }
            uint32_t a = 255;
            if (useAlpha) {
                a = dib.Alpha[static_cast<size_t>(sy) * static_cast<size_t>(dib.Width) +
                              static_cast<size_t>(sx)];
            }
            uint32_t p = dib.At(sx, sy);
            // Opaque pixels are copied as they are. For the others, each channel is clamped to the
            // alpha, because a premultiplied channel above its alpha is not a valid cairo pixel.
            // For example, with a = 128, a red of 200 becomes 128.
            if (a != 255) {
                // Premultiplied already, as AlphaBlend expects; keep it
                // consistent with the alpha.
                const uint32_t r = std::min((p >> 16) & 0xFF, a);
                const uint32_t g = std::min((p >> 8) & 0xFF, a);
                const uint32_t b = std::min(p & 0xFF, a);
                p = r << 16 | g << 8 | b;
            }
            out[col] = a << 24 | p;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// ---------------------------------------------------------------- pens and brushes

bool TMetafileDC::SetBrushSource(const TLogBrush& brush) {
    // Returns false when the brush paints nothing, either because it is BS_NULL or because of
    // R2_NOP; callers then skip the fill. On true, the cairo source has been set.
    cairo_t* cr = FCairo.get();
    TColorRef color = brush.Color;
    if (brush.Style == gdi::BS_NULL || !MixColor(FState->Rop2, color)) {
        return false;
    }
    // Under R2_BLACK and R2_WHITE, MixColor has already reduced the brush to a single colour, so
    // the hatch is skipped and the solid fill at the end is used.
    if (brush.Style == gdi::BS_HATCHED && FState->Rop2 != R2_BLACK && FState->Rop2 != R2_WHITE) {
        TCairoPattern pattern =
            HatchPattern(brush.Hatch, color, FState->BkColor, FState->BkMode == gdi::OPAQUE);
        if (pattern) {
            cairo_set_source(cr, pattern.get());
            return true;
        }
    }
    // Pattern brushes use their bitmap as an opaque repeating tile starting at the device origin.
    // The mixed colour plays no part in them unless the tile cannot be built.
    if (brush.Pattern && (brush.Style == gdi::BS_PATTERN || brush.Style == gdi::BS_DIBPATTERN ||
                          brush.Style == gdi::BS_DIBPATTERNPT)) {
        const TDib& dib = *brush.Pattern;
        TCairoSurface tile = DibSurface(dib, 0, 0, dib.Width, dib.Height, false);
        if (tile) {
            TCairoPattern pattern(cairo_pattern_create_for_surface(tile.get()));
            cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
            cairo_set_source(cr, pattern.get());
            return true;
        }
    }
    cairo_set_source_rgb(cr, Red(color), Green(color), Blue(color));
    return true;
}

namespace {

// Dash patterns in multiples of the pen width; one-pixel pens use the
// platform's fixed pixel lengths instead.
std::vector<double> StyleDashes(uint32_t style, double width, bool thin) {
    // For thin pens the pixel lengths are used unscaled; for wide pens each entry is multiplied by
    // the width. For example, PS_DASH at width 4 becomes 12 on and 4 off.
    auto scaled = [&](std::initializer_list<double> thinPattern,
                      std::initializer_list<double> widePattern) {
        std::vector<double> out(thin ? thinPattern : widePattern);
        if (!thin) {
            for (double& d : out) {
                d *= width;
            }
        }
        return out;
    };
    switch (style) {
    case gdi::PS_DASH:
        return scaled({18, 6}, {3, 1});
    case gdi::PS_DOT:
        return scaled({3, 3}, {1, 1});
    case gdi::PS_DASHDOT:
        return scaled({9, 6, 3, 6}, {3, 1, 1, 1});
    case gdi::PS_DASHDOTDOT:
        return scaled({9, 3, 3, 3, 3, 3}, {3, 1, 1, 1, 1, 1});
    // PS_ALTERNATE gives alternate pixels whatever the width.
    case gdi::PS_ALTERNATE:
        return {1, 1};
    // Solid, inside-frame and any unknown styles get an empty pattern, which cairo draws as a
    // solid line.
    default:
        return {};
    }
}

} // namespace

bool TMetafileDC::SetPenSource() {
    cairo_t* cr = FCairo.get();
    const TLogPen& pen = FState->Pen;
    // Only the style bits decide dashing and nulls here; the end cap and join bits are read
    // further down for wide pens.
    const uint32_t style = pen.Style & gdi::PS_STYLE_MASK;
    TColorRef color = pen.Color;
    if (style == gdi::PS_NULL || !MixColor(FState->Rop2, color)) {
        return false;
    }
    // Cosmetic pens and pens of zero width draw one device pixel wide. For a geometric pen the
    // logical width is scaled to device pixels, e.g. width 3 at a device scale of 2 gives 6.
    double width = 1;
    if (!pen.Cosmetic && pen.Width > 0) {
        width = std::clamp(pen.Width * DeviceScale(), 1.0, kMaxPenWidth);
    }
    // The caps and joins set here remain on the cairo context, so FillAndStroke's background pass,
    // which calls this method again, uses the same ones.
    const bool thin = width < 1.5;
    cairo_set_line_width(cr, width);
    if (thin) {
        // One-pixel lines leave out their last pixel, as the platform's do.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    } else {
        // Caps and joins that are not flat or square, or not bevel or miter, fall to round.
        const uint32_t cap = pen.Style & gdi::PS_ENDCAP_MASK;
        cairo_set_line_cap(cr, cap == gdi::PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                               : cap == gdi::PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_ROUND);
        const uint32_t join = pen.Style & gdi::PS_JOIN_MASK;
        cairo_set_line_join(cr, join == gdi::PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                                : join == gdi::PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                             : CAIRO_LINE_JOIN_ROUND);
    }
    // The miter limit comes from the device context state for every pen, thin or wide.
    cairo_set_miter_limit(cr, FState->MiterLimit);
    std::vector<double> dashes;
    // User dash lengths are logical units for geometric pens and device pixels for cosmetic ones.
    // Each length is clamped to be non-negative and within the coordinate limit.
    if (style == gdi::PS_USERSTYLE) {
        const double scale = pen.Cosmetic ? 1 : DeviceScale();
        for (double d : pen.UserDashes) {
            dashes.push_back(std::clamp(d * scale, 0.0, kCoordinateLimit));
        }
    } else {
        dashes = StyleDashes(style, width, thin);
    }
    double total = 0;
    for (double d : dashes) {
        total += d;
    }
    // A pattern of nothing but zero lengths would be an error; draw solid.
    if (total < 1) {
        dashes.clear();
    }
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_set_source_rgb(cr, Red(color), Green(color), Blue(color));
    return true;
}

void TMetafileDC::FillAndStroke(bool fill, bool stroke) {
    // Inside BeginPath and EndPath nothing is painted. The cairo path is left as it is so that
    // later calls add to it.
    if (FInPath) {
        return; // the figure stays in the path being built
    }
    cairo_t* cr = FCairo.get();
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // The cost of the call is its bounding box, grown by the pen width plus one pixel and clamped
    // to the canvas, counted once for each of fill and stroke. For example, x extents of 10 to 30
    // with a one-pixel pad give 9 to 31, which is 22 wide.
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    const double pad = FState->Pen.Cosmetic ? 1 : FState->Pen.Width * DeviceScale() + 1;
    const double w =
        std::clamp(x2 + pad, 0.0, double(FWidth)) - std::clamp(x1 - pad, 0.0, double(FWidth));
    const double h =
        std::clamp(y2 + pad, 0.0, double(FHeight)) - std::clamp(y1 - pad, 0.0, double(FHeight));
    Spend(std::max(w, 0.0) * std::max(h, 0.0) * ((fill ? 1 : 0) + (stroke ? 1 : 0)));
    // Once the budget is spent, the figure is thrown away unpainted, so the next call does not
    // start on top of it.
    if (Exhausted()) {
        cairo_new_path(cr);
        return;
    }
    if (fill && SetBrushSource(FState->Brush)) {
        cairo_set_fill_rule(cr, FState->PolyFillMode == gdi::WINDING ? CAIRO_FILL_RULE_WINDING
                                                                     : CAIRO_FILL_RULE_EVEN_ODD);
        // The fill preserves the path so the stroke below outlines exactly the same figure.
        cairo_fill_preserve(cr);
    }
    if (stroke && SetPenSource()) {
        const uint32_t style = FState->Pen.Style & gdi::PS_STYLE_MASK;
        // Styled pens on an opaque background are drawn in two passes. First comes a solid stroke
        // in the background colour; then SetPenSource restores the dashes and the pen colour for
        // the dashed stroke on top.
        if (style != gdi::PS_SOLID && style != gdi::PS_INSIDEFRAME &&
            FState->BkMode == gdi::OPAQUE) {
            // The gaps of a styled line show the background colour.
            const TColorRef bk = FState->BkColor;
            cairo_set_source_rgb(cr, Red(bk), Green(bk), Blue(bk));
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_stroke_preserve(cr);
            SetPenSource();
        }
        cairo_stroke_preserve(cr);
    }
    // Clears the path so the next drawing call starts from nothing.
    cairo_new_path(cr);
}

// ---------------------------------------------------------------- path building

void TMetafileDC::ClampedMoveTo(TPointD logical) {
    const TPointD d = ToDevice(logical);
    // Adding half a pixel puts the point on the pixel centre, so a one-pixel line covers whole
    // device pixels. Every path builder in this file applies the same offset.
    cairo_move_to(FCairo.get(), d.X + 0.5, d.Y + 0.5);
}

void TMetafileDC::ClampedLineTo(TPointD logical) {
    const TPointD d = ToDevice(logical);
    cairo_line_to(FCairo.get(), d.X + 0.5, d.Y + 0.5);
}

// Returns how many points the figure used up to set its start: 0 when it continues from the
// current point or there are no points, and 1 when it moved to the first point.
size_t TMetafileDC::StartFigure(std::span<const TPointD> points, bool continueFigure) {
    // A figure continues from the current position, or starts at its first
    // point, which is then used up.
    if (continueFigure) {
        if (!cairo_has_current_point(FCairo.get())) {
            // Continuing with no current point, as at the start of a path bracket, first moves to
            // the context's stored position.
            ClampedMoveTo(FState->Position);
        }
        return 0;
    }
    if (points.empty()) {
        return 0;
    }
    ClampedMoveTo(points[0]);
    return 1;
}

void TMetafileDC::AddPolyline(std::span<const TPointD> points, bool continueFigure) {
    cairo_t* cr = FCairo.get();
    const size_t first = StartFigure(points, continueFigure);
    const cairo_matrix_t m = LogicalToDevice();
    // Points are mapped and clamped here directly, with the same half-pixel offset as
    // ClampedLineTo.
    for (size_t i = first; i < points.size(); ++i) {
        double x = points[i].X;
        double y = points[i].Y;
        cairo_matrix_transform_point(&m, &x, &y);
        cairo_line_to(cr, ClampCoordinate(x) + 0.5, ClampCoordinate(y) + 0.5);
    }
}

void TMetafileDC::AddBeziers(std::span<const TPointD> points, bool continueFigure) {
    cairo_t* cr = FCairo.get();
    const size_t first = StartFigure(points, continueFigure);
    // Each Bezier takes three points: two control points and an end point. Points left over after
    // the last whole triple are ignored; with 8 points, for instance, the first is the start, 1 to
    // 6 make two curves, and point 7 is dropped.
    for (size_t i = first; i + 3 <= points.size(); i += 3) {
        const TPointD a = ToDevice(points[i]);
        const TPointD b = ToDevice(points[i + 1]);
        const TPointD c = ToDevice(points[i + 2]);
        cairo_curve_to(cr, a.X + 0.5, a.Y + 0.5, b.X + 0.5, b.Y + 0.5, c.X + 0.5, c.Y + 0.5);
    }
}

void TMetafileDC::AddBoxPath(const TRectD& box, bool ellipse, TPointD corner) {
    cairo_t* cr = FCairo.get();
    const cairo_matrix_t m = LogicalToDevice();
    // Any rotation or shear in the mapping sends the shape down this branch.
    if (m.xy != 0 || m.yx != 0) {
        // Turned or sheared: build the shape in logical units under the
        // mapping; the device-pixel adjustments below do not apply.
        if (!UsableMatrix(m)) {
            return;
        }
        // All four mapped corners must stay under the coordinate limit; otherwise nothing is added
        // to the path.
        for (TPointD p : {TPointD{box.Left, box.Top}, TPointD{box.Right, box.Bottom},
                          TPointD{box.Left, box.Bottom}, TPointD{box.Right, box.Top}}) {
            cairo_matrix_transform_point(&m, &p.X, &p.Y);
            if (std::fabs(p.X) >= kCoordinateLimit || std::fabs(p.Y) >= kCoordinateLimit) {
                return;
            }
        }
        cairo_save(cr);
        // The half pixel is applied in device space before the mapping, so it matches the offset
        // used by the other path builders.
        cairo_translate(cr, 0.5, 0.5);
        cairo_transform(cr, &m);
        const double cx = (box.Left + box.Right) / 2;
        const double cy = (box.Top + box.Bottom) / 2;
        const double rx = std::fabs(box.Right - box.Left) / 2;
        const double ry = std::fabs(box.Bottom - box.Top) / 2;
        // A degenerate ellipse, and any rounded corner, fall back to the plain rectangle under the
        // mapping.
        if (ellipse && rx > 0 && ry > 0) {
            cairo_new_sub_path(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_close_path(cr);
        } else {
            cairo_rectangle(cr, box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
        }
        cairo_restore(cr);
        return;
    }

    TPointD a = ToDevice({box.Left, box.Top});
    TPointD b = ToDevice({box.Right, box.Bottom});
    double left = std::min(a.X, b.X);
    double right = std::max(a.X, b.X);
    double top = std::min(a.Y, b.Y);
    double bottom = std::max(a.Y, b.Y);
    // The platform leaves out the right and bottom edge: the outline runs
    // through the last pixel inside.
    right = std::max(left, right - 1);
    bottom = std::max(top, bottom - 1);
    const TLogPen& pen = FState->Pen;
    // A geometric inside-frame pen pulls the box in by half its width less one pixel, so its
    // stroke stays inside the box. For example, a 5-pixel pen insets by 2 on each side. The inset
    // is capped at half the box size.
    if ((pen.Style & gdi::PS_STYLE_MASK) == gdi::PS_INSIDEFRAME && !pen.Cosmetic) {
        const double inset =
            std::min({(pen.Width * DeviceScale() - 1) / 2, (right - left) / 2, (bottom - top) / 2});
        if (inset > 0) {
            left += inset;
            right -= inset;
            top += inset;
            bottom -= inset;
        }
    }
    left += 0.5;
    right += 0.5;
    top += 0.5;
    bottom += 0.5;
    const double w = right - left;
    const double h = bottom - top;
    if (ellipse) {
        // A box with no width or no height gives an ellipse that is just the line across it, so it
        // can still be stroked.
        if (w <= 0 || h <= 0) {
            cairo_move_to(cr, left, top);
            cairo_line_to(cr, right, bottom);
            return;
        }
        cairo_save(cr);
        cairo_new_sub_path(cr);
        cairo_translate(cr, left + w / 2, top + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_close_path(cr);
        cairo_restore(cr);
        return;
    }
    // The corner size is the full width and height of the corner ellipse, so halving it gives the
    // radii, scaled by the mapping and capped at half the box.
    const double rx = std::min(std::fabs(corner.X * m.xx) / 2, w / 2);
    const double ry = std::min(std::fabs(corner.Y * m.yy) / 2, h / 2);
    // Radii under half a pixel would give invisible rounding, so a plain rectangle is drawn
    // instead.
    if (rx < 0.5 || ry < 0.5) {
        cairo_rectangle(cr, left, top, w, h);
        return;
    }
    // A rounded rectangle: four quarter ellipses joined by the sides.
    const double pi = std::numbers::pi;
    // Each quarter is drawn on a unit circle scaled to the radii, and saving and restoring undoes
    // that scale. The path itself stays in device coordinates.
    const auto quarter = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + pi / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    // Angles increase clockwise on the y-down device, so the corners come in the order top-right,
    // bottom-right, bottom-left, top-left. Cairo's arcs join each quarter to the previous one with
    // a straight side.
    quarter(right - rx, top + ry, -pi / 2);
    quarter(right - rx, bottom - ry, 0);
    quarter(left + rx, bottom - ry, pi / 2);
    quarter(left + rx, top + ry, pi);
    cairo_close_path(cr);
}

// ---------------------------------------------------------------- drawing calls

void TMetafileDC::BeginFigure() {
    // Outside a path bracket every call starts a fresh path under the clipping.
    if (!FInPath) {
        ApplyClip();
        cairo_new_path(FCairo.get());
    }
}

void TMetafileDC::MoveTo(TPointD p) {
    // Outside a path bracket a move only updates the stored position; no cairo path exists between
    // calls.
    FState->Position = p;
    if (FInPath) {
        ClampedMoveTo(p);
    }
}

void TMetafileDC::LineTo(TPointD p) {
    // Outside a bracket, each LineTo is its own stroked segment from the stored position. Inside
    // one, it extends the path, moving to the stored position first if the path has no current
    // point.
    if (!FInPath) {
        ApplyClip();
        cairo_new_path(FCairo.get());
        ClampedMoveTo(FState->Position);
    } else if (!cairo_has_current_point(FCairo.get())) {
        ClampedMoveTo(FState->Position);
    }
    ClampedLineTo(p);
    FillAndStroke(false, true);
    FState->Position = p;
}

void TMetafileDC::Polyline(std::span<const TPointD> points) {
    // A single point has no segment to draw, so the call draws nothing.
    if (points.size() < 2) {
        return;
    }
    BeginFigure();
    AddPolyline(points, false);
    FillAndStroke(false, true);
}

// The figure starts at the current position, so even a single point draws a segment. The position
// then moves to the last point.
void TMetafileDC::PolylineTo(std::span<const TPointD> points) {
    if (points.empty()) {
        return;
    }
    BeginFigure();
    AddPolyline(points, true);
    FillAndStroke(false, true);
    FState->Position = points.back();
}

void TMetafileDC::Polygon(std::span<const TPointD> points) {
    if (points.size() < 2) {
        return;
    }
    BeginFigure();
    AddPolyline(points, false);
    // Closing the figure joins the last point back to the first for both the outline and the fill.
    cairo_close_path(FCairo.get());
    FillAndStroke(true, true);
}

void TMetafileDC::PolyPolyline(std::span<const TPointD> points, std::span<const uint32_t> counts) {
    BeginFigure();
    size_t at = 0;
    for (uint32_t count : counts) {
        // Stops at the first count that runs past the remaining points. For example, with 5 points
        // and counts {2, 4}, only the first polyline is drawn. Each polyline starts its own
        // sub-path.
        if (count > points.size() - at) {
            break;
        }
        AddPolyline(points.subspan(at, count), false);
        at += count;
    }
    FillAndStroke(false, true);
}

void TMetafileDC::PolyPolygon(std::span<const TPointD> points, std::span<const uint32_t> counts) {
    BeginFigure();
    size_t at = 0;
    for (uint32_t count : counts) {
        if (count > points.size() - at) {
            break;
        }
        // Polygons of fewer than two points are skipped, but their points are still stepped over.
        if (count >= 2) {
            AddPolyline(points.subspan(at, count), false);
            cairo_close_path(FCairo.get());
        }
        at += count;
    }
    FillAndStroke(true, true);
}

void TMetafileDC::PolyBezier(std::span<const TPointD> points) {
    // At least a start point and one curve are needed.
    if (points.size() < 4) {
        return;
    }
    BeginFigure();
    AddBeziers(points, false);
    FillAndStroke(false, true);
}

void TMetafileDC::PolyBezierTo(std::span<const TPointD> points) {
    if (points.size() < 3) {
        return;
    }
    BeginFigure();
    AddBeziers(points, true);
    FillAndStroke(false, true);
    // The position moves to the end of the last whole curve. For example, with 7 points there are
    // two curves and the position is points[5].
    FState->Position = points[points.size() / 3 * 3 - 1];
}

void TMetafileDC::PolyDraw(std::span<const TPointD> points, std::span<const uint8_t> types) {
    BeginFigure();
    cairo_t* cr = FCairo.get();
    // PolyDraw continues from the current point, or from the stored position when there is none.
    if (!cairo_has_current_point(cr)) {
        ClampedMoveTo(FState->Position);
    }
    const size_t n = std::min(points.size(), types.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t type = types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            ClampedMoveTo(points[i]);
        } else if (type == PT_LINETO) {
            ClampedLineTo(points[i]);
        } else if (type == PT_BEZIERTO && i + 2 < n) {
            AddBeziers(points.subspan(i, 3), true);
            // The loop index moves to the curve's end point, so the position and the close flag
            // below are taken from that point.
            i += 2;
        }
        FState->Position = points[i];
        // A close flag on a move is ignored, because there is no figure to close yet.
        if ((types[i] & PT_CLOSEFIGURE) != 0 && type != PT_MOVETO) {
            cairo_close_path(cr);
        }
    }
    FillAndStroke(false, true);
}

void TMetafileDC::Rectangle(const TRectD& box) {
    BeginFigure();
    AddBoxPath(box, false, {0, 0});
    FillAndStroke(true, true);
}

void TMetafileDC::RoundRect(const TRectD& box, TPointD corner) {
    BeginFigure();
    AddBoxPath(box, false, corner);
    FillAndStroke(true, true);
}

void TMetafileDC::Ellipse(const TRectD& box) {
    BeginFigure();
    AddBoxPath(box, true, {0, 0});
    FillAndStroke(true, true);
}

void TMetafileDC::Arc(TArcKind kind, const TRectD& box, TPointD start, TPointD end) {
    const cairo_matrix_t m = LogicalToDevice();
    if (!UsableMatrix(m)) {
        return;
    }
    for (TPointD p : {TPointD{box.Left, box.Top}, TPointD{box.Right, box.Bottom},
                      TPointD{box.Left, box.Bottom}, TPointD{box.Right, box.Top}}) {
        cairo_matrix_transform_point(&m, &p.X, &p.Y);
        // Written as a negated less-than, so that NaN coordinates also make the call draw nothing.
        if (!(std::fabs(p.X) < kCoordinateLimit && std::fabs(p.Y) < kCoordinateLimit)) {
            return;
        }
    }
    const double cx = (box.Left + box.Right) / 2;
    const double cy = (box.Top + box.Bottom) / 2;
    const double rx = std::fabs(box.Right - box.Left) / 2;
    const double ry = std::fabs(box.Bottom - box.Top) / 2;
    if (rx <= 0 || ry <= 0) {
        return;
    }
    BeginFigure();
    cairo_t* cr = FCairo.get();
    // Dividing by the radii turns the start and end points into angles on the unit circle that the
    // scaled arc below is drawn on, so they land on the ellipse even when it is not a circle.
    const double a0 = std::atan2((start.Y - cy) / ry, (start.X - cx) / rx);
    double a1 = std::atan2((end.Y - cy) / ry, (end.X - cx) / rx);
    // Counter-clockwise on the picture; a mirrored mapping turns the sense.
    const bool counterClockwise = (FState->ArcDirection == 1) == (m.xx * m.yy - m.xy * m.yx > 0);
    // Equal start and end angles draw the whole ellipse: the end angle is pushed a full turn in
    // the drawing direction.
    if (a1 == a0) {
        a1 += counterClockwise ? -2 * std::numbers::pi : 2 * std::numbers::pi;
    }
    cairo_save(cr);
    cairo_translate(cr, 0.5, 0.5);
    cairo_transform(cr, &m);
    // The pie's centre is moved to in the box's own units, before the unit-circle scaling, so the
    // arc starts with a radius line from the centre and closing the path draws the other one.
    if (kind == TArcKind::Pie) {
        cairo_move_to(cr, cx, cy);
    }
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (kind == TArcKind::ArcTo) {
        double x = std::cos(a0);
        double y = std::sin(a0);
        if (!cairo_has_current_point(cr)) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    } else if (kind != TArcKind::Pie) {
        cairo_new_sub_path(cr);
    }
    if (counterClockwise) {
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    } else {
        cairo_arc(cr, 0, 0, 1, a0, a1);
    }
    if (kind == TArcKind::Chord || kind == TArcKind::Pie) {
        cairo_close_path(cr);
    }
    cairo_restore(cr);
    if (kind == TArcKind::ArcTo) {
        // Only ArcTo moves the current position, to the arc's end in logical units.
        FState->Position = {cx + rx * std::cos(a1), cy + ry * std::sin(a1)};
    }
    const bool closed = kind == TArcKind::Chord || kind == TArcKind::Pie;
    FillAndStroke(closed, true);
}

void TMetafileDC::AngleArc(TPointD centre, double radius, double startDegrees,
                           double sweepDegrees) {
    const cairo_matrix_t m = LogicalToDevice();
    // Radii at or beyond the coordinate limit, non-finite angles and unusable mappings make the
    // call draw nothing.
    if (!(radius > 0 && radius < kCoordinateLimit) || !std::isfinite(startDegrees) ||
        !std::isfinite(sweepDegrees) || !UsableMatrix(m)) {
        return;
    }
    BeginFigure();
    cairo_t* cr = FCairo.get();
    if (!cairo_has_current_point(cr)) {
        ClampedMoveTo(FState->Position);
    }
    // Angles count counter-clockwise from the x axis, on a y axis that
    // points down.
    sweepDegrees = std::clamp(sweepDegrees, -360.0 * 4, 360.0 * 4);
    const double a0 = -startDegrees * std::numbers::pi / 180;
    const double a1 = -(startDegrees + sweepDegrees) * std::numbers::pi / 180;
    cairo_save(cr);
    cairo_translate(cr, 0.5, 0.5);
    cairo_transform(cr, &m);
    // Joins the current point to the arc's start with a straight line before the arc is drawn.
    cairo_line_to(cr, centre.X + radius * std::cos(a0), centre.Y + radius * std::sin(a0));
    // A positive sweep runs counter-clockwise on screen, which is cairo's decreasing-angle
    // direction.
    if (sweepDegrees >= 0) {
        cairo_arc_negative(cr, centre.X, centre.Y, radius, a0, a1);
    } else {
        cairo_arc(cr, centre.X, centre.Y, radius, a0, a1);
    }
    cairo_restore(cr);
    FState->Position = {centre.X + radius * std::cos(a1), centre.Y + radius * std::sin(a1)};
    FillAndStroke(false, true);
}

void TMetafileDC::SetPixel(TPointD p, TColorRef color) {
    // SetPixel checks the budget before painting and charges one pixel afterwards.
    if (Exhausted()) {
        return;
    }
    ApplyClip();
    cairo_t* cr = FCairo.get();
    TPathKeeper keep(cr, FInPath);
    const TPointD d = ToDevice(p);
    // The mapped point is rounded to the nearest device pixel and that one whole pixel is filled,
    // without the half-pixel offset the lines use.
    cairo_rectangle(cr, std::round(d.X), std::round(d.Y), 1, 1);
    cairo_set_source_rgb(cr, Red(color), Green(color), Blue(color));
    cairo_fill(cr);
    Spend(1);
}

// ---------------------------------------------------------------- paths

void TMetafileDC::BeginPath() {
    // Starting a path drops any path kept from an earlier bracket.
    ApplyClip();
    FInPath = true;
    FPath.reset();
    cairo_new_path(FCairo.get());
}

void TMetafileDC::EndPath() {
    if (!FInPath) {
        return;
    }
    // The finished path is copied out for a later fill, stroke or clip. The context's path is
    // cleared so that drawing resumes from an empty path.
    FPath.reset(cairo_copy_path(FCairo.get()));
    cairo_new_path(FCairo.get());
    FInPath = false;
}

void TMetafileDC::AbortPath() {
    FInPath = false;
    FPath.reset();
    cairo_new_path(FCairo.get());
}

void TMetafileDC::CloseFigure() {
    // Only a figure inside a path bracket that has a current point can be closed.
    if (FInPath && cairo_has_current_point(FCairo.get())) {
        cairo_close_path(FCairo.get());
    }
}

namespace {

bool UsablePath(const TCairoPath& path) {
    // A path counts as usable only when it exists, copied without error and holds at least one
    // element.
    return path && path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0;
}

} // namespace

void TMetafileDC::PaintPath(bool fill, bool stroke) {
    // EndPath closes a bracket that is still open, and leaves FInPath false so that FillAndStroke
    // paints instead of returning early.
    EndPath();
    if (UsablePath(FPath)) {
        ApplyClip();
        cairo_new_path(FCairo.get());
        cairo_append_path(FCairo.get(), FPath.get());
        FillAndStroke(fill, stroke);
    }
    // The kept path is used once; a second paint call finds nothing.
    FPath.reset();
}

void TMetafileDC::FillPath() {
    PaintPath(true, false);
}

void TMetafileDC::StrokePath() {
    PaintPath(false, true);
}

void TMetafileDC::StrokeAndFillPath() {
    PaintPath(true, true);
}

void TMetafileDC::SelectClipPath(int mode) {
    EndPath();
    if (!UsablePath(FPath)) {
        return;
    }
    // Ownership passes to a shared pointer that frees the path with cairo's destructor, so copies
    // of the clip can share the path.
    std::shared_ptr<cairo_path_t> path(FPath.release(), TFreeWith<cairo_path_destroy>{});
    auto clip = std::make_shared<TClip>();
    // RGN_AND with an existing clip keeps that clip and adds the path to it. RGN_COPY, or RGN_AND
    // with no clip yet, starts a clip with just this path.
    if (mode == gdi::RGN_AND && FState->Clip) {
        *clip = *FState->Clip;
    } else if (mode != gdi::RGN_COPY && mode != gdi::RGN_AND) {
        // The path has already been taken from FPath, so it is dropped here.
        return; // unions and differences with a path are not kept
    }
    clip->Paths.push_back(std::move(path));
    FState->Clip = std::move(clip);
    // Clearing this flag makes the next ApplyClip apply the new clip to cairo.
    FClipApplied = false;
}

// ---------------------------------------------------------------- regions

void TMetafileDC::PaintDeviceRegion(const cairo_region_t* region) {
    cairo_t* cr = FCairo.get();
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(region, &extents);
    // The cost is the area of the region's bounding box, charged before painting; once the budget
    // is spent the region is not painted.
    Spend(static_cast<double>(extents.width) * extents.height);
    if (Exhausted()) {
        return;
    }
    ApplyClip();
    TPathKeeper keep(cr, FInPath);
    const int n = cairo_region_num_rectangles(region);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // The rectangles come from a cairo region, so the winding rule fills their union.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void TMetafileDC::FillRegion(const TRegion& region, const TLogBrush& brush) {
    if (SetBrushSource(brush)) {
        PaintDeviceRegion(DeviceRegion(region).get());
    }
}

void TMetafileDC::PaintRegion(const TRegion& region) {
    FillRegion(region, FState->Brush);
}

void TMetafileDC::FrameRegion(const TRegion& region, const TLogBrush& brush, TPointD stroke) {
    const cairo_matrix_t m = LogicalToDevice();
    // The frame's width and height in device pixels, rounded and held between 1 and 10000.
    const int dx = static_cast<int>(std::clamp(std::round(std::fabs(stroke.X * m.xx)), 1.0, 1e4));
    const int dy = static_cast<int>(std::clamp(std::round(std::fabs(stroke.Y * m.yy)), 1.0, 1e4));
    TCairoRegion outer = DeviceRegion(region);
    // The frame is what is left after taking away the region shrunk by the
    // stroke: the part of it that stays inside when moved by the stroke.
    TCairoRegion inner(cairo_region_copy(outer.get()));
    for (auto [x, y] : {std::pair{dx, 0}, std::pair{-dx, 0}, std::pair{0, dy}, std::pair{0, -dy}}) {
        TCairoRegion moved(cairo_region_copy(outer.get()));
        cairo_region_translate(moved.get(), x, y);
        // The inner part is the region intersected with itself shifted left, right, up and down.
        // For example, for a 10 x 10 square with dx = dy = 2, it is the 6 x 6 square from 2 to 8,
        // so the frame is a 2-pixel ring.
        cairo_region_intersect(inner.get(), moved.get());
    }
    cairo_region_subtract(outer.get(), inner.get());
    if (SetBrushSource(brush)) {
        PaintDeviceRegion(outer.get());
    }
}

void TMetafileDC::InvertRegion(const TRegion& region) {
    TCairoRegion device = DeviceRegion(region);
    cairo_t* cr = FCairo.get();
    // White under DIFFERENCE turns every colour into its inverse.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    PaintDeviceRegion(device.get());
    // The operator is put back to OVER after painting, even when the budget was spent and nothing
    // was painted, so later drawing composites normally.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

} // namespace quillora::metafile
