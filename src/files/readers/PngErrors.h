// The PNG reader's error classes. They derive from Exception directly, not
// from EInvalidGraphic, so a caller that treats only EInvalidGraphic as "not a
// picture" does not catch them.
#pragma once

#include "platform/Errors.h"

namespace quillora {

class EPngError : public Exception {
  public:
    using Exception::Exception;
};

#define QUILLORA_PNG_ERROR(Name)                                                                   \
    class Name : public EPngError {                                                                \
      public:                                                                                      \
        using EPngError::EPngError;                                                                \
    }

// The first eight bytes are not the PNG signature.
QUILLORA_PNG_ERROR(EPNGInvalidFileHeader);
// A critical chunk's checksum does not match its data.
QUILLORA_PNG_ERROR(EPngInvalidCRC);
// The image header is missing, misplaced or holds impossible values.
QUILLORA_PNG_ERROR(EPngInvalidIHDR);
// The file ends before the image data does.
QUILLORA_PNG_ERROR(EPngUnexpectedEnd);
// A palette image without a usable palette.
QUILLORA_PNG_ERROR(EPNGMissingPalette);
// The compressed image data is damaged, missing or too short.
QUILLORA_PNG_ERROR(EPNGZLIBError);
// The header declares more pixels than the file's data can hold.
QUILLORA_PNG_ERROR(EPNGSizeExceeds);

#undef QUILLORA_PNG_ERROR

} // namespace quillora
