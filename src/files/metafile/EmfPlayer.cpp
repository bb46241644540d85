// Enhanced metafiles: the header, the picture's size and placement, and the
// records whose layout is the format's own.
#include "files/metafile/EmfPlayer.h"

#include "files/metafile/MetafileChecks.h"
#include "files/metafile/MetafileDC.h"
#include "files/metafile/MetafileRecordTable.h"
#include "files/metafile/MetafileRecords.h"
#include "files/metafile/MetafileStrings.h"
#include "platform/Errors.h"

#include <bit>
#include <cmath>
#include <optional>

namespace quillora {

using namespace gdi;
using namespace metafile;

namespace {

// The fields ReadHeader always reads end at byte 88: type, size, bounds, frame, signature,
// version, bytes, five skipped fields, device pixels and device millimetres.
constexpr uint32_t kMinHeaderSize = 88;
// Set in a text record's options when the record has no clipping or opaque rectangle, so PlayText
// then reads no rectangle.
constexpr uint32_t ETO_NO_RECT = 0x0100;

// Size is the header's declared length and Bytes the whole file's. Bounds are in device units,
// Frame in hundredths of a millimetre. The pixels per millimetre keep their 96 dpi values (about
// 3.78) unless the header gives a usable device size.
struct TEmfHeader {
    uint32_t Size = 0;
    uint32_t Bytes = 0;
    int32_t Bounds[4] = {};
    int32_t Frame[4] = {};
    double PixelsPerMmX = 96 / 25.4;
    double PixelsPerMmY = 96 / 25.4;
};

// The stored 32 bits are reinterpreted as an IEEE float, not converted as an integer.
float F32(TByteReader& r) {
    return std::bit_cast<float>(r.U32LE());
}

TPointD Point32(TByteReader& r) {
    const int32_t x = r.I32LE();
    const int32_t y = r.I32LE();
    return {double(x), double(y)};
}

// The 16-bit forms are signed, so negative coordinates come through sign-extended.
TPointD Point16(TByteReader& r) {
    const int16_t x = r.I16LE();
    const int16_t y = r.I16LE();
    return {double(x), double(y)};
}

TRectD Rect32(TByteReader& r) {
    const int32_t l = r.I32LE();
    const int32_t t = r.I32LE();
    const int32_t rt = r.I32LE();
    const int32_t b = r.I32LE();
    return {double(l), double(t), double(rt), double(b)};
}

// `count` points of 8 (or 4 when `small`) bytes each, checked against the
// record before anything is allocated.
std::vector<TPointD> Points(TByteReader& r, uint32_t count, bool small) {
    const size_t size = small ? 4 : 8;
    // Dividing the remaining bytes, instead of multiplying count by size, cannot overflow; for
    // example, 100 bytes left allow at most 12 full-size points.
    if (count > r.Remaining() / size) {
        throw EReadError(SReadError);
    }
    std::vector<TPointD> points(count);
    for (TPointD& p : points) {
        p = small ? Point16(r) : Point32(r);
    }
    return points;
}

// One 32-bit count per polygon, checked the same way as Points.
std::vector<uint32_t> Counts(TByteReader& r, uint32_t count) {
    if (count > r.Remaining() / 4) {
        throw EReadError(SReadError);
    }
    std::vector<uint32_t> counts(count);
    for (uint32_t& c : counts) {
        c = r.U32LE();
    }
    return counts;
}

// RGNDATA: a header, then its rectangles in device units.
TRegion RegionData(TByteReader& r, uint32_t size) {
    // The region's bytes become a reader of their own, so nothing in it can run past size, and r
    // moves past the whole region.
    TByteReader data(r.Read(size));
    data.Skip(8); // dwSize, iType
    const uint32_t count = data.U32LE();
    // The header is 32 bytes, with the rectangle count at offset 8; the rectangles follow, 16
    // bytes each.
    data.Skip(4 + 16); // nRgnSize, rcBound
    if (count > data.Remaining() / 16) {
        throw EReadError(SReadError);
    }
    TRegion region;
    region.Rects.resize(count);
    for (TRectD& rect : region.Rects) {
        rect = Rect32(data);
    }
    return region;
}

// Reads the header fields in file order and throws on a short header, a wrong signature, or a
// declared header longer than the data.
TEmfHeader ReadHeader(ByteSpan data) {
    TByteReader r(data);
    TEmfHeader h;
    r.Skip(4);
    h.Size = r.U32LE();
    if (h.Size < kMinHeaderSize) {
        throw EInvalidGraphic(SInvalidMetafile);
    }
    for (int32_t& v : h.Bounds) {
        v = r.I32LE();
    }
    for (int32_t& v : h.Frame) {
        v = r.I32LE();
    }
    if (r.U32LE() != EMF_SIGNATURE) {
        throw EInvalidGraphic(SInvalidMetafile);
    }
    r.Skip(4); // version
    h.Bytes = r.U32LE();
    r.Skip(4 + 4 + 4 + 4 + 4); // records, handles, description, palette
    const int32_t devicePixelsX = r.I32LE();
    const int32_t devicePixelsY = r.I32LE();
    double deviceMmX = r.I32LE();
    double deviceMmY = r.I32LE();
    // Only headers of at least 108 bytes carry the device size in micrometres, which replaces the
    // whole-millimetre size when both values are positive.
    if (h.Size >= 108) {
        r.Skip(12); // pixel format, OpenGL
        const int32_t micronsX = r.I32LE();
        const int32_t micronsY = r.I32LE();
        if (micronsX > 0 && micronsY > 0) {
            deviceMmX = micronsX / 1000.0;
            deviceMmY = micronsY / 1000.0;
        }
    }
    // When any device value is zero or negative, the 96 dpi defaults stay.
    if (devicePixelsX > 0 && devicePixelsY > 0 && deviceMmX > 0 && deviceMmY > 0) {
        h.PixelsPerMmX = devicePixelsX / deviceMmX;
        h.PixelsPerMmY = devicePixelsY / deviceMmY;
    }
    // Checked after the fields are read: a header that claims more bytes than the file holds is
    // refused even when its fixed fields fit.
    if (h.Size > data.size()) {
        throw EReadError(SReadError);
    }
    return h;
}

// ---------------------------------------------------------------- records
// laid out their own way; the others are in MetafileRecordTable.cpp.

void PlayAngleArc(TMetafileDC& dc, TRecordArgs& a) {
    // Layout: centre, radius, then start and sweep angles as floats.
    TByteReader& r = a.Stored();
    const TPointD centre = Point32(r);
    const uint32_t radius = r.U32LE();
    const float start = F32(r);
    const float sweep = F32(r);
    dc.AngleArc(centre, radius, start, sweep);
}

void PlayWorldTransform(TMetafileDC& dc, TRecordArgs& a) {
    TByteReader& r = a.Stored();
    // Six floats, the 2x2 matrix followed by the translation; the modify record then adds its
    // mode.
    std::array<double, 6> xform{};
    for (double& v : xform) {
        v = F32(r);
    }
    if (a.Type() == EMR_SETWORLDTRANSFORM) {
        dc.SetWorldTransform(xform);
    } else {
        dc.ModifyWorldTransform(xform, r.U32LE());
    }
}

// Fill, frame, invert and paint a region given in the record.
void PlayRegion(TMetafileDC& dc, TRecordArgs& a) {
    // All four records start with bounds and the region's size. Fill adds a brush index; frame
    // adds a brush index and a stroke width and height.
    const uint32_t type = a.Type();
    TByteReader& r = a.Stored();
    r.Skip(16); // bounds
    const uint32_t size = r.U32LE();
    uint32_t brushIndex = 0;
    TPointD stroke;
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
        brushIndex = r.U32LE();
    }
    if (type == EMR_FRAMERGN) {
        stroke = Point32(r);
    }
    const TRegion region = RegionData(r, size);
    if (type == EMR_PAINTRGN) {
        dc.PaintRegion(region);
    } else if (type == EMR_INVERTRGN) {
        dc.InvertRegion(region);
    } else {
        // When the index holds no object, or holds one that is not a brush, the region is neither
        // filled nor framed.
        const TGdiObject* object = dc.Object(brushIndex);
        const TLogBrush* brush = object ? std::get_if<TLogBrush>(object) : nullptr;
        if (brush != nullptr && type == EMR_FILLRGN) {
            dc.FillRegion(region, *brush);
        } else if (brush != nullptr) {
            dc.FrameRegion(region, *brush, stroke);
        }
    }
}

void SelectClipRegion(TMetafileDC& dc, TRecordArgs& a) {
    TByteReader& r = a.Stored();
    // A size of 0 means the record carries no region, and SelectClipRegion gets null with the
    // mode.
    const uint32_t size = r.U32LE();
    const int32_t mode = r.I32LE();
    if (size == 0) {
        dc.SelectClipRegion(nullptr, mode);
    } else {
        const TRegion region = RegionData(r, size);
        dc.SelectClipRegion(&region, mode);
    }
}

void PlayPoly(TMetafileDC& dc, TRecordArgs& a) {
    const uint32_t type = a.Type();
    TByteReader& r = a.Stored();
    // Every 16-bit poly record has a type number from EMR_POLYBEZIER16 up, and every 32-bit one is
    // below it.
    const bool small = type >= EMR_POLYBEZIER16;
    r.Skip(16); // bounds
    if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYGON || type == EMR_POLYPOLYLINE16 ||
        type == EMR_POLYPOLYGON16) {
        // The polygon count and the total point count come first, then one count per polygon, then
        // all points.
        const uint32_t polygons = r.U32LE();
        const uint32_t total = r.U32LE();
        const std::vector<uint32_t> counts = Counts(r, polygons);
        const std::vector<TPointD> points = Points(r, total, small);
        if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16) {
            dc.PolyPolyline(points, counts);
        } else {
            dc.PolyPolygon(points, counts);
        }
        return;
    }
    const uint32_t count = r.U32LE();
    const std::vector<TPointD> points = Points(r, count, small);
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
        dc.PolyBezier(points);
        break;
    case EMR_POLYGON:
    case EMR_POLYGON16:
        dc.Polygon(points);
        break;
    case EMR_POLYLINE:
    case EMR_POLYLINE16:
        dc.Polyline(points);
        break;
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16:
        dc.PolyBezierTo(points);
        break;
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
        dc.PolylineTo(points);
        break;
    default: { // EMR_POLYDRAW, EMR_POLYDRAW16
        // PolyDraw follows its points with one type byte per point.
        const ByteSpan types = r.Read(count);
        dc.PolyDraw(points, types);
        break;
    }
    }
}

