// OpenJPEG behind small RAII types: decoding a raw codestream into the
// library's image structure and encoding one into a raw codestream. The
// library's messages are dropped.
#pragma once

#include "platform/LibraryHandle.h"
#include "platform/Streams.h"

#include <openjpeg.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace quillora {

using TOpjImage = TLibraryHandle<opj_image_t, opj_image_destroy>;

// Full resolution, all quality layers. Raises EJpeg2000Error "JPEG 2000
// image decoding failed" when the library gives no image.
TOpjImage DecodeJpeg2000Codestream(ByteSpan codestream);

// Raises EJpeg2000Error "JPEG 2000 image encoding failed" when the library
// reports a failure. The main header carries no comment marker. The library
// codes blocks on up to threads threads; the bytes do not depend on how many.
std::vector<uint8_t> EncodeJpeg2000Codestream(opj_image_t& image, opj_cparameters_t& parameters,
                                              int threads);

} // namespace quillora
