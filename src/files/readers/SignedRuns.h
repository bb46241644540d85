// The signed-count run-length packets of the Photoshop and Wavefront RLA
// formats.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <span>
#include <string>

namespace quillora {

// Which sign of a signed count byte n announces a run of one repeated byte.
enum class TRunSign {
    // PackBits (Photoshop): n >= 0 copies n + 1 bytes, n < 0 repeats one byte
    // 1 - n times, -128 does nothing.
    Negative,
    // Wavefront RLA: n >= 0 repeats one byte n + 1 times, n < 0 copies -n bytes.
    Positive
};
// Decodes signed-count packets until out is full; a packet reaching past the
// end of out raises EInvalidGraphic with overflowReason, data ending early
// EReadError. Bytes after a full out are ignored.
void UnpackSignedRuns(ByteSpan packed, std::span<uint8_t> out, TRunSign runSign,
                      const std::string& overflowReason);

} // namespace quillora