void CreateObject(TMetafileDC& dc, TRecordArgs& a) {
    const uint32_t type = a.Type();
    TByteReader& r = a.Stored();
    // The whole record is kept because DIB offsets are counted from its start.
    const ByteSpan record = r.Data();
    const uint32_t index = r.U32LE();
    switch (type) {
    case EMR_CREATEPEN: {
        TLogPen pen;
        pen.Style = r.U32LE();
        pen.Width = r.I32LE();
        r.Skip(4); // the y of the width is not used
        pen.Color = r.U32LE();
        // Pens from this record scale with the mapping and are drawn at least one pixel wide.
        pen.Cosmetic = false; // scales with the mapping, at least one pixel
        dc.StoreObject(index, pen);
        break;
    }
    case EMR_EXTCREATEPEN: {
        r.Skip(16); // the pattern bitmap of a pattern pen is not used
        TLogPen pen;
        pen.Style = r.U32LE();
        pen.Width = r.U32LE();
        const uint32_t brushStyle = r.U32LE();
        pen.Color = r.U32LE();
        r.Skip(4); // hatch
        const uint32_t entries = r.U32LE();
        // A pen without the geometric flag is cosmetic, a fixed width in device pixels.
        pen.Cosmetic = (pen.Style & PS_GEOMETRIC) == 0;
        if (brushStyle == BS_NULL) {
            // A null brush turns the pen into a null pen, while keeping its other style bits.
            pen.Style = (pen.Style & ~PS_STYLE_MASK) | PS_NULL;
        }
        if (entries > r.Remaining() / 4) {
            throw EReadError(SReadError);
        }
        for (uint32_t i = 0; i < entries; ++i) {
            pen.UserDashes.push_back(r.U32LE());
        }
        dc.StoreObject(index, pen);
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        TLogBrush brush;
        brush.Style = r.U32LE();
        brush.Color = r.U32LE();
        brush.Hatch = r.U32LE();
        dc.StoreObject(index, brush);
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        r.Skip(4); // usage
        TDibLocation at;
        at.HeaderOffset = r.U32LE();
        at.HeaderSize = r.U32LE();
        at.BitsOffset = r.U32LE();
        at.BitsSize = r.U32LE();
        TLogBrush brush;
        brush.Style = BS_DIBPATTERNPT;
        brush.Pattern = DecodeDib(record, at);
        // A pattern that cannot be decoded leaves the slot as it was.
        if (brush.Pattern) {
            dc.StoreObject(index, brush);
        }
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        TLogFont font;
        font.Height = r.I32LE();
        r.Skip(4); // width
        font.Escapement = r.I32LE();
        r.Skip(4); // orientation
        font.Weight = r.I32LE();
        font.Italic = r.U8() != 0;
        font.Underline = r.U8() != 0;
        font.StrikeOut = r.U8() != 0;
        r.Skip(5); // character set, precision, quality, pitch
        // The face name is 32 UTF-16 units in 64 bytes.
        font.Face = FaceName(DecodeUtf16(r.Read(64)));
        dc.StoreObject(index, font);
        break;
    }
    default: // EMR_CREATEPALETTE: kept so that the slot is taken
        dc.StoreObject(index, TLogPalette{});
        break;
    }
}

