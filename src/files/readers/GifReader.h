// The GIF reader's error class.
#pragma once

#include "platform/Errors.h"

namespace quillora {

// A damaged or unsupported GIF file, with texts such as "Invalid GIF signature".
class GIFException : public EInvalidGraphic {
  public:
    using EInvalidGraphic::EInvalidGraphic;
};

} // namespace quillora
