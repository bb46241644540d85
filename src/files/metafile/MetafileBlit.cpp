// Block transfers of the metafile device context: bitmaps and patterns
// combined with the picture by raster operation, alpha or a transparent
// colour.
#include "files/metafile/MetafileDCState.h"

namespace quillora::metafile {

namespace {

// The ternary raster operation that copies the source unchanged; Rop3 returns the source directly
// for it, and it is the only raster operation BlitTransformed draws.
constexpr uint8_t kSrcCopy = 0xCC;
// The operation whose result is the destination itself: every set bit i of 0xAA has i & 1. Blit
// therefore skips it.
constexpr uint8_t kDestOnly = 0xAA;

// A ternary raster operation: bit (P, S, D) of the index is the result for
// those input bits, applied to every bit of the 24-bit colours at once.
uint32_t Rop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
    if (index == kSrcCopy) {
        return s;
    }
    uint32_t result = 0;
    // Each set bit i contributes the colour bits where P, S and D equal bits 2, 1 and 0 of i. For
    // 0xCC the set bits are 2, 3, 6 and 7, all with i & 2, so the terms add up to s.
    for (int i = 0; i < 8; ++i) {
        if ((index >> i) & 1) {
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    // The complements above also set the top byte, so only the 24 colour bits are kept.
    return result & 0xFFFFFF;
}

// Bits i and i + 2 differ only in the S input, so the result depends on the source when any such
// pair differs. For 0xCC, (0x33 ^ 0xCC) & 0x33 is 0x33; for 0xAA the test gives 0.
bool UsesSource(uint8_t index) {
    return (((index >> 2) ^ index) & 0x33) != 0;
}

// The same test for P, pairing bits i and i + 4. For 0xCC, (0x0C ^ 0xCC) & 0x0F is 0, so a plain
// copy never reads the brush.
bool UsesPattern(uint8_t index) {
    return (((index >> 4) ^ index) & 0x0F) != 0;
}

// A hatch repeats every 8 pixels, using the brush colour on hatch bits and the background
// elsewhere. A pattern bitmap repeats by its own width and height. Any other brush gives its solid
// colour.
uint32_t BrushPixel(const TLogBrush& brush, TColorRef background, int32_t x, int32_t y) {
    if (brush.Style == gdi::BS_HATCHED) {
        return PixelOf(HatchBit(brush.Hatch, x & 7, y & 7) ? brush.Color : background);
    }
    if (brush.Pattern && brush.Style != gdi::BS_SOLID) {
        const TDib& dib = *brush.Pattern;
        return dib.At(x % dib.Width, y % dib.Height);
    }
    return PixelOf(brush.Color);
}

// Index into a source span of `count` pixels (negative: mirrored, running
// left from `first`) for the fraction `f` of the destination.
int64_t SourceIndex(int32_t first, int32_t count, double f) {
    // For first 10, count -4 and f 0.6, t is floor(2.4) = 2 and the index is 10 - 1 - 2 = 7; count
    // 4 would give 12.
    const int64_t n = count < 0 ? -int64_t{count} : count;
    // The clamp keeps f = 1 on the span's last pixel rather than one past it.
    const auto t = static_cast<int64_t>(std::clamp(std::floor(f * double(n)), 0.0, double(n - 1)));
    return count > 0 ? first + t : first - 1 - t;
}

// Mixes the three 8-bit channels separately, rounding and clamping each to 0..255. Source 200 and
// destination 100 with scales 0.5 and 0.5 give 150.
uint32_t Blend(uint32_t s, uint32_t d, double sourceScale, double destScale) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double v = ((s >> shift) & 0xFF) * sourceScale + ((d >> shift) & 0xFF) * destScale;
        out |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
    }
    return out;
}

} // namespace

