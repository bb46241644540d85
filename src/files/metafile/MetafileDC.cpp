// The metafile device context: mapping, attributes, saved states, the object
// table and clipping.
#include "files/metafile/MetafileDCState.h"

#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <cstring>

namespace quillora::metafile {

namespace {

// Every drawing costs the pixels it may touch plus this much, so that many
// tiny drawings also count.
constexpr double kCostPerOperation = 64;
// How many times over the picture may be painted (at least a megapixel's
// worth) before playing stops.
constexpr double kPaintingsAllowed = 1000;

TLogBrush SolidBrush(TColorRef color) {
    TLogBrush brush;
    brush.Style = gdi::BS_SOLID;
    brush.Color = color;
    return brush;
}

} // namespace

// Creates the RGB24 picture and its context, throwing EOutOfMemory if either fails. It starts with
// a white canvas, a white solid brush and the work budget.
TMetafileDC::TMetafileDC(int32_t width, int32_t height)
    : FWidth(width), FHeight(height), FState(std::make_unique<TState>()) {
    cairo_matrix_init_identity(&FDeviceToPicture);
    FSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(FSurface.get()) != CAIRO_STATUS_SUCCESS) {
        throw EOutOfMemory(SOutOfMemory);
    }
    FCairo.reset(cairo_create(FSurface.get()));
    if (cairo_status(FCairo.get()) != CAIRO_STATUS_SUCCESS) {
        throw EOutOfMemory(SOutOfMemory);
    }
    cairo_t* cr = FCairo.get();
    // A new image surface starts at zero, so it is painted white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // GDI draws without anti-aliasing; edges land on whole pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Text keeps grey anti-aliasing through font options the context takes over, so the options
    // object is destroyed right away.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    FState->Brush = SolidBrush(0xFFFFFF);
    const double area = static_cast<double>(width) * static_cast<double>(height);
    // The budget is never less than that of a megapixel picture. 1000 x 1000 counts as 1048576,
    // giving about 1.05e9; 4000 x 3000 gives 1.2e10.
    FWorkLeft = kPaintingsAllowed * std::max(area, 1048576.0);
}

TMetafileDC::~TMetafileDC() = default;

// Sets how metafile device units map to picture pixels. LogicalToDevice applies this last, and
// device-unit clip regions use it alone. A matrix that UsableMatrix rejects keeps the previous
// placement.
void TMetafileDC::SetDevicePlacement(double scaleX, double scaleY, double offsetX, double offsetY) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, scaleX, 0, 0, scaleY, offsetX, offsetY);
    if (UsableMatrix(m)) {
        FDeviceToPicture = m;
    }
}

// Only the fixed mapping modes use these values; non-finite or non-positive values are ignored.
void TMetafileDC::SetDeviceResolution(double pixelsPerMmX, double pixelsPerMmY) {
    if (std::isfinite(pixelsPerMmX) && std::isfinite(pixelsPerMmY) && pixelsPerMmX > 0 &&
        pixelsPerMmY > 0) {
        FPixelsPerMmX = pixelsPerMmX;
        FPixelsPerMmY = pixelsPerMmY;
    }
}

// Makes LogicalToDevice stretch this window over the whole picture, ignoring mapping mode and
// viewport. The flag lives in the context, not in the saved state, so RestoreDC keeps it. Later
// window origin and extent records still move the mapping.
void TMetafileDC::SetWindowFillsPicture(const TRectD& window) {
    FWindowFillsPicture = true;
    FState->WindowOrg = {window.Left, window.Top};
    SetWindowExt({window.Right - window.Left, window.Bottom - window.Top});
}

// ---------------------------------------------------------------- mapping