// Two record layouts: the DIB records (StretchDIBits, SetDIBitsToDevice) give the source rectangle
// first, the blit records give the destination first and the source transform after it.
void PlayBitmap(TMetafileDC& dc, TRecordArgs& a) {
    const uint32_t type = a.Type();
    TByteReader& r = a.Stored();
    const ByteSpan record = r.Data();
    r.Skip(16); // bounds
    TBlit blit;
    TDibLocation source;
    TDibLocation mask;
    int32_t destWidth = 0;
    int32_t destHeight = 0;
    const int32_t xDest = r.I32LE();
    const int32_t yDest = r.I32LE();
    if (type == EMR_STRETCHDIBITS || type == EMR_SETDIBITSTODEVICE) {
        blit.SrcX = r.I32LE();
        blit.SrcY = r.I32LE();
        blit.SrcWidth = r.I32LE();
        blit.SrcHeight = r.I32LE();
        source.HeaderOffset = r.U32LE();
        source.HeaderSize = r.U32LE();
        source.BitsOffset = r.U32LE();
        source.BitsSize = r.U32LE();
        r.Skip(4); // usage: palette-index colour tables are read as colours
        // DIB rows are stored bottom-up.
        blit.SourceFromBottom = true;
        if (type == EMR_STRETCHDIBITS) {
            blit.Rop = r.U32LE();
            destWidth = r.I32LE();
            destHeight = r.I32LE();
        } else {
            // SetDIBitsToDevice does not stretch, so the destination has the source's size.
            destWidth = blit.SrcWidth;
            destHeight = blit.SrcHeight;
        }
    } else {
        destWidth = r.I32LE();
        destHeight = r.I32LE();
        const uint32_t rop = r.U32LE();
        blit.SrcX = r.I32LE();
        blit.SrcY = r.I32LE();
        r.Skip(24 + 4 + 4); // source transform, background colour, usage
        source.HeaderOffset = r.U32LE();
        source.HeaderSize = r.U32LE();
        source.BitsOffset = r.U32LE();
        source.BitsSize = r.U32LE();
        // BitBlt and MaskBlt copy without stretching; the other three records then read their own
        // source size.
        blit.SrcWidth = destWidth;
        blit.SrcHeight = destHeight;
        if (type == EMR_STRETCHBLT || type == EMR_ALPHABLEND || type == EMR_TRANSPARENTBLT) {
            blit.SrcWidth = r.I32LE();
            blit.SrcHeight = r.I32LE();
        }
        if (type == EMR_MASKBLT) {
            blit.MaskX = r.I32LE();
            blit.MaskY = r.I32LE();
            r.Skip(4); // usage
            mask.HeaderOffset = r.U32LE();
            mask.HeaderSize = r.U32LE();
            mask.BitsOffset = r.U32LE();
            mask.BitsSize = r.U32LE();
        }
        if (type == EMR_ALPHABLEND) {
            blit.Kind = TBlitKind::AlphaBlend;
            blit.BlendFunction = rop;
        } else if (type == EMR_TRANSPARENTBLT) {
            blit.Kind = TBlitKind::Transparent;
            blit.TransparentColor = rop;
        } else {
            blit.Rop = rop;
        }
    }
    // Example: xDest 10, yDest 20, width 30 and height 40 give the rectangle {10, 20, 40, 60}.
    blit.Dest = {double(xDest), double(yDest), double(xDest) + destWidth,
                 double(yDest) + destHeight};
    std::shared_ptr<const TDib> dib;
    // With a header size of 0 there is no source bitmap, and blit.Source stays unset.
    if (source.HeaderSize != 0) {
        dib = DecodeDib(record, source);
        if (!dib) {
            return; // a bitmap that cannot be read is not drawn
        }
        blit.Source = dib.get();
    }
    std::shared_ptr<const TDib> maskDib;
    if (mask.HeaderSize != 0) {
        maskDib = DecodeDib(record, mask);
        // A mask that cannot be decoded leaves Mask null, but the blit is still drawn.
        blit.Mask = maskDib.get();
    }
    dc.Blit(blit);
}

