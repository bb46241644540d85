// The sizes WebP, HEIF/AVIF and JPEG XL files declare, read from their
// headers without decoding, for the batch's memory estimate.
#pragma once

#include "cli/CliPictureSize.h"

#include "platform/Streams.h"

#include <optional>

namespace quillora {

// The canvas of a WebP file (plain lossy, lossless or extended).
std::optional<TPictureDimensions> WebpDimensions(const TInputFile& in);

// The largest image size a HEIF or AVIF file's item properties declare: the
// primary picture (or the grid it is tiled from) is never smaller than its
// thumbnails or tiles, so this weighs the picture the reader decodes.
std::optional<TPictureDimensions> HeifDimensions(const TInputFile& in);

// The size header of a JPEG XL codestream, bare or in its container.
std::optional<TPictureDimensions> JxlDimensions(const TInputFile& in);

} // namespace quillora
