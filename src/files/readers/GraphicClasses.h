// Class references of the reader classes. Each is defined in its reader's
// source file.
#pragma once

#include "platform/Graphic.h"

namespace quillora {

// Each is an extern const object, so every includer sees the one instance initialised in its
// reader's file.
extern const TGraphicClass TIconClassRef;
extern const TGraphicClass TMetafileClassRef;
extern const TGraphicClass TJPEGImageClassRef;
extern const TGraphicClass TTargaGraphicClassRef;
extern const TGraphicClass TTIFFGraphicClassRef;
extern const TGraphicClass TEPSGraphicClassRef;
extern const TGraphicClass TPCXGraphicClassRef;
extern const TGraphicClass TRLAGraphicClassRef;
extern const TGraphicClass TSGIGraphicClassRef;
extern const TGraphicClass TPSDGraphicClassRef;
extern const TGraphicClass TPPMGraphicClassRef;
extern const TGraphicClass TAutodeskGraphicClassRef;
extern const TGraphicClass TPCDGraphicClassRef;
// TGIFGraphic and TGIFImage are registered under their own names, but both load through the same
// inherited GIF decode.
extern const TGraphicClass TGIFGraphicClassRef;
extern const TGraphicClass TCUTGraphicClassRef;
extern const TGraphicClass TPSPGraphicClassRef;
extern const TGraphicClass TPNGGraphicClassRef;
extern const TGraphicClass TJpeg2000BitmapClassRef;
extern const TGraphicClass TGIFImageClassRef;
extern const TGraphicClass TPNGObjectClassRef;
extern const TGraphicClass TWebPGraphicClassRef;
// Covers AVIF as well as HEIC; the reader picks the format name for its error texts from the
// file's brand.
extern const TGraphicClass THEIFGraphicClassRef;
extern const TGraphicClass TJPEGXLGraphicClassRef;

} // namespace quillora
