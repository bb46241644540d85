#include "files/GifWriter.h"

#include "platform/Errors.h"

namespace quillora {

void WriteGif(const TBitmap&, TStream&) {
    throw EInvalidGraphic("GIF writing is not available yet");
}

} // namespace quillora
