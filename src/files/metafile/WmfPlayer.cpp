// Windows-metafile records, read and handed to the device context. Their
// parameters are 16-bit words stored in reverse order of the calls'
// arguments. A record too short for its fields is skipped.
#include "files/metafile/WmfPlayer.h"

#include "files/metafile/MetafileDC.h"
#include "files/metafile/MetafileReader.h"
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

// Left, top, right, bottom from the reversed order bottom, right, top, left.
TRectD ReversedRect(TByteReader& r) {
    const double bottom = Word(r);
    const double right = Word(r);
    const double top = Word(r);
    const double left = Word(r);
    return {left, top, right, bottom};
}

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

// The records after the header, each at least three words.
struct TRecord {
    uint16_t Function;
    ByteSpan Bytes; // the whole record
};

class TRecords {
  public:
    TRecords(ByteSpan data, size_t start) : FData(data), FPos(start) {}

    std::optional<TRecord> Next() {
        if (FData.size() - FPos < 6) {
            return std::nullopt;
        }
        TByteReader head(FData.subspan(FPos, 6));
        const uint64_t size = uint64_t{head.U32LE()} * 2;
        const uint16_t function = head.U16LE();
        if (size < 6 || size > FData.size() - FPos || function == META_EOF) {
            return std::nullopt;
        }
        TRecord record{function, FData.subspan(FPos, static_cast<size_t>(size))};
        FPos += static_cast<size_t>(size);
        return record;
    }

  private:
    ByteSpan FData;
    size_t FPos;
};

class TWmfPlayer {
  public:
    explicit TWmfPlayer(TMetafileDC& dc) : FDC(dc) {}

    void Play(ByteSpan data, size_t start) {
        TRecords records(data, start);
        while (!FDC.Exhausted()) {
            const std::optional<TRecord> record = records.Next();
            if (!record) {
                break;
            }
            TByteReader r(record->Bytes);
            r.Skip(6);
            try {
                PlayRecord(record->Function, r);
            } catch (const EReadError&) {
                // too short for its fields: skipped
            }
        }
    }

  private:
    void PlayRecord(uint16_t function, TByteReader& r);
    void PlayBitmap(uint16_t function, TByteReader& r);
    void PlayText(uint16_t function, TByteReader& r);
    void CreateObject(uint16_t function, TByteReader& r);
    const TRegion* Region(uint16_t index) const {
        const TGdiObject* object = FDC.Object(index);
        return object ? std::get_if<TRegion>(object) : nullptr;
    }

    TMetafileDC& FDC;
};