void PlayText(TMetafileDC& dc, TRecordArgs& a) {
    const uint32_t type = a.Type();
    TByteReader& r = a.Stored();
    const ByteSpan record = r.Data();
    // Skips 28 bytes; the reference point starts the text part of the record.
    r.Skip(16 + 4 + 4 + 4); // bounds, graphics mode, scales
    const TPointD reference = Point32(r);
    const uint32_t count = r.U32LE();
    const uint32_t offString = r.U32LE();
    const uint32_t options = r.U32LE();
    std::optional<TRectD> rect;
    if ((options & ETO_NO_RECT) == 0) {
        rect = Rect32(r);
    }
    const uint32_t offDx = r.U32LE();

    // EMR_EXTTEXTOUTW stores UTF-16 units, two bytes each; the ANSI record stores one byte per
    // character.
    const size_t unit = type == EMR_EXTTEXTOUTW ? 2 : 1;
    std::u32string text;
    std::vector<uint8_t> units;
    if (count > 0) {
        TByteReader at(record);
        // The string offset is counted from the start of the record, not from the reader's
        // position.
        at.Seek(offString);
        const ByteSpan bytes = at.Read(static_cast<size_t>(count) * unit);
        text = unit == 2 ? DecodeUtf16(bytes, &units) : DecodeAnsi(bytes);
    }
    std::vector<TPointD> advances;
    if (offDx != 0 && count > 0) {
        // With ETO_PDY each unit has an x and a y advance, 8 bytes; otherwise only x, 4 bytes.
        const bool pairs = (options & ETO_PDY) != 0;
        TByteReader at(record);
        at.Seek(offDx);
        if (count > at.Remaining() / (pairs ? 8 : 4)) {
            throw EReadError(SReadError);
        }
        std::vector<TPointD> perUnit(count);
        for (TPointD& a : perUnit) {
            a.X = at.I32LE();
            a.Y = pairs ? at.I32LE() : 0;
        }
        // A character made of two UTF-16 units advances by both.
        size_t u = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            TPointD sum;
            // Example: for "a" followed by a character needing two UTF-16 units, units is {1, 2};
            // per-unit advances {5, 7, 3} give advances {5, 10}.
            const size_t n = units.empty() ? 1 : units[i];
            // The bound on u stops at the stored advances if the decoded units ask for more.
            for (size_t k = 0; k < n && u < perUnit.size(); ++k, ++u) {
                sum.X += perUnit[u].X;
                sum.Y += perUnit[u].Y;
            }
            advances.push_back(sum);
        }
    }
    dc.TextOut(reference, text, options, rect ? &*rect : nullptr, advances);
}

