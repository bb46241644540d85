/*
 * Recognises a metafile by its first four bytes and plays it onto a fresh bitmap that then becomes
 * the graphic's image. DetectMetafile sorts the data into enhanced, Windows (placeable or plain
 * header) or unknown, and LoadFromStream hands the data to the matching player. The image is
 * assigned only after playing returns, so a player that throws leaves the image untouched by this
 * call.
 */
#include "files/metafile/MetafileReader.h"

#include "files/metafile/EmfPlayer.h"
#include "files/metafile/MetafileChecks.h"
#include "files/metafile/MetafileRecords.h"
#include "files/metafile/WmfPlayer.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Errors.h"

namespace quillora {

const TGraphicClass TMetafileClassRef = GraphicClassOf<TMetafile>("TMetafile");

TMetafileKind DetectMetafile(ByteSpan data) {
    TByteReader r(data);
    // Data shorter than four bytes cannot hold any header and falls through to Unknown.
    if (data.size() >= 4) {
        const uint32_t first = r.U32LE();
        if (first == gdi::EMR_HEADER) {
            return TMetafileKind::Enhanced;
        }
        if (first == gdi::WMF_PLACEABLE_KEY) {
            return TMetafileKind::Windows;
        }
        // A plain Windows metafile header: type 1 (memory) or 2 (disk),
        // nine words long.
        const uint16_t type = static_cast<uint16_t>(first);
        // A disk metafile starting with the bytes 02 00 09 00 reads as first = 0x00090002: the low
        // word 2 is the type and the high word 9 the header length, so it is taken as a Windows
        // metafile.
        if ((type == 1 || type == 2) && (first >> 16) == 9) {
            return TMetafileKind::Windows;
        }
    }
    return TMetafileKind::Unknown;
}

const TGraphicClass& TMetafile::ClassType() const {
    return TMetafileClassRef;
}

void TMetafile::LoadFromStream(ByteSpan data) {
    TBitmap picture;
    switch (DetectMetafile(data)) {
    case TMetafileKind::Enhanced:
        PlayEmf(data, picture);
        break;
    case TMetafileKind::Windows:
        PlayWmf(data, picture);
        break;
    case TMetafileKind::Unknown:
        // Too short to hold any header: the data ended early.
        if (data.size() < 18) {
            throw EReadError(SReadError);
        }
        throw EInvalidGraphic(SInvalidMetafile);
    }
    MutableImage().Assign(&picture);
}

} // namespace quillora
