// Filling the picture-format registry at start-up, in the fixed order the
// open dialog's file-type list shows (reversed).
#pragma once

#include "platform/Picture.h"

namespace quillora {

// Appends every registration to registry, once per call. The program calls it
// once on the process-wide registry before any picture is opened.
void RegisterPictureFormats(TFileFormatsList& registry = FileFormats());

// Registers the formats into the process-wide registry on the first call only.
void EnsurePictureFormatsRegistered();

} // namespace quillora
