// Encoding a picture as a JP2 file: the components handed to OpenJPEG, the
// rate from the quality setting and the encoder parameters.
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <vector>

namespace quillora {

// The compression ratio asked of the rate allocation (raw sample bytes per
// coded byte); 0 keeps every coding pass. samples counts the 8-bit samples.
float Jpeg2000Rate(uint8_t quality, bool lossless, uint64_t samples, uint32_t components);

// The whole JP2 file for a picture: 4 components (red, green, blue, opacity)
// for 32 bits per pixel, otherwise 3 taken from a 24-bit copy. The encoder
// uses up to threads threads (0: the thread budget), as many as the
// budget spares (platform/ThreadBudget.h); the file is the same
// for any number. The picture's ICC profile, if it carries one, describes
// the file's colours.
std::vector<uint8_t> EncodeJpeg2000File(const TBitmap& picture, uint8_t quality, bool lossless,
                                        int threads = 0);

} // namespace quillora
