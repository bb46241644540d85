#include "files/EmfWriter.h"

#include "platform/Errors.h"

namespace quillora {

void WriteEmf(const TBitmap&, TStream&) {
    throw EInvalidGraphic("EMF writing is not available yet");
}

} // namespace quillora