// Drops transfers that can draw nothing and turns a bottom-counted source origin into a top one.
// It then hands the copy b to the axis-aligned or the transformed path.
void TMetafileDC::Blit(const TBlit& blit) {
    if (Exhausted()) {
        return;
    }
    TBlit b = blit;
    // The third byte of Rop is the raster operation; the top byte applies where a mask is zero.
    const auto index = static_cast<uint8_t>(b.Rop >> 16);
    if (b.Kind == TBlitKind::Rop) {
        if (index == kDestOnly || (UsesSource(index) && b.Source == nullptr) ||
            (UsesPattern(index) && FState->Brush.Style == gdi::BS_NULL)) {
            return;
        }
        // A source the operation ignores is dropped, so no bitmap is read. With a mask the source
        // stays, because mask positions are found from source positions.
        if (!UsesSource(index) && b.Mask == nullptr) {
            b.Source = nullptr;
        }
    } else if (b.Source == nullptr) {
        // Transparent and alpha blends only draw a source, so without one there is nothing to do.
        return;
    }
    if (b.Source != nullptr) {
        // An empty source rectangle gives SourceIndex no pixel to pick.
        if (b.SrcWidth == 0 || b.SrcHeight == 0) {
            return;
        }
        // For example, in a 100-row bitmap, SrcY 10 with SrcHeight 20 counted from the bottom
        // becomes top row 100 - 10 - 20 = 70.
        if (b.SourceFromBottom && b.Source->BottomUp) {
            // Rows counted from the bottom: turn the origin into a top one.
            b.SrcY = static_cast<int32_t>(std::clamp<int64_t>(
                int64_t{b.Source->Height} - b.SrcY - b.SrcHeight, INT32_MIN, INT32_MAX));
        }
    }
    // Only a mapping without rotation or shear keeps destination pixels in rows and columns; other
    // mappings are sampled by Cairo, which supports fewer operations.
    if (AxisAligned()) {
        BlitAxisAligned(b);
    } else {
        BlitTransformed(b);
    }
}

