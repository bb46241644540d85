/*
 * Converts pictures between the program's bitmap and Qt's QImage for the clipboard. BitmapToImage
 * converts a 24-bit copy, so the caller's bitmap keeps its format, and swaps the first and third
 * byte of each pixel into RGB888. ImageToBitmap checks the size first and picks the bitmap format
 * from the image format. It then lays images with alpha over white through QPainter and copies
 * rows into a separate bitmap. That bitmap replaces the target only at the end.
 */
#include "ui/ClipboardBitmap.h"

#include "platform/AlphaCompose.h"
#include "platform/SizeCheck.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace quillora {

QImage BitmapToImage(const TBitmap& bitmap) {
    // An empty bitmap gives a null QImage.
    if (bitmap.Empty()) {
        return {};
    }
    TBitmap copy;
    // The conversion to 24 bits works on a copy because the argument is const and may be in any
    // pixel format.
    copy.Assign(&bitmap);
    copy.SetPixelFormat(pf24bit);
    QImage image(copy.Width(), copy.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < copy.Height(); ++y) {
        const uint8_t* source = copy.ScanLine(y);
        uint8_t* target = image.scanLine(y);
        for (int32_t x = 0; x < copy.Width(); ++x) {
            // The bitmap's 24-bit pixels are stored blue first and RGB888 is red first, so a
            // stored 10,20,30 becomes 30,20,10.
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    return image;
}

namespace {

TPixelFormat FormatFor(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
        return pf1bit;
    case QImage::Format_Indexed8:
        return pf8bit;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return pf24bit;
    case QImage::Format_RGB555:
        return pf15bit;
    case QImage::Format_RGB16:
        return pf16bit;
    default:
        // ARGB32, RGB32 and any unlisted format end up as 32 bits, and the branches below bring
        // them to RGB32.
        return pf32bit;
    }
}

} // namespace

void ImageToBitmap(const QImage& source, TBitmap& bitmap) {
    if (source.isNull()) {
        bitmap.Assign(nullptr);
        return;
    }
    // The pixel count is formed in 64 bits so that width times height cannot overflow.
    CheckPictureSize(source.width(), source.height(),
                     static_cast<uint64_t>(source.width()) * static_cast<uint64_t>(source.height()),
                     "clipboard");
    const TPixelFormat format = FormatFor(source.format());
    QImage image = source;
    // Transparent pixels come out white because the image is painted by QPainter onto an RGB32
    // canvas filled with white.
    if (format == pf32bit && source.hasAlphaChannel()) {
        image = QImage(source.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawImage(0, 0, source);
    } else if (format == pf32bit && source.format() != QImage::Format_RGB32) {
        // Without alpha a plain conversion suffices, so the row copy below only ever sees RGB32
        // among the 32-bit formats.
        image = source.convertToFormat(QImage::Format_RGB32);
    }
    TBitmap result;
    result.SetPixelFormat(format);
    // Indexed images keep their alpha in the colour table, so each entry is laid over white with
    // OverWhite instead of painting.
    if (format == pf1bit || format == pf8bit) {
        TPaletteData table;
        for (const QRgb c : image.colorTable()) {
            table.push_back({OverWhite(qRed(c), qAlpha(c)), OverWhite(qGreen(c), qAlpha(c)),
                             OverWhite(qBlue(c), qAlpha(c)), 0});
        }
        // The table is padded or cut to the format's full size of 2 or 256 entries.
        table.resize(format == pf1bit ? 2 : 256);
        result.SetColorTable(table);
    }
    result.SetSize(image.width(), image.height());
    // Only RGB888 needs red and blue swapped, because BGR888 already has the bitmap's order.
    const bool swapRgb = image.format() == QImage::Format_RGB888;
    for (int32_t y = 0; y < image.height(); ++y) {
        const uint8_t* from = image.constScanLine(y);
        uint8_t* to = result.ScanLine(y);
        if (format == pf24bit) {
            for (int32_t x = 0; x < image.width(); ++x) {
                // QImage keeps red first in RGB888, blue first in BGR888.
                to[3 * x] = from[3 * x + (swapRgb ? 2 : 0)];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x + (swapRgb ? 0 : 2)];
            }
        } else {
            // The other formats share the bitmap's byte layout row for row
            // (RGB32 is blue, green, red, x in memory on little-endian).
            std::memcpy(
                to, from,
                std::min<size_t>(result.RowSize(), static_cast<size_t>(image.bytesPerLine())));
        }
    }
    // The target is touched only here, after the whole conversion has succeeded.
    bitmap.Assign(&result);
}

} // namespace quillora
