#include "ui/ImageRect.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

TImageRect::TImageRect(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void TImageRect::SetPicture(const TBitmap* picture) {
    FPicture = picture;
    PictureChanged();
}

void TImageRect::PictureChanged() {
    FCacheValid = false;
    FOutlines.clear();
    update();
}

TRect TImageRect::DisplayRect() {
    const int32_t w = FPicture ? FPicture->Width() : 0;
    const int32_t h = FPicture ? FPicture->Height() : 0;
    FDisplayRect = quillora::DisplayRect(w, h, width(), height(), FSettings);
    return FDisplayRect;
}

namespace {

// The pixels an outline covers: its box with the corners put in order, at
// least one pixel wide and high.
QRect OutlineBox(const TRect& r) {
    return QRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom),
                 std::max(std::abs(r.Right - r.Left), 1), std::max(std::abs(r.Bottom - r.Top), 1));
}

} // namespace

void TImageRect::DrawFocusRect(const TRect& rect) {
    const auto it = std::find(FOutlines.begin(), FOutlines.end(), rect);
    if (it != FOutlines.end()) {
        FOutlines.erase(it);
    } else {
        FOutlines.push_back(rect);
    }
    // Only the edges change: repainting just them keeps drags on a large
    // window light.
    const QRect box = OutlineBox(rect).adjusted(-1, -1, 1, 1);
    update(QRegion(box).subtracted(QRegion(box.adjusted(3, 3, -3, -3))));
}

const QImage& TImageRect::ShownImage() {
    RebuildCache();
    return FCache;
}

namespace {

// The source index under the centre of target pixel i of n, for m pixels:
// the same plain stretch the bitmap canvas uses.
int32_t Nearest(int64_t i, int64_t n, int64_t m) {
    return static_cast<int32_t>(((2 * i + 1) * m) / (2 * n));
}

} // namespace

void TImageRect::RebuildCache() {
    const TRect shown = DisplayRect();
    // On a scaled screen the copy has the screen's pixels, so that the
    // picture stays sharp; the shown rectangle keeps the window's units.
    const qreal ratio = devicePixelRatioF();
    const auto toDevice = [ratio](int32_t length) {
        return static_cast<int32_t>(std::lround(std::max(length, 0) * ratio));
    };
    const int32_t dw = toDevice(shown.Right - shown.Left);
    const int32_t dh = toDevice(shown.Bottom - shown.Top);
    if (FCacheValid && FCache.width() == dw && FCache.height() == dh && FCacheRatio == ratio) {
        return;
    }
    FCacheValid = true;
    FCacheRatio = ratio;
    if (FPicture == nullptr || FPicture->Empty() || dw == 0 || dh == 0) {
        FCache = QImage();
        return;
    }
    // Premultiplied, so that painting is a plain blend with no conversion.
    FCache = QImage(dw, dh, QImage::Format_ARGB32_Premultiplied);
    const int32_t sw = FPicture->Width();
    const int32_t sh = FPicture->Height();
    const bool transparent = FPicture->Transparent();
    const TColor key = FPicture->TransparentColor() & 0xFFFFFF;
    const bool direct = FPicture->PixelFormat() == pf24bit || FPicture->PixelFormat() == pf32bit;
    const int step = FPicture->PixelFormat() == pf32bit ? 4 : 3;
    std::vector<int32_t> columns(static_cast<size_t>(dw));
    for (int32_t x = 0; x < dw; ++x) {
        columns[static_cast<size_t>(x)] = Nearest(x, dw, sw);
    }
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = Nearest(y, dh, sh);
        const uint8_t* row = FPicture->ScanLine(sy);
        auto* target = reinterpret_cast<QRgb*>(FCache.scanLine(y));
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t sx = columns[static_cast<size_t>(x)];
            TColor c;
            if (direct) {
                const uint8_t* p = row + static_cast<size_t>(sx) * step;
                c = RGBColor(p[2], p[1], p[0]);
            } else {
                c = FPicture->Pixel(sx, sy);
            }
            // Transparent pixels let the window colour show through.
            target[x] = transparent && c == key ? qRgba(0, 0, 0, 0)
                                                : qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    FCache.setDevicePixelRatio(ratio);
}

void TImageRect::paintEvent(QPaintEvent*) {
    RebuildCache();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!FCache.isNull()) {
        painter.drawImage(QPoint(FDisplayRect.Left, FDisplayRect.Top), FCache);
    }
    if (FOutlines.empty()) {
        return;
    }
    // Inverted dotted outlines, like a focus rectangle.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const TRect& r : FOutlines) {
        const QRect box = OutlineBox(r);
        if (r.Right != r.Left && r.Bottom != r.Top) {
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        } else {
            painter.drawLine(box.topLeft(), box.bottomRight());
        }
    }
}

void TImageRect::resizeEvent(QResizeEvent* event) {
    FCacheValid = false;
    FOutlines.clear();
    QWidget::resizeEvent(event);
}

void TImageRect::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImageRect::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseMove(event->modifiers(), p.x(), p.y());
}

void TImageRect::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TImageRect::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuRequested(event->globalPos());
}

} // namespace quillora