// Computes each covered device pixel in software, which allows every raster operation, masks,
// transparent colours and alpha. It then paints the result over the canvas through the clip.
void TMetafileDC::BlitAxisAligned(const TBlit& b) {
    const TPointD a = ToDevice({b.Dest.Left, b.Dest.Top});
    const TPointD c = ToDevice({b.Dest.Right, b.Dest.Bottom});
    // A negative span means the destination is mirrored on that axis.
    const double spanX = c.X - a.X;
    const double spanY = c.Y - a.Y;
    if (spanX == 0 || spanY == 0) {
        return;
    }
    // Pixel X is covered when its centre X + 0.5 lies inside the span.
    const auto firstPixel = [](double edge, int32_t limit) {
        return static_cast<int32_t>(std::clamp(std::ceil(edge - 0.5), 0.0, double(limit)));
    };
    // Taking min and max makes a mirrored destination cover the same pixels as an upright one. The
    // range is half-open: edges 2.3 and 5.5 give pixels 2 to 4.
    const int32_t x0 = firstPixel(std::min(a.X, c.X), FWidth);
    const int32_t x1 = firstPixel(std::max(a.X, c.X), FWidth);
    const int32_t y0 = firstPixel(std::min(a.Y, c.Y), FHeight);
    const int32_t y1 = firstPixel(std::max(a.Y, c.Y), FHeight);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    // The work is charged before the surface is allocated, so a blit that exhausts the budget
    // allocates nothing.
    Spend(static_cast<double>(w) * h);
    if (Exhausted()) {
        return;
    }

    // The output is built with alpha and painted once; pixels left at zero are fully transparent.
    TCairoSurface result(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(result.get()) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    // Cairo requires a flush before pixel data is accessed directly, and mark_dirty after it is
    // changed.
    cairo_surface_flush(FSurface.get());
    cairo_surface_flush(result.get());
    const uint8_t* canvas = cairo_image_surface_get_data(FSurface.get());
    const int canvasStride = cairo_image_surface_get_stride(FSurface.get());
    uint8_t* out = cairo_image_surface_get_data(result.get());
    const int outStride = cairo_image_surface_get_stride(result.get());

    const TState& s = *FState;
    const auto index = static_cast<uint8_t>(b.Rop >> 16);
    const bool pattern = b.Kind == TBlitKind::Rop && UsesPattern(index);
    // Bits 16 to 23 of BlendFunction hold the constant alpha. Bit 24 asks for per-pixel alpha,
    // which is used only when the source has an alpha plane.
    const auto constantAlpha = static_cast<double>((b.BlendFunction >> 16) & 0xFF) / 255;
    const bool perPixelAlpha =
        ((b.BlendFunction >> 24) & 1) != 0 && b.Source != nullptr && !b.Source->Alpha.empty();
    const uint32_t transparent = PixelOf(b.TransparentColor);

    for (int32_t y = y0; y < y1; ++y) {
        const auto* dest =
            reinterpret_cast<const uint32_t*>(canvas + static_cast<size_t>(y) * canvasStride);
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y - y0) * outStride);
        // The source row is sampled at the pixel centre, measured from corner a, so a negative
        // spanY still gives a fraction from 0 to 1 and mirrors the source. With a.Y 100, spanY -50
        // and y 99, f is 0.01.
        const int64_t sy = b.Source ? SourceIndex(b.SrcY, b.SrcHeight, (y + 0.5 - a.Y) / spanY) : 0;
        // Rows whose source row lies outside the bitmap stay unchanged.
        const bool rowInside = b.Source == nullptr || (sy >= 0 && sy < b.Source->Height);
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t& pixel = row[x - x0];
            pixel = 0; // left as it is
            if (!rowInside) {
                continue;
            }
            // The canvas is RGB24, whose top byte is unused, so it is masked off.
            const uint32_t d = dest[x] & 0xFFFFFF;
            uint32_t src = 0;
            size_t at = 0;
            int64_t sx = 0;
            if (b.Source != nullptr) {
                sx = SourceIndex(b.SrcX, b.SrcWidth, (x + 0.5 - a.X) / spanX);
                if (sx < 0 || sx >= b.Source->Width) {
                    continue;
                }
                // This row-major index serves both the colour pixels and the alpha plane.
                at = static_cast<size_t>(sy) * static_cast<size_t>(b.Source->Width) +
                     static_cast<size_t>(sx);
                src = b.Source->Pixels[at];
            }
            uint32_t value = 0;
            switch (b.Kind) {
            case TBlitKind::Rop: {
                uint8_t op = index;
                if (b.Mask != nullptr && b.Source != nullptr) {
                    // The mask is aligned with the source rectangle, so source pixel (SrcX, SrcY)
                    // reads mask pixel (MaskX, MaskY).
                    const int64_t mx = int64_t{b.MaskX} + sx - b.SrcX;
                    const int64_t my = int64_t{b.MaskY} + sy - b.SrcY;
                    const bool inside =
                        mx >= 0 && my >= 0 && mx < b.Mask->Width && my < b.Mask->Height;
                    if (!inside ||
                        b.Mask->At(static_cast<int32_t>(mx), static_cast<int32_t>(my)) == 0) {
                        // Where the mask is zero or missing, the operation in Rop's top byte
                        // replaces the one in the third byte.
                        op = static_cast<uint8_t>(b.Rop >> 24);
                    }
                }
                // The brush is read if either of the two operations uses it.
                const bool usesPattern = pattern || (b.Mask != nullptr && UsesPattern(op));
                value = Rop3(op, usesPattern ? BrushPixel(s.Brush, s.BkColor, x, y) : 0, src, d);
                break;
            }
            case TBlitKind::Transparent:
                if (src == transparent) {
                    continue;
                }
                value = src;
                break;
            case TBlitKind::AlphaBlend:
                if (perPixelAlpha) {
                    const double alpha = b.Source->Alpha[at] / 255.0 * constantAlpha;
                    // The source is scaled by the constant alpha and the destination by one minus
                    // the combined alpha. With constant 255 and source alpha 128, the destination
                    // keeps about half its value.
                    value = Blend(src, d, constantAlpha, 1 - alpha);
                } else {
                    // Constant alpha 128 gives roughly half source and half destination.
                    value = Blend(src, d, constantAlpha, 1 - constantAlpha);
                }
                break;
            }
            pixel = 0xFF000000 | value;
        }
    }
    cairo_surface_mark_dirty(result.get());

    ApplyClip();
    cairo_t* cr = FCairo.get();
    TPathKeeper keep(cr, FInPath);
    // The result's corner goes on device pixel (x0, y0), where its first row and column were
    // computed.
    cairo_set_source_surface(cr, result.get(), x0, y0);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_fill(cr);
}