cairo_matrix_t TMetafileDC::LogicalToDevice() const {
    const TState& s = *FState;
    double sx = 1;
    double sy = 1;
    TPointD viewportOrg = s.ViewportOrg;
    // A window 2000 wide on an 800-pixel picture gives sx 0.4, and its left edge lands on pixel 0.
    if (FWindowFillsPicture) {
        sx = FWidth / s.WindowExt.X;
        sy = FHeight / s.WindowExt.Y;
        viewportOrg = {0, 0};
    } else {
        double unitMm = 0; // millimetres per logical unit in the fixed modes
        switch (s.MapMode) {
        case gdi::MM_LOMETRIC:
            unitMm = 0.1;
            break;
        case gdi::MM_HIMETRIC:
            unitMm = 0.01;
            break;
        case gdi::MM_LOENGLISH:
            unitMm = 0.254;
            break;
        case gdi::MM_HIENGLISH:
            unitMm = 0.0254;
            break;
        case gdi::MM_TWIPS:
            unitMm = 25.4 / 1440;
            break;
        case gdi::MM_ISOTROPIC:
        case gdi::MM_ANISOTROPIC:
            // A viewport of 100 by -50 over a window of 200 by 200 gives 0.5 and -0.25.
            sx = s.ViewportExt.X / s.WindowExt.X;
            sy = s.ViewportExt.Y / s.WindowExt.Y;
            if (s.MapMode == gdi::MM_ISOTROPIC) {
                // Isotropic mode uses the smaller magnitude on both axes and keeps each sign, so
                // the example becomes 0.25 and -0.25.
                const double m = std::min(std::fabs(sx), std::fabs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default:
            break;
        }
        // MM_TEXT and unknown modes keep scale 1. At 3.78 pixels per mm, MM_LOMETRIC gives 0.378
        // and -0.378.
        if (unitMm > 0) {
            // The fixed modes have the y axis pointing up.
            sx = unitMm * FPixelsPerMmX;
            sy = -unitMm * FPixelsPerMmY;
        }
    }
    cairo_matrix_t page;
    // The window origin goes to the viewport origin: x maps to viewportOrg.X + (x - WindowOrg.X) *
    // sx.
    cairo_matrix_init(&page, sx, 0, 0, sy, viewportOrg.X - s.WindowOrg.X * sx,
                      viewportOrg.Y - s.WindowOrg.Y * sy);
    cairo_matrix_t worldPage;
    // cairo_matrix_multiply applies its first operand first, so a point goes through world, then
    // page, then placement.
    cairo_matrix_multiply(&worldPage, &s.World, &page);
    cairo_matrix_t result;
    cairo_matrix_multiply(&result, &worldPage, &FDeviceToPicture);
    return result;
}

TPointD TMetafileDC::ToDevice(TPointD logical) const {
    const cairo_matrix_t m = LogicalToDevice();
    double x = logical.X;
    double y = logical.Y;
    cairo_matrix_transform_point(&m, &x, &y);
    return {ClampCoordinate(x), ClampCoordinate(y)};
}

// Mirroring and unequal axis scales still count as aligned; only rotation or shear does not.
bool TMetafileDC::AxisAligned() const {
    const cairo_matrix_t m = LogicalToDevice();
    return m.xy == 0 && m.yx == 0;
}

double TMetafileDC::DeviceScale() const {
    const cairo_matrix_t m = LogicalToDevice();
    // The square root of the determinant's magnitude is the geometric mean of the axis scales, so
    // scales 2 and 0.5 give 1.
    const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    return std::isfinite(scale) ? scale : 0;
}

void TMetafileDC::SetMapMode(int mode) {
    // Modes outside this range keep the current one.
    if (mode >= gdi::MM_TEXT && mode <= gdi::MM_ANISOTROPIC) {
        FState->MapMode = mode;
    }
}

void TMetafileDC::SetWindowOrg(TPointD origin) {
    FState->WindowOrg = origin;
}

void TMetafileDC::SetWindowExt(TPointD extent) {
    // The platform refuses a zero extent; it would divide by zero.
    if (extent.X != 0 && extent.Y != 0 && std::isfinite(extent.X) && std::isfinite(extent.Y)) {
        FState->WindowExt = extent;
    }
}

void TMetafileDC::SetViewportOrg(TPointD origin) {
    FState->ViewportOrg = origin;
}

void TMetafileDC::SetViewportExt(TPointD extent) {
    if (extent.X != 0 && extent.Y != 0 && std::isfinite(extent.X) && std::isfinite(extent.Y)) {
        FState->ViewportExt = extent;
    }
}

void TMetafileDC::OffsetWindowOrg(TPointD delta) {
    FState->WindowOrg.X += delta.X;
    FState->WindowOrg.Y += delta.Y;
}

void TMetafileDC::OffsetViewportOrg(TPointD delta) {
    FState->ViewportOrg.X += delta.X;
    FState->ViewportOrg.Y += delta.Y;
}

// A zero denominator changes nothing, and the scaled extent still passes through SetWindowExt's
// checks.
void TMetafileDC::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0) {
        SetWindowExt({FState->WindowExt.X * xNum / xDenom, FState->WindowExt.Y * yNum / yDenom});
    }
}

