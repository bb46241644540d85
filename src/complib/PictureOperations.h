// The in-place picture operations: resize, quarter turns, sharpen, frame and
// crop. Each builds a new working bitmap and lets the picture take it over
// only when it is complete, so a failure leaves the picture as it was.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Types.h"
#include "resample/Filters.h"

namespace quillora {

// Resizes to rect.Right x rect.Bottom (Left and Top are not used); nothing
// happens when the picture is empty.
void ResizeGraphicToRect(TBitmap& graphic, TRect rect, TResampleFilter filter);
// Resizes to width x height with filter 0..7 (7: nearest-pixel stretch). The
// result is not transparent, in auto mode, and keeps the palette. Nothing
// happens when graphic is null; a negative size raises and keeps the picture.
void ResizeGraphic(TBitmap* graphic, int32_t width, int32_t height, TResampleFilter filter);

// The target of a typed width or height; the other side scales with MulDiv
// (-1 when the picture is null or empty).
TRect RectForWidth(const TGraphic* picture, int32_t width);
TRect RectForHeight(const TGraphic* picture, int32_t height);
// Mitchell when the picture gets wider, else Lanczos 3.
TResampleFilter ResizeFilterFor(int32_t oldWidth, int32_t newWidth);

// Quarter turns, pixels moved exactly. Transparent is kept, the mode becomes
// auto (so the colour is taken again from the new bottom-left pixel), and
// the palette is dropped.
void RotateRight(TBitmap& graphic);
void RotateLeft(TBitmap& graphic);

// Raises each inner pixel against its four neighbours with strength alpha
// (1 < alpha < 6); the outermost rows and columns stay. Raises
// EAssertionFailed for a picture smaller than 3 x 3 or an alpha out of range.
void SharpenBitmap(TBitmap& bitmap, float alpha);

// Paints a band of frameWidth pixels in bandColor along the bitmap's edges,
// its outermost ring in edgeColor. Nothing happens when bitmap is null.
void DrawFrameBorder(TBitmap* bitmap, TColor bandColor, TColor edgeColor, int32_t frameWidth);
// Grows the picture by frameWidth on every side and frames it; a width of 0
// or less keeps the size and the pixels. Nothing happens when graphic is null.
void AddFrame(TBitmap* graphic, TColor bandColor, TColor edgeColor, int32_t frameWidth);

// Makes the picture a copy of rect, in picture pixels (neither normalised
// nor clamped); parts outside the picture come out white. A rect with no
// width or height leaves the picture unchanged.
void CropToRect(TBitmap& picture, const TRect& rect);

} // namespace quillora
