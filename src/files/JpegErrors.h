// The error class of JPEG reading and writing: libjpeg's fatal errors end as
// an EJPEG carrying libjpeg's message code.
#pragma once

#include "platform/Errors.h"

#include <string>

namespace quillora {

class EJPEG : public EInvalidGraphic {
  public:
    using EInvalidGraphic::EInvalidGraphic;
};

// "JPEG error #%d" with libjpeg's message code.
inline EJPEG MakeJpegError(int messageCode) {
    return EJPEG("JPEG error #" + std::to_string(messageCode));
}

} // namespace quillora