// Maps each record type to the handler that reads its layout; every record type sharing one
// handler is told apart there by a.Type().
const TRecordEntry kEmfRecords[] = {
    {EMR_POLYBEZIER, PlayPoly},
    {EMR_POLYGON, PlayPoly},
    {EMR_POLYLINE, PlayPoly},
    {EMR_POLYBEZIERTO, PlayPoly},
    {EMR_POLYLINETO, PlayPoly},
    {EMR_POLYPOLYLINE, PlayPoly},
    {EMR_POLYPOLYGON, PlayPoly},
    {EMR_POLYDRAW, PlayPoly},
    {EMR_POLYBEZIER16, PlayPoly},
    {EMR_POLYGON16, PlayPoly},
    {EMR_POLYLINE16, PlayPoly},
    {EMR_POLYBEZIERTO16, PlayPoly},
    {EMR_POLYLINETO16, PlayPoly},
    {EMR_POLYPOLYLINE16, PlayPoly},
    {EMR_POLYPOLYGON16, PlayPoly},
    {EMR_POLYDRAW16, PlayPoly},
    {EMR_ANGLEARC, PlayAngleArc},
    {EMR_SETWORLDTRANSFORM, PlayWorldTransform},
    {EMR_MODIFYWORLDTRANSFORM, PlayWorldTransform},
    {EMR_CREATEPEN, CreateObject},
    {EMR_EXTCREATEPEN, CreateObject},
    {EMR_CREATEBRUSHINDIRECT, CreateObject},
    {EMR_CREATEMONOBRUSH, CreateObject},
    {EMR_CREATEDIBPATTERNBRUSHPT, CreateObject},
    {EMR_EXTCREATEFONTINDIRECTW, CreateObject},
    {EMR_CREATEPALETTE, CreateObject},
    {EMR_FILLRGN, PlayRegion},
    {EMR_FRAMERGN, PlayRegion},
    {EMR_INVERTRGN, PlayRegion},
    {EMR_PAINTRGN, PlayRegion},
    {EMR_EXTSELECTCLIPRGN, SelectClipRegion},
    {EMR_BITBLT, PlayBitmap},
    {EMR_STRETCHBLT, PlayBitmap},
    {EMR_MASKBLT, PlayBitmap},
    {EMR_SETDIBITSTODEVICE, PlayBitmap},
    {EMR_STRETCHDIBITS, PlayBitmap},
    {EMR_ALPHABLEND, PlayBitmap},
    {EMR_TRANSPARENTBLT, PlayBitmap},
    {EMR_EXTTEXTOUTA, PlayText},
    {EMR_EXTTEXTOUTW, PlayText},
};

} // namespace