void TMetafileDC::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0) {
        SetViewportExt(
            {FState->ViewportExt.X * xNum / xDenom, FState->ViewportExt.Y * yNum / yDenom});
    }
}

// The values come in the order xx, yx, xy, yy, x0, y0 that cairo_matrix_init takes.
void TMetafileDC::SetWorldTransform(const std::array<double, 6>& xform) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, xform[0], xform[1], xform[2], xform[3], xform[4], xform[5]);
    if (UsableMatrix(m)) {
        FState->World = m;
    }
}

void TMetafileDC::ModifyWorldTransform(const std::array<double, 6>& xform, uint32_t mode) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, xform[0], xform[1], xform[2], xform[3], xform[4], xform[5]);
    cairo_matrix_t result = FState->World;
    switch (mode) {
    case 1: // MWT_IDENTITY
        cairo_matrix_init_identity(&result);
        break;
    case 2: // MWT_LEFTMULTIPLY: the new transform applies first
        cairo_matrix_multiply(&result, &m, &FState->World);
        break;
    case 3: // MWT_RIGHTMULTIPLY
        cairo_matrix_multiply(&result, &FState->World, &m);
        break;
    case 4: // MWT_SET
        result = m;
        break;
    default:
        return;
    }
    // Unknown modes return above, and a result that UsableMatrix rejects is dropped; both keep the
    // previous transform.
    if (UsableMatrix(result)) {
        FState->World = result;
    }
}

// ---------------------------------------------------------------- attributes

void TMetafileDC::SetTextColor(TColorRef color) {
    FState->TextColor = color;
}
void TMetafileDC::SetBkColor(TColorRef color) {
    FState->BkColor = color;
}
// Invalid values in these setters are ignored, keeping the current attribute.
void TMetafileDC::SetBkMode(int mode) {
    if (mode == gdi::TRANSPARENT || mode == gdi::OPAQUE) {
        FState->BkMode = mode;
    }
}
void TMetafileDC::SetPolyFillMode(int mode) {
    if (mode == gdi::ALTERNATE || mode == gdi::WINDING) {
        FState->PolyFillMode = mode;
    }
}
void TMetafileDC::SetTextAlign(uint32_t align) {
    FState->TextAlign = align;
}
// Only the binary raster operations 1 to 16 are accepted.
void TMetafileDC::SetRop2(int rop2) {
    if (rop2 >= 1 && rop2 <= 16) {
        FState->Rop2 = rop2;
    }
}
void TMetafileDC::SetArcDirection(int direction) {
    if (direction == 1 || direction == 2) {
        FState->ArcDirection = direction;
    }
}
// Non-finite values and values below 1 are ignored; values above 1000 are capped at 1000.
void TMetafileDC::SetMiterLimit(double limit) {
    if (std::isfinite(limit) && limit >= 1) {
        FState->MiterLimit = std::min(limit, 1000.0);
    }
}

// The copy shares the clip with the live state. This stays correct because clip changes always
// install a new TClip instead of editing the shared one.
void TMetafileDC::SaveDC() {
    FSaved.push_back(*FState);
}

void TMetafileDC::RestoreDC(int32_t which) {
    // Negative: relative to the latest saved state; positive: its number.
    const int64_t count = static_cast<int64_t>(FSaved.size());
    // With three saved states, -1 restores index 2 and 2 restores index 1; 0 or an out-of-range
    // value does nothing.
    const int64_t target = which < 0 ? count + which : static_cast<int64_t>(which) - 1;
    if (which == 0 || target < 0 || target >= count) {
        return;
    }
    *FState = FSaved[static_cast<size_t>(target)];
    // The restored entry and every later one are dropped.
    FSaved.resize(static_cast<size_t>(target));
    // The restored clip may differ, so Cairo's clip must be rebuilt.
    FClipApplied = false;
}

