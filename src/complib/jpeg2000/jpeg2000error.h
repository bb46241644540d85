// The JPEG 2000 picture class's error and its fixed message texts.
#pragma once

#include "platform/Errors.h"

namespace quillora {

class EJpeg2000Error : public EInvalidGraphic {
  public:
    using EInvalidGraphic::EInvalidGraphic;
};

inline constexpr const char* SJpeg2000ImageStruct =
    "Failed to create JPEG 2000 image struct for saving";
inline constexpr const char* SJpeg2000Encoding = "JPEG 2000 image encoding failed";
inline constexpr const char* SJpeg2000UnknownType = "Unknown JPEG 2000 file type";
inline constexpr const char* SJpeg2000Decoding = "JPEG 2000 image decoding failed";

} // namespace quillora