// Reads the header, works out the picture's pixel size and the mapping from device units onto it,
// then plays the records into a TMetafileDC and copies the result into picture.
void PlayEmf(ByteSpan data, TBitmap& picture) {
    const TEmfHeader h = ReadHeader(data);
    if (h.Bytes > data.size()) {
        throw EReadError(SReadError);
    }
    // When the declared file size covers the header, playback is limited to those bytes; otherwise
    // the whole data is used.
    const ByteSpan records = h.Bytes >= h.Size ? data.first(h.Bytes) : data;

    // The frame is in hundredths of a millimetre; the picture shows it at
    // 96 dpi. A file without a usable frame falls back to its bounds.
    const double frameW = double(h.Frame[2]) - h.Frame[0];
    const double frameH = double(h.Frame[3]) - h.Frame[1];
    // Example: a frame 21167 hundredths of a millimetre wide is 211.67 mm, and 21167 * 96 / 2540
    // rounds to 800 pixels.
    int64_t width = std::llround(frameW * 96 / 2540);
    int64_t height = std::llround(frameH * 96 / 2540);
    // The frame's edges and size in device units, using the header's pixels per millimetre.
    double frameLeft = h.Frame[0] / 100.0 * h.PixelsPerMmX;
    double frameTop = h.Frame[1] / 100.0 * h.PixelsPerMmY;
    double frameDevW = frameW / 100 * h.PixelsPerMmX;
    double frameDevH = frameH / 100 * h.PixelsPerMmY;
    if (width <= 0 || height <= 0) {
        // The bounds are inclusive, so their size is one more than the difference.
        frameDevW = double(h.Bounds[2]) - h.Bounds[0] + 1;
        frameDevH = double(h.Bounds[3]) - h.Bounds[1] + 1;
        frameLeft = h.Bounds[0];
        frameTop = h.Bounds[1];
        width = std::llround(frameDevW / h.PixelsPerMmX * 96 / 25.4);
        height = std::llround(frameDevH / h.PixelsPerMmY * 96 / 25.4);
        if (width <= 0 || height <= 0) {
            throw EInvalidGraphic(SInvalidMetafile);
        }
    }
    // Checked before TMetafileDC allocates its pixels.
    CheckMetafileSize(width, height);

    // Device units onto the picture; a scale that only rounding keeps from
    // 1 is 1, so that a picture recorded at 96 dpi lands on whole pixels.
    double scaleX = width / frameDevW;
    double scaleY = height / frameDevH;
    // Example: a frame of 800.3 device units shown as 800 pixels gives a scale of 1 instead of
    // 0.9996.
    if (std::fabs(frameDevW - width) < 0.5) {
        scaleX = 1;
    }
    if (std::fabs(frameDevH - height) < 0.5) {
        scaleY = 1;
    }
    double offsetX = -frameLeft * scaleX;
    double offsetY = -frameTop * scaleY;
    // An offset within 0.05 of a whole number is snapped to it, so that edges stay on pixel
    // boundaries.
    if (std::fabs(offsetX - std::round(offsetX)) < 0.05) {
        offsetX = std::round(offsetX);
    }
    if (std::fabs(offsetY - std::round(offsetY)) < 0.05) {
        offsetY = std::round(offsetY);
    }

    TMetafileDC dc(static_cast<int32_t>(width), static_cast<int32_t>(height));
    dc.SetDeviceResolution(h.PixelsPerMmX, h.PixelsPerMmY);
    dc.SetDevicePlacement(scaleX, scaleY, offsetX, offsetY);
    // The table is built once and then shared by every call.
    static const TRecordTable table(TMetafileFormat::Enhanced, kEmfRecords);
    table.Play(records, h.Size, dc);
    dc.CopyTo(picture);
}

} // namespace quillora