void TWmfPlayer::PlayRecord(uint16_t function, TByteReader& r) {
    switch (function) {
    case META_SETBKCOLOR:
        FDC.SetBkColor(r.U32LE());
        break;
    case META_SETBKMODE:
        FDC.SetBkMode(r.U16LE());
        break;
    case META_SETMAPMODE:
        FDC.SetMapMode(r.U16LE());
        break;
    case META_SETROP2:
        FDC.SetRop2(r.U16LE());
        break;
    case META_SETPOLYFILLMODE:
        FDC.SetPolyFillMode(r.U16LE());
        break;
    case META_SETTEXTCOLOR:
        FDC.SetTextColor(r.U32LE());
        break;
    case META_SETTEXTALIGN:
        FDC.SetTextAlign(r.U16LE());
        break;
    case META_SETWINDOWORG:
        FDC.SetWindowOrg(ReversedPoint(r));
        break;
    case META_SETWINDOWEXT:
        FDC.SetWindowExt(ReversedPoint(r));
        break;
    case META_SETVIEWPORTORG:
        FDC.SetViewportOrg(ReversedPoint(r));
        break;
    case META_SETVIEWPORTEXT:
        FDC.SetViewportExt(ReversedPoint(r));
        break;
    case META_OFFSETWINDOWORG:
        FDC.OffsetWindowOrg(ReversedPoint(r));
        break;
    case META_OFFSETVIEWPORTORG:
        FDC.OffsetViewportOrg(ReversedPoint(r));
        break;
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT: {
        const double yDenom = Word(r);
        const double yNum = Word(r);
        const double xDenom = Word(r);
        const double xNum = Word(r);
        if (function == META_SCALEWINDOWEXT) {
            FDC.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
        } else {
            FDC.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
        }
        break;
    }
    case META_LINETO:
        FDC.LineTo(ReversedPoint(r));
        break;
    case META_MOVETO:
        FDC.MoveTo(ReversedPoint(r));
        break;
    case META_EXCLUDECLIPRECT:
        FDC.ExcludeClipRect(ReversedRect(r));
        break;
    case META_INTERSECTCLIPRECT:
        FDC.IntersectClipRect(ReversedRect(r));
        break;
    case META_OFFSETCLIPRGN:
        FDC.OffsetClipRegion(ReversedPoint(r));
        break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        const TPointD end = ReversedPoint(r);
        const TPointD start = ReversedPoint(r);
        const TRectD box = ReversedRect(r);
        const auto kind = function == META_ARC   ? TMetafileDC::TArcKind::Arc
                          : function == META_PIE ? TMetafileDC::TArcKind::Pie
                                                 : TMetafileDC::TArcKind::Chord;
        FDC.Arc(kind, box, start, end);
        break;
    }
    case META_ELLIPSE:
        FDC.Ellipse(ReversedRect(r));
        break;
    case META_RECTANGLE:
        FDC.Rectangle(ReversedRect(r));
        break;
    case META_ROUNDRECT: {
        const double height = Word(r);
        const double width = Word(r);
        FDC.RoundRect(ReversedRect(r), {width, height});
        break;
    }
    case META_SAVEDC:
        FDC.SaveDC();
        break;
    case META_RESTOREDC:
        FDC.RestoreDC(r.I16LE());
        break;
    case META_SETPIXEL: {
        const uint32_t color = r.U32LE();
        FDC.SetPixel(ReversedPoint(r), color);
        break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        const std::vector<TPointD> points = Points(r, r.U16LE());
        if (function == META_POLYGON) {
            FDC.Polygon(points);
        } else {
            FDC.Polyline(points);
        }
        break;
    }
    case META_POLYPOLYGON: {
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
        FDC.PolyPolygon(Points(r, total), counts);
        break;
    }
    case META_SELECTOBJECT:
        FDC.SelectObject(r.U16LE());
        break;
    case META_DELETEOBJECT:
        FDC.DeleteObject(r.U16LE());
        break;
    case META_SELECTCLIPREGION:
        FDC.SelectClipRegion(Region(r.U16LE()), RGN_COPY);
        break;
    case META_FILLREGION: {
        const TRegion* region = Region(r.U16LE());
        const TGdiObject* object = FDC.Object(r.U16LE());
        const TLogBrush* brush = object ? std::get_if<TLogBrush>(object) : nullptr;
        if (region != nullptr && brush != nullptr) {
            FDC.FillRegion(*region, *brush);
        }
        break;
    }
    case META_FRAMEREGION: {
        const TRegion* region = Region(r.U16LE());
        const TGdiObject* object = FDC.Object(r.U16LE());
        const double height = Word(r);
        const double width = Word(r);
        const TLogBrush* brush = object ? std::get_if<TLogBrush>(object) : nullptr;
        if (region != nullptr && brush != nullptr) {
            FDC.FrameRegion(*region, *brush, {width, height});
        }
        break;
    }
    case META_PAINTREGION:
    case META_INVERTREGION:
        if (const TRegion* region = Region(r.U16LE())) {
            if (function == META_PAINTREGION) {
                FDC.PaintRegion(*region);
            } else {
                FDC.InvertRegion(*region);
            }
        }
        break;
    case META_CREATEPENINDIRECT:
    case META_CREATEBRUSHINDIRECT:
    case META_CREATEFONTINDIRECT:
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEREGION:
        CreateObject(function, r);
        break;
    case META_PATBLT:
    case META_BITBLT:
    case META_STRETCHBLT:
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    case META_SETDIBTODEV:
        PlayBitmap(function, r);
        break;
    case META_TEXTOUT:
    case META_EXTTEXTOUT:
        PlayText(function, r);
        break;
    default:
        break; // not drawn, or not known
    }
}

