/*
 * Turns a metafile's bytes into calls on the device context, for both formats. TRecordWalker cuts
 * the data into records by their size fields. TRecordArgs reads each record's parameters in the
 * order of the call's arguments. TRecordTable maps record types to handlers, combining the shared
 * table below with the player's own entries. Play runs these steps in turn: walk to a record, look
 * up its handler, build its arguments and call it. It keeps going until the end record, damaged
 * data or the context's work allowance stops it.
 */
#include "files/metafile/MetafileRecordTable.h"

#include "files/metafile/MetafileRecords.h"
#include "platform/DamageReport.h"
#include "platform/Errors.h"

#include <stdexcept>
#include <string>

namespace quillora::metafile {

using namespace gdi;

namespace {

// Record header: type and size in bytes (EMF); size in words and function
// (WMF).
constexpr size_t kEmfRecordHeader = 8;
// The WMF header is a 32-bit size in words followed by the 16-bit function.
constexpr size_t kWmfRecordHeader = 6;

// A call recorded by both formats, or by one of them (the other is kNone).
struct TSharedRecord {
    // The EMF record type, or kNone when enhanced metafiles have no such record.
    uint32_t Emf;
    // The WMF function, or kNone when Windows metafiles have no such record.
    uint32_t Wmf;
    TRecordHandler Play;
};
// Zero is also META_EOF, which never needs a handler because the walker stops on it before any
// lookup.
constexpr uint32_t kNone = 0;

// The box, start and end are read in separate statements so they come out in argument order. In a
// WMF META_ARC, for example, these fill all eight fixed words.
template <TMetafileDC::TArcKind Kind> void PlayArc(TMetafileDC& dc, TRecordArgs& a) {
    const TRectD box = a.Rect();
    const TPointD start = a.Point();
    const TPointD end = a.Point();
    dc.Arc(Kind, box, start, end);
}

// The four factors are read one statement at a time in argument order; for Windows metafiles
// TRecordArgs already undoes the reversed storage.
void ScaleExt(TMetafileDC& dc, TRecordArgs& a, bool viewport) {
    const double xNum = a.Int();
    const double xDenom = a.Int();
    const double yNum = a.Int();
    const double yDenom = a.Int();
    if (viewport) {
        dc.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
    } else {
        dc.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
    }
}

// Each row: the EMF record, the WMF record, and the handler, which takes the
// device context and the record's arguments. Where a call has two arguments
// they are read into locals first: the order in which a call's own arguments
// are evaluated is not fixed.
const TSharedRecord kSharedRecords[] = {
    // Mapping.
    {EMR_SETMAPMODE, META_SETMAPMODE, [](auto& dc, auto& a) { dc.SetMapMode(a.Int()); }},
    {EMR_SETWINDOWORGEX, META_SETWINDOWORG, [](auto& dc, auto& a) { dc.SetWindowOrg(a.Point()); }},
    {EMR_SETWINDOWEXTEX, META_SETWINDOWEXT, [](auto& dc, auto& a) { dc.SetWindowExt(a.Point()); }},
    {EMR_SETVIEWPORTORGEX, META_SETVIEWPORTORG,
     [](auto& dc, auto& a) { dc.SetViewportOrg(a.Point()); }},
    {EMR_SETVIEWPORTEXTEX, META_SETVIEWPORTEXT,
     [](auto& dc, auto& a) { dc.SetViewportExt(a.Point()); }},
    {kNone, META_OFFSETWINDOWORG, [](auto& dc, auto& a) { dc.OffsetWindowOrg(a.Point()); }},
    {kNone, META_OFFSETVIEWPORTORG, [](auto& dc, auto& a) { dc.OffsetViewportOrg(a.Point()); }},
    {EMR_SCALEWINDOWEXTEX, META_SCALEWINDOWEXT, [](auto& dc, auto& a) { ScaleExt(dc, a, false); }},
    {EMR_SCALEVIEWPORTEXTEX, META_SCALEVIEWPORTEXT,
     [](auto& dc, auto& a) { ScaleExt(dc, a, true); }},

    // Attributes and saved states.
    {EMR_SETBKMODE, META_SETBKMODE, [](auto& dc, auto& a) { dc.SetBkMode(a.Int()); }},
    {EMR_SETBKCOLOR, META_SETBKCOLOR, [](auto& dc, auto& a) { dc.SetBkColor(a.Color()); }},
    {EMR_SETTEXTCOLOR, META_SETTEXTCOLOR, [](auto& dc, auto& a) { dc.SetTextColor(a.Color()); }},
    {EMR_SETTEXTALIGN, META_SETTEXTALIGN, [](auto& dc, auto& a) { dc.SetTextAlign(a.UInt()); }},
    {EMR_SETPOLYFILLMODE, META_SETPOLYFILLMODE,
     [](auto& dc, auto& a) { dc.SetPolyFillMode(a.Int()); }},
    {EMR_SETROP2, META_SETROP2, [](auto& dc, auto& a) { dc.SetRop2(a.Int()); }},
    {EMR_SETARCDIRECTION, kNone, [](auto& dc, auto& a) { dc.SetArcDirection(a.Int()); }},
    {EMR_SETMITERLIMIT, kNone, [](auto& dc, auto& a) { dc.SetMiterLimit(a.UInt()); }},
    {EMR_SAVEDC, META_SAVEDC, [](auto& dc, auto&) { dc.SaveDC(); }},
    {EMR_RESTOREDC, META_RESTOREDC, [](auto& dc, auto& a) { dc.RestoreDC(a.Int()); }},

    // Objects. Only enhanced metafiles have stock objects (a WMF word never
    // carries the flag).
    {EMR_SELECTOBJECT, META_SELECTOBJECT,
     [](auto& dc, auto& a) {
         // A WMF index is read as a 16-bit word, so it can never carry the 32-bit stock flag.
         const uint32_t index = a.UInt();
         if ((index & STOCK_OBJECT) != 0) {
             // For example, index 0x80000004 selects stock object 4 once the flag bit is cleared.
             dc.SelectStockObject(index & ~STOCK_OBJECT);
         } else {
             dc.SelectObject(index);
         }
     }},
    {EMR_DELETEOBJECT, META_DELETEOBJECT, [](auto& dc, auto& a) { dc.DeleteObject(a.UInt()); }},

    // Clipping.
    {EMR_INTERSECTCLIPRECT, META_INTERSECTCLIPRECT,
     [](auto& dc, auto& a) { dc.IntersectClipRect(a.Rect()); }},
    {EMR_EXCLUDECLIPRECT, META_EXCLUDECLIPRECT,
     [](auto& dc, auto& a) { dc.ExcludeClipRect(a.Rect()); }},
    {EMR_OFFSETCLIPRGN, META_OFFSETCLIPRGN,
     [](auto& dc, auto& a) { dc.OffsetClipRegion(a.Point()); }},
    {EMR_SELECTCLIPPATH, kNone, [](auto& dc, auto& a) { dc.SelectClipPath(a.Int()); }},

    // Lines, shapes and pixels.
    {EMR_MOVETOEX, META_MOVETO, [](auto& dc, auto& a) { dc.MoveTo(a.Point()); }},
    {EMR_LINETO, META_LINETO, [](auto& dc, auto& a) { dc.LineTo(a.Point()); }},
    {EMR_RECTANGLE, META_RECTANGLE, [](auto& dc, auto& a) { dc.Rectangle(a.Rect()); }},
    {EMR_ELLIPSE, META_ELLIPSE, [](auto& dc, auto& a) { dc.Ellipse(a.Rect()); }},
    {EMR_ROUNDRECT, META_ROUNDRECT,
     [](auto& dc, auto& a) {
         const TRectD box = a.Rect();
         dc.RoundRect(box, a.Point());
     }},
    {EMR_ARC, META_ARC, PlayArc<TMetafileDC::TArcKind::Arc>},
    {EMR_ARCTO, kNone, PlayArc<TMetafileDC::TArcKind::ArcTo>},
    {EMR_CHORD, META_CHORD, PlayArc<TMetafileDC::TArcKind::Chord>},
    {EMR_PIE, META_PIE, PlayArc<TMetafileDC::TArcKind::Pie>},
    {EMR_SETPIXELV, META_SETPIXEL,
     [](auto& dc, auto& a) {
         const TPointD p = a.Point();
         dc.SetPixel(p, a.Color());
     }},

    // Paths.
    {EMR_BEGINPATH, kNone, [](auto& dc, auto&) { dc.BeginPath(); }},
    {EMR_ENDPATH, kNone, [](auto& dc, auto&) { dc.EndPath(); }},
    {EMR_ABORTPATH, kNone, [](auto& dc, auto&) { dc.AbortPath(); }},
    {EMR_CLOSEFIGURE, kNone, [](auto& dc, auto&) { dc.CloseFigure(); }},
    {EMR_FILLPATH, kNone, [](auto& dc, auto&) { dc.FillPath(); }},
    {EMR_STROKEPATH, kNone, [](auto& dc, auto&) { dc.StrokePath(); }},
    {EMR_STROKEANDFILLPATH, kNone, [](auto& dc, auto&) { dc.StrokeAndFillPath(); }},
};

} // namespace

// Returns each record in turn and advances past it. An empty result means either the end record or
// damage, and damage is reported before returning.
std::optional<TRecord> TRecordWalker::Next() {
    const bool emf = FFormat == TMetafileFormat::Enhanced;
    const size_t headerSize = emf ? kEmfRecordHeader : kWmfRecordHeader;
    // This relies on FPos never passing the end of the data: start must lie within it, and each
    // step moves only by a size already checked to fit.
    if (FData.size() - FPos < headerSize) {
        ReportDamage("the records end before the end record");
        return std::nullopt;
    }
    TByteReader head(FData.subspan(FPos, headerSize));
    uint32_t type = 0;
    uint64_t size = 0;
    if (emf) {
        type = head.U32LE();
        size = head.U32LE();
    } else {
        // WMF sizes count 16-bit words. A size of 3 is 6 bytes, a header with no parameters. The
        // 64-bit product cannot overflow.
        size = uint64_t{head.U32LE()} * 2;
        type = head.U16LE();
    }
    // The end record is recognised before its size is checked, so a bad size on it does not count
    // as damage.
    const bool end = type == (emf ? uint32_t{EMR_EOF} : uint32_t{META_EOF});
    if (end) {
        return std::nullopt;
    }
    // A size below the header length is rejected as well. Otherwise a size of 0 would never
    // advance FPos and the walk would repeat the same record.
    if (size < headerSize || size > FData.size() - FPos) {
        ReportDamage("a record's size of " + std::to_string(size) + " bytes is impossible");
        return std::nullopt;
    }
    // The record's bytes include its header.
    TRecord record{type, FData.subspan(FPos, static_cast<size_t>(size))};
    FPos += static_cast<size_t>(size);
    return record;
}

TRecordArgs::TRecordArgs(TMetafileFormat format, const TRecord& record)
    : FFormat(format), FType(record.Type), FStored(record.Bytes) {
    // This leaves FStored at the first parameter, which is where the enhanced-metafile reads in
    // Next start.
    FStored.Skip(format == TMetafileFormat::Enhanced ? kEmfRecordHeader : kWmfRecordHeader);
}

// Hands out the next argument's bytes. Enhanced metafiles read forward through FStored. Windows
// metafiles read backward from the end of the fixed part, which is set up on the first call.
ByteSpan TRecordArgs::Next(size_t size) {
    if (FFormat == TMetafileFormat::Enhanced) {
        return FStored.Read(size);
    }
    if (!FFixed) {
        const ByteSpan params = FStored.Data().subspan(kWmfRecordHeader);
        // The function's high byte counts the fixed parameter words. META_ARC (0x0817) gives 8
        // words = 16 bytes, so a Rect's left is read from bytes 14..15, its top from 12..13, and
        // so on.
        const size_t fixedSize = size_t{FType >> 8} * 2;
        if (params.size() < fixedSize) {
            // A record whose bytes are shorter than its fixed part throws here; Play catches this
            // and skips the record.
            throw EReadError(SReadError);
        }
        FFixed = params.first(fixedSize);
        FBack = fixedSize;
    }
    // Asking for more words than the fixed part holds throws in the same way.
    if (FBack < size) {
        throw EReadError(SReadError);
    }
    FBack -= size;
    return FFixed->subspan(FBack, size);
}

int32_t TRecordArgs::Int() {
    if (FFormat == TMetafileFormat::Enhanced) {
        return TByteReader(Next(4)).I32LE();
    }
    // The word is sign-extended, so 0xFFFF gives -1.
    return TByteReader(Next(2)).I16LE();
}

uint32_t TRecordArgs::UInt() {
    if (FFormat == TMetafileFormat::Enhanced) {
        return TByteReader(Next(4)).U32LE();
    }
    return TByteReader(Next(2)).U16LE();
}

TColorRef TRecordArgs::Color() {
    // Next(4) returns four contiguous bytes, so in a Windows metafile the colour's two words keep
    // their stored order and are not swapped like separate arguments.
    return TByteReader(Next(4)).U32LE();
}

TPointD TRecordArgs::Point() {
    // x and y are read in separate statements so that x is always taken first.
    const double x = Int();
    const double y = Int();
    return {x, y};
}

TRectD TRecordArgs::Rect() {
    const double left = Int();
    const double top = Int();
    const double right = Int();
    const double bottom = Int();
    return {left, top, right, bottom};
}

// The shared rows for this format are added first, then the player's own. Because Add rejects
// duplicates, a player cannot replace a shared handler.
TRecordTable::TRecordTable(TMetafileFormat format, std::span<const TRecordEntry> ownRecords)
    : FFormat(format) {
    for (const TSharedRecord& shared : kSharedRecords) {
        const uint32_t type = format == TMetafileFormat::Enhanced ? shared.Emf : shared.Wmf;
        // kNone rows do not exist in this format and are not added.
        if (type != kNone) {
            Add(type, shared.Play);
        }
    }
    for (const TRecordEntry& own : ownRecords) {
        Add(own.Type, own.Play);
    }
}

void TRecordTable::Add(uint32_t type, TRecordHandler play) {
    // A record listed twice is a mistake in the tables, found by any test
    // that plays a metafile.
    if (!FHandlers.emplace(type, play).second) {
        // A duplicate is a fault in the tables rather than in the file, so it is not reported as
        // damage.
        throw std::logic_error("Metafile record " + std::to_string(type) + " listed twice");
    }
}

// The allowance is checked before every record, so a handler that uses it up stops the walk at the
// next step.
void TRecordTable::Play(ByteSpan data, size_t start, TMetafileDC& dc) const {
    TRecordWalker records(FFormat, data, start);
    while (!dc.Exhausted()) {
        const std::optional<TRecord> record = records.Next();
        if (!record) {
            break;
        }
        const auto handler = FHandlers.find(record->Type);
        if (handler == FHandlers.end()) {
            continue; // not drawn, or not known
        }
        // Each record gets its own argument reader, so WMF back-reading state never carries over
        // from one record to the next.
        TRecordArgs args(FFormat, *record);
        try {
            // Only EReadError is caught; any other exception from a handler leaves Play.
            handler->second(dc, args);
        } catch (const EReadError&) {
            // too short for its fields: skipped
            ReportDamage("a record is too short for its fields");
        }
    }
}

} // namespace quillora::metafile
