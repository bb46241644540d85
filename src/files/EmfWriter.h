// The enhanced-metafile writer: the picture drawn once at its size.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace quillora {

void WriteEmf(const TBitmap& bitmap, TStream& stream);

} // namespace quillora
