// Windows metafiles: the headers, the picture's size and window, and the
// records whose layout is the format's own. Parameters are 16-bit words,
// stored in reverse order of the calls' arguments.
#include "files/metafile/WmfPlayer.h"

#include "files/metafile/MetafileChecks.h"
#include "files/metafile/MetafileDC.h"
#include "files/metafile/MetafileRecordTable.h"
#include "files/metafile/MetafileRecords.h"
#include "files/metafile/MetafileStrings.h"
#include "platform/Errors.h"

#include <cmath>
#include <optional>

namespace quillora {

using namespace gdi;
using namespace metafile;

namespace {

constexpr size_t kPlaceableHeaderSize = 22;
constexpr size_t kHeaderSize = 18;
constexpr int kScreenDpi = 96;
// A metafile without a placeable header says nothing about its units; its
// window extent is taken as pixels, scaled down to this when larger.
constexpr double kLargestUnplacedSide = 4096;

double Word(TByteReader& r) {
    return r.I16LE();
}

// x, y from the reversed order y, x.
TPointD ReversedPoint(TByteReader& r) {
    const double y = Word(r);
    const double x = Word(r);
    return {x, y};
}

std::vector<TPointD> Points(TByteReader& r, size_t count) {
    if (count > r.Remaining() / 4) {
        throw EReadError(SReadError);
    }
    std::vector<TPointD> points(count);
    for (TPointD& p : points) {
        p.X = Word(r);
        p.Y = Word(r);
    }
    return points;
}

// ---------------------------------------------------------------- records
// laid out their own way; the others are in MetafileRecordTable.cpp.

const TRegion* Region(const TMetafileDC& dc, uint16_t index) {
    const TGdiObject* object = dc.Object(index);
    return object ? std::get_if<TRegion>(object) : nullptr;
}

// Points here are stored x before y, in the order they are drawn.
void PlayPoly(TMetafileDC& dc, TRecordArgs& a) {
    TByteReader& r = a.Stored();
    if (a.Type() == META_POLYPOLYGON) {
        const uint16_t polygons = r.U16LE();
        if (polygons > r.Remaining() / 2) {
            throw EReadError(SReadError);
        }
        std::vector<uint32_t> counts(polygons);
        size_t total = 0;
        for (uint32_t& c : counts) {
            c = r.U16LE();
            total += c;
        }
        dc.PolyPolygon(Points(r, total), counts);
        return;
    }
    const std::vector<TPointD> points = Points(r, r.U16LE());
    if (a.Type() == META_POLYGON) {
        dc.Polygon(points);
    } else {
        dc.Polyline(points);
    }
}

// Regions are objects in Windows metafiles, named by their slot.
void PlayRegion(TMetafileDC& dc, TRecordArgs& a) {
    const uint32_t function = a.Type();
    TByteReader& r = a.Stored();
    switch (function) {
    case META_SELECTCLIPREGION:
        dc.SelectClipRegion(Region(dc, r.U16LE()), RGN_COPY);
        break;
    case META_FILLREGION: {
        const TRegion* region = Region(dc, r.U16LE());
        const TGdiObject* object = dc.Object(r.U16LE());
        const TLogBrush* brush = object ? std::get_if<TLogBrush>(object) : nullptr;
        if (region != nullptr && brush != nullptr) {
            dc.FillRegion(*region, *brush);
        }
        break;
    }
    case META_FRAMEREGION: {
        const TRegion* region = Region(dc, r.U16LE());
        const TGdiObject* object = dc.Object(r.U16LE());
        const double height = Word(r);
        const double width = Word(r);
        const TLogBrush* brush = object ? std::get_if<TLogBrush>(object) : nullptr;
        if (region != nullptr && brush != nullptr) {
            dc.FrameRegion(*region, *brush, {width, height});
        }
        break;
    }
    default: // META_PAINTREGION, META_INVERTREGION
        if (const TRegion* region = Region(dc, r.U16LE())) {
            if (function == META_PAINTREGION) {
                dc.PaintRegion(*region);
            } else {
                dc.InvertRegion(*region);
            }
        }
        break;
    }
}

void CreateObject(TMetafileDC& dc, TRecordArgs& a) {
    TByteReader& r = a.Stored();
    switch (a.Type()) {
    case META_CREATEPENINDIRECT: {
        TLogPen pen;
        pen.Style = r.U16LE();
        pen.Width = r.I16LE();
        r.Skip(2);
        pen.Color = r.U32LE();
        pen.Cosmetic = false;
        dc.AddObject(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        TLogBrush brush;
        brush.Style = r.U16LE();
        brush.Color = r.U32LE();
        brush.Hatch = r.U16LE();
        dc.AddObject(brush);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        TLogFont font;
        font.Height = r.I16LE();
        r.Skip(2); // width
        font.Escapement = r.I16LE();
        r.Skip(2); // orientation
        font.Weight = r.I16LE();
        font.Italic = r.U8() != 0;
        font.Underline = r.U8() != 0;
        font.StrikeOut = r.U8() != 0;
        r.Skip(5); // character set, precision, quality, pitch
        const ByteSpan face = r.Read(std::min<size_t>(32, r.Remaining()));
        font.Face = FaceName(DecodeAnsi(face));
        dc.AddObject(font);
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        r.Skip(4); // style, colour usage
        TLogBrush brush;
        brush.Style = BS_DIBPATTERNPT;
        brush.Pattern = DecodePackedDib(r.Read(r.Remaining()));
        if (brush.Pattern) {
            dc.AddObject(brush);
        } else {
            dc.AddObject(TLogPalette{}); // the slot is taken; selecting it does nothing
        }
        break;
    }
    case META_CREATEREGION: {
        // A region object: its scans list the rectangles of each band.
        r.Skip(2 + 2 + 4 + 2); // next in chain, object type, object count, size
        const uint16_t scans = r.U16LE();
        r.Skip(2 + 8); // largest scan, bounds
        TRegion region;
        region.Logical = true;
        for (uint16_t s = 0; s < scans; ++s) {
            const uint16_t count = r.U16LE();
            const double top = r.I16LE();
            const double bottom = r.I16LE();
            for (uint16_t i = 0; i + 1 < count; i += 2) {
                const double left = r.I16LE();
                const double right = r.I16LE();
                region.Rects.push_back({left, top, right, bottom});
            }
            r.Skip(2); // the count again
        }
        dc.AddObject(region);
        break;
    }
    default: // palettes and old bitmap pattern brushes take a slot only
        dc.AddObject(TLogPalette{});
        break;
    }
}

void PlayBitmap(TMetafileDC& dc, TRecordArgs& a) {
    const uint32_t function = a.Type();
    TByteReader& r = a.Stored();
    // Without a bitmap, the record has a placeholder word where the
    // bitmap-carrying form has the source size (the size tells them apart).
    const size_t words = r.Size() / 2;
    const bool hasBitmap =
        function != META_PATBLT && words != static_cast<size_t>((function >> 8) + 3);
    TBlit blit;
    blit.Rop = r.U32LE();
    std::shared_ptr<const TDib> dib;
    double destW = 0;
    double destH = 0;
    if (function == META_PATBLT) {
        destH = Word(r);
        destW = Word(r);
    } else if (function == META_SETDIBTODEV) {
        blit.Rop = SRCCOPY;
        r.Seek(6);
        r.Skip(2 + 2 + 2); // colour usage, scan count, start scan
        blit.SrcY = r.I16LE();
        blit.SrcX = r.I16LE();
        blit.SrcHeight = r.I16LE();
        blit.SrcWidth = r.I16LE();
        destW = blit.SrcWidth;
        destH = blit.SrcHeight;
        blit.SourceFromBottom = true;
    } else {
        if (function == META_STRETCHDIB) {
            r.Skip(2); // colour usage
            blit.SourceFromBottom = true;
        }
        const bool stretched = function != META_BITBLT && function != META_DIBBITBLT;
        if (stretched) {
            blit.SrcHeight = r.I16LE();
            blit.SrcWidth = r.I16LE();
        }
        blit.SrcY = r.I16LE();
        blit.SrcX = r.I16LE();
        if (!hasBitmap) {
            r.Skip(2);
        }
        destH = Word(r);
        destW = Word(r);
        if (!stretched) {
            blit.SrcWidth = static_cast<int32_t>(destW);
            blit.SrcHeight = static_cast<int32_t>(destH);
        }
    }
    const TPointD dest = ReversedPoint(r);
    blit.Dest = {dest.X, dest.Y, dest.X + destW, dest.Y + destH};
    if (hasBitmap) {
        if (function == META_BITBLT || function == META_STRETCHBLT) {
            return; // device-dependent bitmaps of old files are not drawn
        }
        dib = DecodePackedDib(r.Read(r.Remaining()));
        if (!dib) {
            return;
        }
        blit.Source = dib.get();
    }
    dc.Blit(blit);
}

void PlayText(TMetafileDC& dc, TRecordArgs& a) {
    TByteReader& r = a.Stored();
    if (a.Type() == META_TEXTOUT) {
        const uint16_t length = r.U16LE();
        const std::u32string text = DecodeAnsi(r.Read(length));
        r.Skip(length % 2);
        const TPointD at = ReversedPoint(r);
        dc.TextOut(at, text, 0, nullptr, {});
        return;
    }
    const TPointD at = ReversedPoint(r);
    const uint16_t length = r.U16LE();
    const uint16_t options = r.U16LE();
    std::optional<TRectD> rect;
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
        const double left = Word(r);
        const double top = Word(r);
        const double right = Word(r);
        const double bottom = Word(r);
        rect = TRectD{left, top, right, bottom};
    }
    const std::u32string text = DecodeAnsi(r.Read(length));
    r.Skip(std::min<size_t>(length % 2, r.Remaining()));
    std::vector<TPointD> advances;
    if (r.Remaining() >= size_t{length} * 2) {
        for (uint16_t i = 0; i < length; ++i) {
            advances.push_back({Word(r), 0});
        }
    }
    dc.TextOut(at, text, options, rect ? &*rect : nullptr, advances);
}

const TRecordEntry kWmfRecords[] = {
    {META_POLYGON, PlayPoly},
    {META_POLYLINE, PlayPoly},
    {META_POLYPOLYGON, PlayPoly},
    {META_SELECTCLIPREGION, PlayRegion},
    {META_FILLREGION, PlayRegion},
    {META_FRAMEREGION, PlayRegion},
    {META_PAINTREGION, PlayRegion},
    {META_INVERTREGION, PlayRegion},
    {META_CREATEPENINDIRECT, CreateObject},
    {META_CREATEBRUSHINDIRECT, CreateObject},
    {META_CREATEFONTINDIRECT, CreateObject},
    {META_CREATEPALETTE, CreateObject},
    {META_CREATEPATTERNBRUSH, CreateObject},
    {META_DIBCREATEPATTERNBRUSH, CreateObject},
    {META_CREATEREGION, CreateObject},
    {META_PATBLT, PlayBitmap},
    {META_BITBLT, PlayBitmap},
    {META_STRETCHBLT, PlayBitmap},
    {META_DIBBITBLT, PlayBitmap},
    {META_DIBSTRETCHBLT, PlayBitmap},
    {META_STRETCHDIB, PlayBitmap},
    {META_SETDIBTODEV, PlayBitmap},
    {META_TEXTOUT, PlayText},
    {META_EXTTEXTOUT, PlayText},
};

struct TWmfLayout {
    size_t RecordsStart = 0;
    std::optional<TRectD> Bounds;
    double UnitsPerInch = 0;
};

TWmfLayout ReadHeader(ByteSpan data) {
    TByteReader r(data);
    TWmfLayout layout;
    if (r.U32LE() == WMF_PLACEABLE_KEY) {
        r.Skip(2); // handle
        const double left = r.I16LE();
        const double top = r.I16LE();
        const double right = r.I16LE();
        const double bottom = r.I16LE();
        layout.UnitsPerInch = r.U16LE();
        r.Skip(4 + 2); // reserved, checksum
        layout.Bounds = TRectD{left, top, right, bottom};
        layout.RecordsStart = kPlaceableHeaderSize;
    } else {
        r.Seek(0);
    }
    const uint16_t type = r.U16LE();
    const uint16_t headerWords = r.U16LE();
    // The file's size in words is not used: common vector editors count the
    // placeable header in it too, so it may run past the records; playing
    // stops at the end record or the end of the data instead.
    r.Skip(2 + 4 + 2 + 4 + 2); // version, size, objects, largest record, members
    if ((type != 1 && type != 2) || headerWords < kHeaderSize / 2) {
        throw EInvalidGraphic(SInvalidMetafile);
    }
    layout.RecordsStart += size_t{headerWords} * 2;
    if (layout.RecordsStart > data.size()) {
        throw EReadError(SReadError);
    }
    return layout;
}

} // namespace

void PlayWmf(ByteSpan data, TBitmap& picture) {
    const TWmfLayout layout = ReadHeader(data);
    TRectD window;
    int64_t width = 0;
    int64_t height = 0;
    if (layout.Bounds) {
        window = *layout.Bounds;
        const double inch = layout.UnitsPerInch > 0 ? layout.UnitsPerInch : 1440;
        width = std::llround(std::fabs(window.Right - window.Left) * kScreenDpi / inch);
        height = std::llround(std::fabs(window.Bottom - window.Top) * kScreenDpi / inch);
    } else {
        // The first window origin and extent the records set.
        TRecordWalker records(TMetafileFormat::Windows, data, layout.RecordsStart);
        std::optional<TPointD> extent;
        std::optional<TPointD> origin;
        while (const std::optional<TRecord> record = records.Next()) {
            if (record->Bytes.size() < 10) {
                continue;
            }
            TRecordArgs args(TMetafileFormat::Windows, *record);
            if (record->Type == META_SETWINDOWORG && !origin) {
                origin = args.Point();
            } else if (record->Type == META_SETWINDOWEXT && !extent) {
                extent = args.Point();
            }
        }
        if (!extent || extent->X == 0 || extent->Y == 0) {
            throw EInvalidGraphic(SInvalidMetafile);
        }
        const TPointD at = origin.value_or(TPointD{});
        window = {at.X, at.Y, at.X + extent->X, at.Y + extent->Y};
        const double side = std::max(std::fabs(extent->X), std::fabs(extent->Y));
        const double scale = side > kLargestUnplacedSide ? kLargestUnplacedSide / side : 1;
        width = std::llround(std::fabs(extent->X) * scale);
        height = std::llround(std::fabs(extent->Y) * scale);
    }
    CheckMetafileSize(width, height);

    TMetafileDC dc(static_cast<int32_t>(width), static_cast<int32_t>(height));
    dc.SetWindowFillsPicture(window);
    static const TRecordTable table(TMetafileFormat::Windows, kWmfRecords);
    table.Play(data, layout.RecordsStart, dc);
    dc.CopyTo(picture);
}

} // namespace quillora
