#include "ui/ImageRect.h"

#include "complib/ViewShrink.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillora {

const char* const TImageRect::HintText = "Right-click for commands, or drop a picture here.";

namespace {
// Long enough to read a file name, short enough not to linger.
constexpr int kNoticeMilliseconds = 3000;
constexpr int kNoticeMargin = 6;
} // namespace

TImageRect::TImageRect(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);

    FNotice = new QLabel(this); // NOLINT: owned by its Qt parent
    FNotice->setObjectName("Notice");
    FNotice->setFocusPolicy(Qt::NoFocus);
    FNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    FNotice->setAttribute(Qt::WA_ShowWithoutActivating);
    FNotice->setStyleSheet("QLabel { background: rgba(40, 40, 40, 200); color: white;"
                           " border-radius: 3px; padding: 3px 6px; }");
    FNotice->hide();
    FNoticeTimer.setSingleShot(true);
    FNoticeTimer.setInterval(kNoticeMilliseconds);
    connect(&FNoticeTimer, &QTimer::timeout, FNotice, &QWidget::hide);
}

bool TImageRect::HintShown() const {
    return FPicture == nullptr || FPicture->Empty();
}

void TImageRect::ShowNotice(const QString& text) {
    FNotice->setText(text);
    FNotice->adjustSize();
    PlaceNotice();
    FNotice->show();
    FNotice->raise();
    FNoticeTimer.start();
}

void TImageRect::PlaceNotice() {
    FNotice->move(kNoticeMargin, height() - FNotice->height() - kNoticeMargin);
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
    const TViewPixels pixels = ShrinkForView(*FPicture, dw, dh);
    // Premultiplied, so that painting is a plain blend with no conversion.
    FCache = QImage(dw, dh, QImage::Format_ARGB32_Premultiplied);
    const size_t rowBytes = static_cast<size_t>(dw) * sizeof(uint32_t);
    for (int32_t y = 0; y < dh; ++y) {
        std::memcpy(FCache.scanLine(y), pixels.Pixels.data() + static_cast<size_t>(y) * dw,
                    rowBytes);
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
    if (HintShown()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromUtf8(HintText));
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
    PlaceNotice();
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
