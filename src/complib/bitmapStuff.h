// The working-bitmap routines: creating, filling and measuring bitmaps,
// turning any graphic into a 24-bit working bitmap, and the in-place picture
// operations (resize, quarter turns, sharpen, frame, crop).
#pragma once

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Types.h"

#include <memory>
#include <string>

namespace quillora {

// A white 24-bit bitmap of width x height, filled with color unless it is -1.
std::unique_ptr<TBitmap> NewBitmap(int32_t width, int32_t height, TColor color);
std::unique_ptr<TBitmap> NewBitmapForRect(const TRect& rect, TColor color);
// Fills the whole bitmap with color through its canvas brush (which keeps the
// colour); nothing when bitmap is null.
void FillBitmap(TBitmap* bitmap, TColor color);
// (0, 0, Width, Height) of the graphic; rect is untouched when it is null.
void GraphicRect(const TGraphic* graphic, TRect& rect);
// Palette, Transparent, mode and the effective transparent colour (which
// leaves the target in tmFixed mode).
void CopyGraphicProps(const TGraphic* source, TBitmap& target);
// Renders any graphic into a new white 24-bit bitmap of its size.
std::unique_ptr<TBitmap> GraphicToBitmap(const TGraphic* graphic, bool draw);

} // namespace quillora

// Resize, quarter turns, sharpen, frame and crop.
#include "complib/PictureOperations.h"
