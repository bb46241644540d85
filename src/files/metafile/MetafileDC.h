// The device context a metafile is played into: the drawing state the
// records change (objects, colours, modes, mapping, clipping, path) and the
// drawing operations they call, painted with Cairo onto a white picture.
// Coordinates passed in are the records' logical units.
#pragma once

#include "files/metafile/MetafileCairo.h"
#include "files/metafile/MetafileDib.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillora {
class TBitmap;
}

namespace quillora::metafile {

struct TPointD {
    double X = 0;
    double Y = 0;
};

struct TRectD {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// COLORREF: red in the low byte; the top byte flags palette colours.
using TColorRef = uint32_t;

struct TLogPen {
    uint32_t Style = 0;   // PS_* style, end cap and join bits
    double Width = 0;     // logical units; 0 is one device pixel
    bool Cosmetic = true; // always one device pixel wide
    TColorRef Color = 0;
    std::vector<double> UserDashes; // PS_USERSTYLE, logical units
};

struct TLogBrush {
    uint32_t Style = 0; // BS_*
    TColorRef Color = 0xFFFFFF;
    uint32_t Hatch = 0;
    std::shared_ptr<const TDib> Pattern;
};

struct TLogFont {
    double Height = 0;      // logical; negative: character height, positive: cell
    int32_t Escapement = 0; // tenths of a degree, counter-clockwise
    int32_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::string Face;
};

// A region as a list of rectangles, in logical units (Windows metafiles) or
// in the metafile's device units (enhanced metafiles).
struct TRegion {
    std::vector<TRectD> Rects;
    bool Logical = false;
};

struct TLogPalette {
    std::vector<TColorRef> Colors;
};

using TGdiObject = std::variant<TLogPen, TLogBrush, TLogFont, TRegion, TLogPalette>;

// Ternary raster operation of a block transfer, and how the source's
// pixels take part.
enum class TBlitKind { Rop, AlphaBlend, Transparent };

struct TBlit {
    TRectD Dest;                  // logical: Left, Top and Left + width, Top + height
    const TDib* Source = nullptr; // null for pattern-only operations
    int32_t SrcX = 0;
    int32_t SrcY = 0;
    int32_t SrcWidth = 0;
    int32_t SrcHeight = 0;
    // Source rows counted from the bottom of a bottom-up DIB, as the
    // DIB-to-device calls do.
    bool SourceFromBottom = false;
    TBlitKind Kind = TBlitKind::Rop;
    uint32_t Rop = 0x00CC0020;
    uint32_t BlendFunction = 0; // AlphaBlend: constant alpha and format
    TColorRef TransparentColor = 0;
    // MaskBlt: where the monochrome mask is 0 the background operation (the
    // raster operation's top byte) applies instead.
    const TDib* Mask = nullptr;
    int32_t MaskX = 0;
    int32_t MaskY = 0;
};

class TMetafileDC {
  public:
    TMetafileDC(int32_t width, int32_t height);
    ~TMetafileDC();
    TMetafileDC(const TMetafileDC&) = delete;
    TMetafileDC& operator=(const TMetafileDC&) = delete;

    // Enhanced metafiles: the device-unit to picture-pixel placement and the
    // device's pixels per millimetre (for the metric and English modes).
    void SetDevicePlacement(double scaleX, double scaleY, double offsetX, double offsetY);
    void SetDeviceResolution(double pixelsPerMmX, double pixelsPerMmY);
    // Windows metafiles: the window (initially `window`) always maps onto the
    // whole picture; map modes and viewport records do not change that.
    void SetWindowFillsPicture(const TRectD& window);

    // True once the drawing has used up its work allowance: a hostile file
    // cannot keep the player busy for hours. Players stop then.
    bool Exhausted() const { return FWorkLeft <= 0; }

    // Attributes.
    void SetMapMode(int mode);
    void SetWindowOrg(TPointD origin);
    void SetWindowExt(TPointD extent);
    void SetViewportOrg(TPointD origin);
    void SetViewportExt(TPointD extent);
    void OffsetWindowOrg(TPointD delta);
    void OffsetViewportOrg(TPointD delta);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    // GDI's XFORM: eM11, eM12, eM21, eM22, eDx, eDy.
    void SetWorldTransform(const std::array<double, 6>& xform);
    void ModifyWorldTransform(const std::array<double, 6>& xform, uint32_t mode);
    void SetTextColor(TColorRef color);
    void SetBkColor(TColorRef color);
    void SetBkMode(int mode);
    void SetPolyFillMode(int mode);
    void SetTextAlign(uint32_t align);
    void SetRop2(int rop2);
    void SetArcDirection(int direction);
    void SetMiterLimit(double limit);
    void SaveDC();
    void RestoreDC(int32_t which);

