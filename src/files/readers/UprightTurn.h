// Turning a photo stored as the camera's sensor saw it upright, as the last
// step of loading, so every later step sees the upright picture.
#pragma once

#include "files/readers/ExifOrientation.h"
#include "platform/Bitmap.h"

namespace quillora {

// Turns or mirrors a 24-bit picture by its orientation in one pass over the
// pixels (none for Upright); the four orientations that transpose exchange
// width and height.
void TurnUpright(TBitmap& picture, TOrientation orientation);

} // namespace quillora