// ---------------------------------------------------------------- objects

void TMetafileDC::StoreObject(uint32_t index, TGdiObject object) {
    // Replaces whatever is at the index, without touching AddObject's slot bookkeeping.
    FObjects.insert_or_assign(index, std::move(object));
}

// Takes the first entry of FFreeSlots if there is one; otherwise takes FNextSlot and advances it.
void TMetafileDC::AddObject(TGdiObject object) {
    uint32_t slot = FNextSlot;
    if (!FFreeSlots.empty()) {
        slot = *FFreeSlots.begin();
        FFreeSlots.erase(FFreeSlots.begin());
    } else {
        ++FNextSlot;
    }
    FObjects.insert_or_assign(slot, std::move(object));
}

void TMetafileDC::DeleteObject(uint32_t index) {
    // Only slots below FNextSlot return to the free list; deleting an empty index changes nothing.
    if (FObjects.erase(index) != 0 && index < FNextSlot) {
        FFreeSlots.insert(index);
    }
}

// The pointer refers into the table, so it should not be kept past a store or delete of that
// index.
const TGdiObject* TMetafileDC::Object(uint32_t index) const {
    const auto it = FObjects.find(index);
    return it == FObjects.end() ? nullptr : &it->second;
}

// A region is not kept as a selection; it replaces the clip. Unknown indices are ignored.
void TMetafileDC::SelectObject(uint32_t index) {
    const TGdiObject* object = Object(index);
    if (object == nullptr) {
        return;
    }
    if (const auto* pen = std::get_if<TLogPen>(object)) {
        FState->Pen = *pen;
    } else if (const auto* brush = std::get_if<TLogBrush>(object)) {
        FState->Brush = *brush;
    } else if (const auto* font = std::get_if<TLogFont>(object)) {
        FState->Font = *font;
    } else if (const auto* region = std::get_if<TRegion>(object)) {
        SelectClipRegion(region, gdi::RGN_COPY);
    }
}

// 0 to 4 are solid brushes from white to black, and 5 empties the brush. 6, 7 and 19 give a
// default pen, white for 6 and black for the others, and 8 an empty pen. 10 to 17 reset the font
// and 18 gives a white brush; other numbers are ignored.
void TMetafileDC::SelectStockObject(uint32_t stock) {
    static constexpr TColorRef kBrushColors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    TState& s = *FState;
    if (stock <= 4) {
        s.Brush = SolidBrush(kBrushColors[stock]);
    } else if (stock == 5) {
        // Only the style changes; the previous brush's colour and pattern stay in the state.
        s.Brush.Style = gdi::BS_NULL;
    } else if (stock == 6 || stock == 7 || stock == 19) {
        s.Pen = TLogPen{};
        s.Pen.Color = stock == 6 ? 0xFFFFFF : 0;
    } else if (stock == 8) {
        s.Pen = TLogPen{};
        s.Pen.Style = gdi::PS_NULL;
    } else if (stock >= 10 && stock <= 17) {
        s.Font = TLogFont{};
    } else if (stock == 18) {
        s.Brush = SolidBrush(0xFFFFFF);
    }
}

// ---------------------------------------------------------------- clipping

