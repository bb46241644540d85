// How a metafile's records reach the device context, for both formats: one
// walk over the records and one table from record type to a small handler.
// The records both formats share, and every record whose parameters are
// simply its call's arguments, are listed once in MetafileRecordTable.cpp;
// each player adds the records laid out its own way (EmfPlayer.cpp,
// WmfPlayer.cpp).
#pragma once

#include "files/metafile/MetafileDC.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

namespace quillora::metafile {

enum class TMetafileFormat { Enhanced, Windows };

// One record as stored: its type (the EMF record type or the WMF function)
// and all its bytes, size and type fields included.
struct TRecord {
    uint32_t Type = 0;
    ByteSpan Bytes;
};

// The records from `start` on, up to the end record, the end of the data or a
// record that does not fit in what is left, whichever comes first (what
// follows a record that does not fit cannot be found).
class TRecordWalker {
  public:
    TRecordWalker(TMetafileFormat format, ByteSpan data, size_t start)
        : FFormat(format), FData(data), FPos(start) {}
    std::optional<TRecord> Next();

  private:
    TMetafileFormat FFormat;
    ByteSpan FData;
    size_t FPos;
};

// A record's parameters, read in the order of its call's arguments whatever
// the format. Enhanced metafiles store them in that order as 32-bit values.
// Windows metafiles store them as 16-bit words in reverse order, so they are
// read from the end of the record's fixed part (as many words as the
// function's high byte says) towards its start. Reading past the record
// raises EReadError, and the player skips the record.
class TRecordArgs {
  public:
    TRecordArgs(TMetafileFormat format, const TRecord& record);

    uint32_t Type() const { return FType; }
    int32_t Int();     // 32 bits, or a signed word
    uint32_t UInt();   // 32 bits, or an unsigned word
    TColorRef Color(); // 32 bits in both
    TPointD Point();   // x, y
    TRectD Rect();     // left, top, right, bottom
    // The parameters as stored, front to back, for records laid out their own
    // way; its data is the whole record (offsets inside a record count from
    // its start). Not to be mixed with the reads above in Windows metafiles.
    TByteReader& Stored() { return FStored; }

  private:
    ByteSpan Next(size_t size);

    TMetafileFormat FFormat;
    uint32_t FType;
    TByteReader FStored;
    // Windows metafiles: the fixed part, and where the last argument read
    // starts; set on the first read.
    std::optional<ByteSpan> FFixed;
    size_t FBack = 0;
};

using TRecordHandler = void (*)(TMetafileDC& dc, TRecordArgs& args);

// A record of one format: its type and what plays it.
struct TRecordEntry {
    uint32_t Type;
    TRecordHandler Play;
};

// The handlers of one format: the shared records and the player's own.
class TRecordTable {
  public:
    TRecordTable(TMetafileFormat format, std::span<const TRecordEntry> ownRecords);

    // Plays the records from `start` on. Records without a handler are not
    // drawn; a record too short for its fields is skipped like one. Playing
    // stops once the device context has used up its work allowance.
    void Play(ByteSpan data, size_t start, TMetafileDC& dc) const;

  private:
    void Add(uint32_t type, TRecordHandler play);

    TMetafileFormat FFormat;
    std::unordered_map<uint32_t, TRecordHandler> FHandlers;
};

} // namespace quillora::metafile