void TMetafileDC::BlitTransformed(const TBlit& b) {
    // Turned or sheared: Cairo samples the source; only operations that
    // place the source as it is can be drawn this way.
    const auto index = static_cast<uint8_t>(b.Rop >> 16);
    // Other raster operations are skipped entirely in a rotated or sheared mapping.
    if (b.Source == nullptr || (b.Kind == TBlitKind::Rop && index != kSrcCopy)) {
        return;
    }
    const double destW = b.Dest.Right - b.Dest.Left;
    const double destH = b.Dest.Bottom - b.Dest.Top;
    if (destW == 0 || destH == 0) {
        return;
    }
    const cairo_matrix_t m = LogicalToDevice();
    if (!UsableMatrix(m)) {
        return;
    }
    // This is the bounding box of the four transformed corners. A corner past kCoordinateLimit, or
    // NaN, stops the blit.
    double minX = kCoordinateLimit;
    double maxX = -kCoordinateLimit;
    double minY = kCoordinateLimit;
    double maxY = -kCoordinateLimit;
    for (TPointD p : {TPointD{b.Dest.Left, b.Dest.Top}, TPointD{b.Dest.Right, b.Dest.Top},
                      TPointD{b.Dest.Left, b.Dest.Bottom}, TPointD{b.Dest.Right, b.Dest.Bottom}}) {
        cairo_matrix_transform_point(&m, &p.X, &p.Y);
        if (!(std::fabs(p.X) < kCoordinateLimit && std::fabs(p.Y) < kCoordinateLimit)) {
            return;
        }
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // The cost is the part of the box that lies on the picture; a box entirely off the picture
    // draws nothing.
    const double area =
        (std::clamp(maxX, 0.0, double(FWidth)) - std::clamp(minX, 0.0, double(FWidth))) *
        (std::clamp(maxY, 0.0, double(FHeight)) - std::clamp(minY, 0.0, double(FHeight)));
    Spend(area);
    if (Exhausted() || area <= 0) {
        return;
    }

    // Only the part of the source rectangle inside the bitmap is needed.
    const int64_t sx = std::min<int64_t>(b.SrcX, int64_t{b.SrcX} + b.SrcWidth);
    const int64_t sy = std::min<int64_t>(b.SrcY, int64_t{b.SrcY} + b.SrcHeight);
    const int64_t sw = std::abs(int64_t{b.SrcWidth});
    const int64_t sh = std::abs(int64_t{b.SrcHeight});
    const auto left = static_cast<int32_t>(std::clamp<int64_t>(sx, 0, b.Source->Width));
    const auto top = static_cast<int32_t>(std::clamp<int64_t>(sy, 0, b.Source->Height));
    const auto right = static_cast<int32_t>(std::clamp<int64_t>(sx + sw, 0, b.Source->Width));
    const auto bottom = static_cast<int32_t>(std::clamp<int64_t>(sy + sh, 0, b.Source->Height));
    if (left >= right || top >= bottom) {
        return;
    }
    // The last argument asks for the source's own alpha, and only for alpha blends with per-pixel
    // alpha.
    TCairoSurface source =
        DibSurface(*b.Source, left, top, right - left, bottom - top,
                   b.Kind == TBlitKind::AlphaBlend && ((b.BlendFunction >> 24) & 1) != 0);
    if (!source) {
        return;
    }
    // Pixels of the transparent colour are set to all zero in the copy, comparing only their 24
    // colour bits.
    if (b.Kind == TBlitKind::Transparent) {
        cairo_surface_flush(source.get());
        uint8_t* data = cairo_image_surface_get_data(source.get());
        const int stride = cairo_image_surface_get_stride(source.get());
        const uint32_t transparent = PixelOf(b.TransparentColor);
        for (int32_t y = 0; y < bottom - top; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int32_t x = 0; x < right - left; ++x) {
                if ((row[x] & 0xFFFFFF) == transparent) {
                    row[x] = 0;
                }
            }
        }
        cairo_surface_mark_dirty(source.get());
    }

    // Logical destination to source pixels, measured from the surface's
    // top-left corner (source pixel (left, top)).
    const double scaleX = b.SrcWidth / destW;
    const double scaleY = b.SrcHeight / destH;
    cairo_matrix_t toSource;
    cairo_matrix_init(&toSource, scaleX, 0, 0, scaleY, b.SrcX - left - b.Dest.Left * scaleX,
                      b.SrcY - top - b.Dest.Top * scaleY);

    ApplyClip();
    cairo_t* cr = FCairo.get();
    TPathKeeper keep(cr, FInPath);
    // Save and restore keep this transform, source and clip from reaching later drawing.
    cairo_save(cr);
    cairo_transform(cr, &m);
    TCairoPattern pattern(cairo_pattern_create_for_surface(source.get()));
    cairo_pattern_set_matrix(pattern.get(), &toSource);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern.get());
    cairo_rectangle(cr, b.Dest.Left, b.Dest.Top, destW, destH);
    // cairo_paint_with_alpha covers the whole clip, so the destination rectangle becomes the clip
    // first; other transfers just fill the rectangle.
    if (b.Kind == TBlitKind::AlphaBlend) {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, ((b.BlendFunction >> 16) & 0xFF) / 255.0);
    } else {
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

} // namespace quillora::metafile