TCairoRegion TMetafileDC::DeviceRect(const TRectD& rect) const {
    // This is the device-space bounding box, so under rotation the region covers more than the
    // rectangle.
    const cairo_matrix_t m = LogicalToDevice();
    double minX = kCoordinateLimit;
    double minY = kCoordinateLimit;
    double maxX = -kCoordinateLimit;
    double maxY = -kCoordinateLimit;
    for (TPointD p : {TPointD{rect.Left, rect.Top}, TPointD{rect.Right, rect.Top},
                      TPointD{rect.Left, rect.Bottom}, TPointD{rect.Right, rect.Bottom}}) {
        cairo_matrix_transform_point(&m, &p.X, &p.Y);
        minX = std::min(minX, ClampCoordinate(p.X));
        maxX = std::max(maxX, ClampCoordinate(p.X));
        minY = std::min(minY, ClampCoordinate(p.Y));
        maxY = std::max(maxY, ClampCoordinate(p.Y));
    }
    // Rectangles cover whole pixels; only the part on the picture matters.
    const auto left = static_cast<int>(std::clamp(std::round(minX), -1.0, FWidth + 1.0));
    const auto right = static_cast<int>(std::clamp(std::round(maxX), -1.0, FWidth + 1.0));
    const auto top = static_cast<int>(std::clamp(std::round(minY), -1.0, FHeight + 1.0));
    const auto bottom = static_cast<int>(std::clamp(std::round(maxY), -1.0, FHeight + 1.0));
    // Edges are rounded and clamped to one pixel past the picture so far-off values fit an int.
    // For example, 10.4 to 20.6 gives x 10 and width 11.
    const cairo_rectangle_int_t r{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    return TCairoRegion(cairo_region_create_rectangle(&r));
}

// A region without rectangles yields an empty region, which clips everything away.
TCairoRegion TMetafileDC::DeviceRegion(const TRegion& region) const {
    TCairoRegion result(cairo_region_create());
    for (const TRectD& rect : region.Rects) {
        TCairoRegion part;
        if (region.Logical) {
            part = DeviceRect(rect);
        } else {
            // Device units of the metafile: only the placement applies.
            TPointD a{rect.Left, rect.Top};
            TPointD b{rect.Right, rect.Bottom};
            cairo_matrix_transform_point(&FDeviceToPicture, &a.X, &a.Y);
            cairo_matrix_transform_point(&FDeviceToPicture, &b.X, &b.Y);
            const auto clampX = [this](double v) {
                return static_cast<int>(std::clamp(std::round(v), -1.0, FWidth + 1.0));
            };
            const auto clampY = [this](double v) {
                return static_cast<int>(std::clamp(std::round(v), -1.0, FHeight + 1.0));
            };
            // min and max re-sort the corners, which a negative placement scale swaps.
            const int l = clampX(std::min(a.X, b.X));
            const int r = clampX(std::max(a.X, b.X));
            const int t = clampY(std::min(a.Y, b.Y));
            const int btm = clampY(std::max(a.Y, b.Y));
            const cairo_rectangle_int_t box{l, t, r - l, btm - t};
            part.reset(cairo_region_create_rectangle(&box));
        }
        cairo_region_union(result.get(), part.get());
    }
    return result;
}

// Takes ownership of the region and carries over the current clip paths. A fresh TClip leaves
// states saved by SaveDC untouched.
void TMetafileDC::SetClipRegion(TCairoRegion region) {
    auto clip = std::make_shared<TClip>();
    if (FState->Clip) {
        clip->Paths = FState->Clip->Paths;
    }
    clip->Region =
        std::shared_ptr<cairo_region_t>(region.release(), TFreeWith<cairo_region_destroy>{});
    FState->Clip = std::move(clip);
    // Cairo's clip is stale until ApplyClip runs.
    FClipApplied = false;
}

namespace {

// Without a clip, the whole picture is visible, so that is the starting point for combining.
TCairoRegion CopyOrWhole(const cairo_region_t* region, int32_t width, int32_t height) {
    if (region != nullptr) {
        return TCairoRegion(cairo_region_copy(region));
    }
    const cairo_rectangle_int_t whole{0, 0, width, height};
    return TCairoRegion(cairo_region_create_rectangle(&whole));
}

} // namespace

void TMetafileDC::IntersectClipRect(const TRectD& rect) {
    const cairo_region_t* current = FState->Clip ? FState->Clip->Region.get() : nullptr;
    TCairoRegion region = CopyOrWhole(current, FWidth, FHeight);
    cairo_region_intersect(region.get(), DeviceRect(rect).get());
    SetClipRegion(std::move(region));
}

void TMetafileDC::ExcludeClipRect(const TRectD& rect) {
    const cairo_region_t* current = FState->Clip ? FState->Clip->Region.get() : nullptr;
    TCairoRegion region = CopyOrWhole(current, FWidth, FHeight);
    cairo_region_subtract(region.get(), DeviceRect(rect).get());
    SetClipRegion(std::move(region));
}

// Without a region only RGN_COPY acts, removing the clip along with its paths.
void TMetafileDC::SelectClipRegion(const TRegion* region, int mode) {
    if (region == nullptr) {
        if (mode == gdi::RGN_COPY) {
            FState->Clip.reset();
            FClipApplied = false;
        }
        return;
    }
    TCairoRegion other = DeviceRegion(*region);
    const cairo_region_t* current = FState->Clip ? FState->Clip->Region.get() : nullptr;
    TCairoRegion result;
    switch (mode) {
    case gdi::RGN_AND:
        result = CopyOrWhole(current, FWidth, FHeight);
        cairo_region_intersect(result.get(), other.get());
        break;
    case gdi::RGN_OR:
        if (current == nullptr) {
            return; // already the whole picture
        }
        result = CopyOrWhole(current, FWidth, FHeight);
        cairo_region_union(result.get(), other.get());
        break;
    case gdi::RGN_XOR:
        result = CopyOrWhole(current, FWidth, FHeight);
        cairo_region_xor(result.get(), other.get());
        break;
    case gdi::RGN_DIFF:
        result = CopyOrWhole(current, FWidth, FHeight);
        cairo_region_subtract(result.get(), other.get());
        break;
    case gdi::RGN_COPY:
        // Resetting first stops SetClipRegion from carrying over clip paths, so a copied region
        // replaces the paths too; the other modes keep them.
        FState->Clip.reset();
        result = std::move(other);
        break;
    default:
        return;
    }
    SetClipRegion(std::move(result));
}

// Only the region moves; the clip paths stay where they are.
void TMetafileDC::OffsetClipRegion(TPointD delta) {
    if (!FState->Clip || !FState->Clip->Region) {
        return;
    }
    const cairo_matrix_t m = LogicalToDevice();
    double dx = delta.X;
    double dy = delta.Y;
    // The offset is logical, so it is mapped as a distance, without translation.
    cairo_matrix_transform_distance(&m, &dx, &dy);
    TCairoRegion region(cairo_region_copy(FState->Clip->Region.get()));
    // Clamped to a million pixels each way so the int conversion cannot overflow.
    cairo_region_translate(region.get(), static_cast<int>(std::round(std::clamp(dx, -1e6, 1e6))),
                           static_cast<int>(std::round(std::clamp(dy, -1e6, 1e6))));
    SetClipRegion(std::move(region));
}

// Drawing calls this first. Cairo's clip is rebuilt from scratch only after a clip change has
// cleared FClipApplied.
void TMetafileDC::ApplyClip() {
    if (FClipApplied) {
        return;
    }
    cairo_t* cr = FCairo.get();
    TPathKeeper keep(cr, FInPath);
    cairo_reset_clip(cr);
    if (const TClip* clip = FState->Clip.get()) {
        if (clip->Region) {
            const int n = cairo_region_num_rectangles(clip->Region.get());
            for (int i = 0; i < n; ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(clip->Region.get(), i, &r);
                // Cairo region rectangles do not overlap, so one path and one clip give their
                // union.
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
        }
        // Each path narrows the clip further, intersecting it with the region.
        for (const auto& path : clip->Paths) {
            cairo_new_path(cr);
            cairo_append_path(cr, path.get());
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
        }
    }
    FClipApplied = true;
}

// ---------------------------------------------------------------- work and result

void TMetafileDC::Spend(double pixels) {
    // Negative amounts count as zero, and every call costs kCostPerOperation extra, so many empty
    // drawings still use up the budget.
    FWorkLeft -= std::max(pixels, 0.0) + kCostPerOperation;
    if (cairo_status(FCairo.get()) != CAIRO_STATUS_SUCCESS) {
        FWorkLeft = 0; // Cairo refuses all further drawing after an error
    }
}

// Each RGB24 pixel is read as a native 32-bit value whose low byte is blue, so bytes come out in
// blue, green, red order.
void TMetafileDC::CopyTo(TBitmap& bitmap) {
    cairo_surface_flush(FSurface.get());
    const uint8_t* data = cairo_image_surface_get_data(FSurface.get());
    const int stride = cairo_image_surface_get_stride(FSurface.get());
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(FWidth, FHeight);
    for (int32_t y = 0; y < FHeight; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = bitmap.ScanLine(y);
        for (int32_t x = 0; x < FWidth; ++x) {
            const uint32_t p = in[x];
            out[3 * x] = static_cast<uint8_t>(p);
            out[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
}

} // namespace quillora::metafile
