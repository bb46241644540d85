// TMetafile: Windows metafiles (WMF, with or without the placeable header)
// and enhanced metafiles (EMF), played at their own size onto a white
// picture. A metafile always reports itself transparent.
#pragma once

#include "platform/RasterGraphic.h"

namespace quillora {

// Which kind of metafile the data holds, by its first bytes.
enum class TMetafileKind { Enhanced, Windows, Unknown };
TMetafileKind DetectMetafile(ByteSpan data);

class TMetafile : public TRasterGraphic {
  public:
    TMetafile() { SetTransparent(true); }
    const TGraphicClass& ClassType() const override;
    // Bad data raises EInvalidGraphic "Metafile is not valid" (or a size
    // error); data that ends early raises EReadError "Stream read error".
    void LoadFromStream(ByteSpan data) override;
};

} // namespace quillora