    // Object table. Enhanced metafiles name the slot; Windows metafiles take
    // the lowest free one.
    void StoreObject(uint32_t index, TGdiObject object);
    void AddObject(TGdiObject object);
    void DeleteObject(uint32_t index);
    void SelectObject(uint32_t index);
    void SelectStockObject(uint32_t stock);
    const TGdiObject* Object(uint32_t index) const;

    // Lines, curves and shapes.
    void MoveTo(TPointD p);
    void LineTo(TPointD p);
    void Polyline(std::span<const TPointD> points);
    void PolylineTo(std::span<const TPointD> points);
    void Polygon(std::span<const TPointD> points);
    void PolyPolyline(std::span<const TPointD> points, std::span<const uint32_t> counts);
    void PolyPolygon(std::span<const TPointD> points, std::span<const uint32_t> counts);
    void PolyBezier(std::span<const TPointD> points);
    void PolyBezierTo(std::span<const TPointD> points);
    void PolyDraw(std::span<const TPointD> points, std::span<const uint8_t> types);
    void Rectangle(const TRectD& box);
    void RoundRect(const TRectD& box, TPointD corner);
    void Ellipse(const TRectD& box);
    enum class TArcKind { Arc, ArcTo, Chord, Pie };
    void Arc(TArcKind kind, const TRectD& box, TPointD start, TPointD end);
    void AngleArc(TPointD centre, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(TPointD p, TColorRef color);

    // Paths.
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int mode);

    // Clipping.
    void IntersectClipRect(const TRectD& rect);
    void ExcludeClipRect(const TRectD& rect);
    // A null region with RGN_COPY removes the clipping.
    void SelectClipRegion(const TRegion* region, int mode);
    void OffsetClipRegion(TPointD delta);

    // Regions.
    void FillRegion(const TRegion& region, const TLogBrush& brush);
    void FrameRegion(const TRegion& region, const TLogBrush& brush, TPointD stroke);
    void PaintRegion(const TRegion& region);
    void InvertRegion(const TRegion& region);

    // Text. `advances`, when not empty, holds each character's advance in
    // logical units (x, y).
    void TextOut(TPointD reference, std::u32string_view text, uint32_t options, const TRectD* rect,
                 std::span<const TPointD> advances);

    // Block transfers with and without a source bitmap.
    void Blit(const TBlit& blit);

    // The picture as played so far, into a 24-bit bitmap.
    void CopyTo(TBitmap& bitmap);

  private:
    struct TClip;
    struct TState;

    // Mapping.
    cairo_matrix_t LogicalToDevice() const;
    TPointD ToDevice(TPointD logical) const;
    bool AxisAligned() const;
    double DeviceScale() const;

    // Painting.
    void Spend(double pixels);
    void ApplyClip();
    void BeginFigure();
    void ClampedMoveTo(TPointD logical);
    void ClampedLineTo(TPointD logical);
    size_t StartFigure(std::span<const TPointD> points, bool continueFigure);
    void AddPolyline(std::span<const TPointD> points, bool continueFigure);
    void AddBeziers(std::span<const TPointD> points, bool continueFigure);
    void AddBoxPath(const TRectD& box, bool ellipse, TPointD corner);
    bool SetBrushSource(const TLogBrush& brush);
    bool SetPenSource();
    void FillAndStroke(bool fill, bool stroke);
    void PaintPath(bool fill, bool stroke);
    TCairoRegion DeviceRegion(const TRegion& region) const;
    TCairoRegion DeviceRect(const TRectD& rect) const;
    void SetClipRegion(TCairoRegion region);
    void PaintDeviceRegion(const cairo_region_t* region);
    void DrawText(TPointD reference, std::u32string_view text, uint32_t options, const TRectD* rect,
                  std::span<const TPointD> advances);
    void BlitAxisAligned(const TBlit& blit);
    void BlitTransformed(const TBlit& blit);

    int32_t FWidth;
    int32_t FHeight;
    TCairoSurface FSurface;
    TCairoContext FCairo;
    std::unique_ptr<TState> FState;
    std::vector<TState> FSaved;
    std::map<uint32_t, TGdiObject> FObjects;
    std::set<uint32_t> FFreeSlots;
    uint32_t FNextSlot = 0;

    cairo_matrix_t FDeviceToPicture;
    double FPixelsPerMmX = 96 / 25.4;
    double FPixelsPerMmY = 96 / 25.4;
    bool FWindowFillsPicture = false;

    bool FInPath = false;
    TCairoPath FPath; // the closed path, after EndPath
    bool FClipApplied = false;
    double FWorkLeft;
};

} // namespace quillora::metafile