void TWmfPlayer::CreateObject(uint16_t function, TByteReader& r) {
    switch (function) {
    case META_CREATEPENINDIRECT: {
        TLogPen pen;
        pen.Style = r.U16LE();
        pen.Width = r.I16LE();
        r.Skip(2);
        pen.Color = r.U32LE();
        pen.Cosmetic = false;
        FDC.AddObject(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        TLogBrush brush;
        brush.Style = r.U16LE();
        brush.Color = r.U32LE();
        brush.Hatch = r.U16LE();
        FDC.AddObject(brush);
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
        FDC.AddObject(font);
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        r.Skip(4); // style, colour usage
        TLogBrush brush;
        brush.Style = BS_DIBPATTERNPT;
        brush.Pattern = DecodePackedDib(r.Read(r.Remaining()));
        if (brush.Pattern) {
            FDC.AddObject(brush);
        } else {
            FDC.AddObject(TLogPalette{}); // the slot is taken; selecting it does nothing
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
        FDC.AddObject(region);
        break;
    }
    default: // palettes and old bitmap pattern brushes take a slot only
        FDC.AddObject(TLogPalette{});
        break;
    }
}

void TWmfPlayer::PlayBitmap(uint16_t function, TByteReader& r) {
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
    FDC.Blit(blit);
}

void TWmfPlayer::PlayText(uint16_t function, TByteReader& r) {
    if (function == META_TEXTOUT) {
        const uint16_t length = r.U16LE();
        const std::u32string text = DecodeAnsi(r.Read(length));
        r.Skip(length % 2);
        const TPointD at = ReversedPoint(r);
        FDC.TextOut(at, text, 0, nullptr, {});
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
    FDC.TextOut(at, text, options, rect ? &*rect : nullptr, advances);
}

struct TWmfLayout {
    size_t RecordsStart = 0;
    std::optional<TRectD> Bounds;
    double UnitsPerInch = 0;
    uint64_t DeclaredBytes = 0;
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
    r.Skip(2); // version
    const uint32_t sizeWords = r.U32LE();
    r.Skip(2 + 4 + 2); // objects, largest record, members
    if ((type != 1 && type != 2) || headerWords < kHeaderSize / 2) {
        throw EInvalidGraphic(SInvalidMetafile);
    }
    layout.DeclaredBytes = uint64_t{sizeWords} * 2;
    layout.RecordsStart += size_t{headerWords} * 2;
    if (layout.RecordsStart > data.size()) {
        throw EReadError(SReadError);
    }
    return layout;
}

} // namespace

void PlayWmf(ByteSpan data, TBitmap& picture) {
    const TWmfLayout layout = ReadHeader(data);
    // The header's size counts from the standard header, after the
    // placeable one.
    const size_t headerStart = layout.Bounds ? kPlaceableHeaderSize : 0;
    if (layout.DeclaredBytes > data.size() - headerStart) {
        throw EReadError(SReadError);
    }
    const ByteSpan body = layout.DeclaredBytes >= kHeaderSize
                              ? data.first(headerStart + static_cast<size_t>(layout.DeclaredBytes))
                              : data;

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
        TRecords records(body, layout.RecordsStart);
        std::optional<TPointD> extent;
        std::optional<TPointD> origin;
        while (const std::optional<TRecord> record = records.Next()) {
            if (record->Bytes.size() < 10) {
                continue;
            }
            TByteReader r(record->Bytes);
            r.Skip(6);
            if (record->Function == META_SETWINDOWORG && !origin) {
                origin = ReversedPoint(r);
            } else if (record->Function == META_SETWINDOWEXT && !extent) {
                extent = ReversedPoint(r);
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
    TWmfPlayer(dc).Play(body, layout.RecordsStart);
    dc.CopyTo(picture);
}

} // namespace quillora
