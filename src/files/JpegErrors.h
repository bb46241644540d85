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

// "JPEG error #%d" with libjpeg's message code, and libjpeg's own words
// after it when there are any: "JPEG error #53 (Not a JPEG file: ...)".
inline EJPEG MakeJpegError(int messageCode, const std::string& text = {}) {
    return EJPEG("JPEG error #" + std::to_string(messageCode) +
                 (text.empty() ? std::string() : " (" + text + ")"));
}

} // namespace quillora
