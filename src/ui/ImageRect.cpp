/*
 * Paints a picture it does not own in one of two modes. Fitted, it draws a cached display-sized
 * copy made by FShrink. At actual size, it converts only the pixels scrolled into view, on each
 * paint. The setters, a change of mode and a resize invalidate the cache, and paintEvent rebuilds
 * it lazily through RebuildCache, which also sets FDisplayRect for the selection painting. If the
 * filtered copy fails, a nearest-pixel copy is drawn and PaintFailed is queued once per picture.
 * Mouse input is forwarded as signals, with middle-button panning handled here, and a timed label
 * shows notices.
 */
#include "ui/ImageRect.h"

#include "platform/Errors.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quillora {

const char* const TImageRect::HintText = "Right-click for commands, or drop a picture here.";

namespace {
// Long enough to read a file name, short enough not to linger.
constexpr int kNoticeMilliseconds = 3000;
// The gap kept between the notice and the view's left and bottom edges; it is also taken twice
// from the width available to the notice.
constexpr int kNoticeMargin = 6;

QRgb ToRgb(TColor c) {
    // Builds an opaque QRgb from the red, green and blue channels only.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The pixels an outline covers: its box with the corners put in order, at
// least one pixel wide and high.
QRect OutlineBox(const TRect& r) {
    // Example: Left 10, Right 4, Top 5, Bottom 5 gives QRect(4, 5, 6, 1). The zero height is
    // raised to 1, so a flat drag still covers one row.
    return QRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom),
                 std::max(std::abs(r.Right - r.Left), 1), std::max(std::abs(r.Bottom - r.Top), 1));
}

} // namespace

TImageRect::TImageRect(QWidget* parent) : QAbstractScrollArea(parent), FShrink(ShrinkForView) {
    setFrameShape(QFrame::NoFrame);
    // The fitted view starts without scroll bars; SetActualSize switches them to as-needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // paintEvent fills the whole viewport first, so Qt does not need to clear it behind the paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // With tracking off, Qt sends move events only while a button is held.
    viewport()->setMouseTracking(false);

    // As a child of the viewport, the label is placed in viewport coordinates.
    FNotice = new QLabel(viewport()); // NOLINT: owned by its Qt parent
    FNotice->setObjectName("Notice");
    FNotice->setFocusPolicy(Qt::NoFocus);
    FNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    FNotice->setAttribute(Qt::WA_ShowWithoutActivating);
    FNotice->setStyleSheet("QLabel { background: rgba(40, 40, 40, 200); color: white;"
                           " border-radius: 3px; padding: 3px 6px; }");
    FNotice->hide();
    FNoticeTimer.setSingleShot(true);
    FNoticeTimer.setInterval(kNoticeMilliseconds);
    // The timer is single-shot and hides the label; ShowNotice restarts it, so each new notice
    // gets the full interval.
    connect(&FNoticeTimer, &QTimer::timeout, FNotice, &QWidget::hide);
}

bool TImageRect::HintShown() const {
    // The hint appears both with no picture and with an empty one.
    return FPicture == nullptr || FPicture->Empty();
}

void TImageRect::ShowNotice(const QString& text) {
    FNotice->setText(text);
    // The notice is placed before it is shown, so its size fits the new text.
    PlaceNotice();
    FNotice->show();
    FNotice->raise();
    FNoticeTimer.start();
}

void TImageRect::PlaceNotice() {
    // A notice keeps to one line where it fits; a long one (a damaged file's
    // reason) wraps inside the view instead of running past its right edge.
    // Left to itself, a word-wrapped label picks a narrow, tall shape even
    // for a few words, so the width is set here.
    const int available = std::max(1, viewport()->width() - 2 * kNoticeMargin);
    FNotice->setWordWrap(false);
    // The width is measured with wrapping off to get the one-line width, then wrapping is turned
    // back on for the height. Example: with 400 available and a 600-wide line, the width is 400
    // and heightForWidth gives the wrapped height.
    const int oneLine = FNotice->sizeHint().width();
    FNotice->setWordWrap(true);
    const int width = std::min(oneLine, available);
    FNotice->resize(width, FNotice->heightForWidth(width));
    FNotice->move(kNoticeMargin, viewport()->height() - FNotice->height() - kNoticeMargin);
}

void TImageRect::SetPicture(const TBitmap* picture) {
    FPicture = picture;
    // A zero shown size makes the layout use the picture's own size, which ends any preview.
    FShownWidth = 0;
    FShownHeight = 0;
    PictureChanged();
}

void TImageRect::SetPreview(const TBitmap* preview, int32_t width, int32_t height) {
    FPicture = preview;
    FShownWidth = width;
    FShownHeight = height;
    PictureChanged();
}

int32_t TImageRect::ShownWidth() const {
    // Example: a 200x150 preview of a 4000x3000 picture reports 4000, so the layout matches the
    // full picture.
    return FShownWidth > 0 ? FShownWidth : FPicture ? FPicture->Width() : 0;
}

int32_t TImageRect::ShownHeight() const {
    return FShownHeight > 0 ? FShownHeight : FPicture ? FPicture->Height() : 0;
}

void TImageRect::SetShrink(TShrink shrink) {
    FShrink = std::move(shrink);
    PictureChanged();
}

void TImageRect::PictureChanged() {
    // The failure flag is reset so that a new picture's failure is told again. Outlines are
    // dropped because their coordinates belong to the old layout.
    FCacheValid = false;
    FPaintFailureTold = false;
    FOutlines.clear();
    UpdateScrollBars();
    viewport()->update();
}

void TImageRect::SetActualSize(bool actualSize) {
    // An unchanged mode returns early, so the cache and outlines are kept.
    if (actualSize == FActualSize) {
        return;
    }
    FActualSize = actualSize;
    const Qt::ScrollBarPolicy policy = actualSize ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    PictureChanged();
}

QSize TImageRect::ActualSizeExtent() const {
    if (FPicture == nullptr || FPicture->Empty()) {
        return {};
    }
    const qreal ratio = viewport()->devicePixelRatioF();
    // Rounds up so an odd device size still fits. Example: 3001 pixels at ratio 2 gives 1501 view
    // units.
    return QSize(static_cast<int>(std::ceil(ShownWidth() / ratio)),
                 static_cast<int>(std::ceil(ShownHeight() / ratio)));
}

void TImageRect::UpdateScrollBars() {
    // In the fitted view the extent is empty, so both ranges become 0..0.
    const QSize extent = FActualSize ? ActualSizeExtent() : QSize();
    const QSize room = viewport()->size();
    // Example: an extent of 1500 in a viewport 800 wide gives a maximum of 700.
    horizontalScrollBar()->setRange(0, std::max(0, extent.width() - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setRange(0, std::max(0, extent.height() - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    verticalScrollBar()->setSingleStep(24);
}

TRect TImageRect::FittedRect() {
    // The qualified name calls the free DisplayRect function, not this class's member of the same
    // name.
    return quillora::DisplayRect(ShownWidth(), ShownHeight(), viewport()->width(),
                                 viewport()->height(), FSettings);
}

TRect TImageRect::DisplayRect() {
    if (FActualSize) {
        const QSize extent = ActualSizeExtent();
        // The scroll values are negated because scrolling right moves the picture left, so the
        // rectangle can start at negative coordinates.
        const int32_t left = -horizontalScrollBar()->value();
        const int32_t top = -verticalScrollBar()->value();
        FDisplayRect = TRect{left, top, left + extent.width(), top + extent.height()};
    } else {
        FDisplayRect = FittedRect();
    }
    return FDisplayRect;
}

void TImageRect::DrawFocusRect(const TRect& rect) {
    // Outlines toggle on exact equality: a rectangle drawn twice removes itself, and a slightly
    // different one is added alongside it.
    const auto it = std::find(FOutlines.begin(), FOutlines.end(), rect);
    if (it != FOutlines.end()) {
        FOutlines.erase(it);
    } else {
        FOutlines.push_back(rect);
    }
    // The dimmed area around the selection changes with it.
    viewport()->update();
}

const QImage& TImageRect::ShownImage() {
    // Builds the cache even when no paint has happened.
    RebuildCache();
    return FCache;
}

void TImageRect::RebuildCache() {
    const TRect shown = FittedRect();
    // paintEvent draws the cache at this rectangle's top-left corner.
    FDisplayRect = shown;
    // On a scaled screen the copy has the screen's pixels, so that the
    // picture stays sharp; the shown rectangle keeps the window's units.
    const qreal ratio = viewport()->devicePixelRatioF();
    const auto toDevice = [ratio](int32_t length) {
        // Negative lengths count as zero. Example: 640 units at ratio 1.25 gives 800 device
        // pixels.
        return static_cast<int32_t>(std::lround(std::max(length, 0) * ratio));
    };
    const int32_t dw = toDevice(shown.Right - shown.Left);
    const int32_t dh = toDevice(shown.Bottom - shown.Top);
    // A cache is reused only when it is still valid and has the same device size and ratio.
    if (FCacheValid && FCache.width() == dw && FCache.height() == dh && FCacheRatio == ratio) {
        return;
    }
    // The cache is marked valid before the build, so a failing build is not retried on every paint
    // at the same size.
    FCacheValid = true;
    FCacheRatio = ratio;
    FCache = QImage();
    // A null cache makes paintEvent show only the window colour.
    if (FPicture == nullptr || FPicture->Empty() || dw == 0 || dh == 0) {
        return;
    }
    // Painting is an event handler like any other: a failure must not
    // cross into Qt, and the view still shows the picture.
    try {
        BuildCache(dw, dh);
    } catch (const std::exception& e) {
        if (!FPaintFailureTold) {
            FPaintFailureTold = true;
            const QString text = QString::fromStdString(
                dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? SOutOfMemory : e.what());
            // The signal is queued, so its receivers run after paintEvent returns and never inside
            // the paint.
            QMetaObject::invokeMethod(
                this, [this, text] { emit PaintFailed(text); }, Qt::QueuedConnection);
        }
        try {
            // The plain copy is the fallback; if it throws too, the cache stays null.
            BuildPlainCache(dw, dh);
        } catch (const std::exception&) {
            FCache = QImage(); // the window colour, then
        }
    }
    if (!FCache.isNull()) {
        // With the ratio set, the dw x dh image covers dw/ratio view units, which matches the
        // shown rectangle.
        FCache.setDevicePixelRatio(ratio);
    }
}

void TImageRect::BuildCache(int32_t width, int32_t height) {
    const TViewPixels pixels = FShrink(*FPicture, width, height);
    // Any size other than the one asked for counts as a failure, so the row copies below cannot
    // read past Pixels.
    if (pixels.Width != width || pixels.Height != height ||
        pixels.Pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        throw std::runtime_error("The picture could not be shown");
    }
    // Premultiplied, so that painting is a plain blend with no conversion.
    FCache = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);
    for (int32_t y = 0; y < height; ++y) {
        // Rows are copied through scanLine, which gives each row's start in the QImage's own
        // layout.
        std::memcpy(FCache.scanLine(y), pixels.Pixels.data() + static_cast<size_t>(y) * width,
                    rowBytes);
    }
}

// Nearest pixels straight from the picture: no memory beyond the shown size.
void TImageRect::BuildPlainCache(int32_t width, int32_t height) {
    QImage plain(width, height, QImage::Format_RGB32);
    // A null image means the allocation failed, and the cache is left null.
    if (plain.isNull()) {
        return;
    }
    const int64_t w = FPicture->Width();
    const int64_t h = FPicture->Height();
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(plain.scanLine(y));
        // Uses 64-bit arithmetic to pick the nearest row. Example: showing 1000 rows in 100, y =
        // 37 reads row 370.
        const auto sy = static_cast<int32_t>(y * h / height);
        for (int32_t x = 0; x < width; ++x) {
            row[x] = ToRgb(FPicture->Pixel(static_cast<int32_t>(x * w / width), sy));
        }
    }
    FCache = std::move(plain);
}

// At actual size: the picture pixels under the view, one to one, made anew
// for each paint so that no picture-sized copy is ever held.
QImage TImageRect::VisiblePixels() {
    const qreal ratio = viewport()->devicePixelRatioF();
    const auto toDevice = [ratio](int value) {
        return static_cast<int32_t>(std::lround(value * ratio));
    };
    const int32_t left = toDevice(horizontalScrollBar()->value());
    const int32_t top = toDevice(verticalScrollBar()->value());
    // Scroll values are converted to device pixels and the width is clipped to what is left of the
    // picture. Example: a 3000-wide picture scrolled to 1200 at ratio 2 gives left 2400 and a
    // viewport of 800, so the width is min(600, 800) = 600.
    const int32_t width = std::min(FPicture->Width() - left, toDevice(viewport()->width()));
    const int32_t height = std::min(FPicture->Height() - top, toDevice(viewport()->height()));
    // Returns nothing when the view is scrolled past the picture or has no size.
    if (width <= 0 || height <= 0) {
        return {};
    }
    QImage shown(width, height, QImage::Format_ARGB32_Premultiplied);
    if (shown.isNull()) {
        return {};
    }
    const bool transparent = FPicture->Transparent();
    const TColor key = FPicture->TransparentColor() & 0xFFFFFF;
    // 24-bit rows are read straight from the scan line, three bytes per pixel in blue, green, red
    // order, instead of calling Pixel for each pixel.
    const bool straight = FPicture->PixelFormat() == pf24bit;
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
        const uint8_t* source = straight ? FPicture->ScanLine(top + y) + 3 * left : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            const TColor c = straight
                                 ? RGBColor(source[3 * x + 2], source[3 * x + 1], source[3 * x])
                                 : FPicture->Pixel(left + x, top + y);
            // Pixels matching the key colour in their low 24 bits become fully transparent, so the
            // window colour shows through.
            row[x] = transparent && (c & 0xFFFFFF) == key ? 0 : ToRgb(c);
        }
    }
    shown.setDevicePixelRatio(ratio);
    return shown;
}

void TImageRect::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The whole viewport is filled first, because it is marked as opaque.
    painter.fillRect(viewport()->rect(), palette().window());
    if (FActualSize) {
        // Called to refresh FDisplayRect, which PaintSelection uses.
        DisplayRect();
        if (FPicture != nullptr && !FPicture->Empty()) {
            try {
                const QImage shown = VisiblePixels();
                // Drawn at the origin, because VisiblePixels already starts at the scroll offset.
                painter.drawImage(QPoint(0, 0), shown);
            } catch (const std::exception&) {
                // Only the window colour this time; the next paint tries again.
            }
        }
    } else {
        RebuildCache();
        if (!FCache.isNull()) {
            painter.drawImage(QPoint(FDisplayRect.Left, FDisplayRect.Top), FCache);
        }
    }
    if (HintShown()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8),
                         Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(HintText));
    }
    // The selection is painted last, so it lies over both the picture and the hint.
    PaintSelection(painter);
}

// The picture around the selection is dimmed, and its border is drawn black
// with white dashes over it, so that it shows on any picture.
void TImageRect::PaintSelection(QPainter& painter) {
    if (FOutlines.empty()) {
        return;
    }
    const TRect shown = FDisplayRect;
    QRegion dimmed(
        QRect(shown.Left, shown.Top, shown.Right - shown.Left, shown.Bottom - shown.Top));
    for (const TRect& r : FOutlines) {
        dimmed -= OutlineBox(r);
    }
    painter.save();
    painter.setClipRegion(dimmed);
    painter.fillRect(viewport()->rect(), QColor(0, 0, 0, 128));
    painter.restore();

    QPen solid(Qt::black, 1);
    QPen dashes(Qt::white, 1, Qt::CustomDashLine);
    dashes.setDashPattern({4, 4});
    painter.setBrush(Qt::NoBrush);
    // The solid black pen goes first and the white dashes over it, so the gaps between dashes show
    // black.
    for (const QPen& pen : {solid, dashes}) {
        painter.setPen(pen);
        for (const TRect& r : FOutlines) {
            const QRect box = OutlineBox(r);
            // A zero-width or zero-height outline is drawn as a line along its one-pixel box.
            if (r.Right != r.Left && r.Bottom != r.Top) {
                // A drawn QRect covers one pixel more to the right and below, so the box is shrunk
                // by one to keep the border inside it.
                painter.drawRect(box.adjusted(0, 0, -1, -1));
            } else {
                painter.drawLine(box.topLeft(), box.bottomRight());
            }
        }
    }
}

void TImageRect::resizeEvent(QResizeEvent* event) {
    // A resize changes the fitted rectangle, so the cache and the outlines no longer apply.
    FCacheValid = false;
    FOutlines.clear();
    UpdateScrollBars();
    PlaceNotice();
    QAbstractScrollArea::resizeEvent(event);
}

void TImageRect::scrollContentsBy(int, int) {
    // The whole viewport is repainted rather than shifted, and VisiblePixels reads the new scroll
    // values.
    viewport()->update();
}

void TImageRect::wheelEvent(QWheelEvent* event) {
    if (FActualSize) {
        QAbstractScrollArea::wheelEvent(event);
    } else {
        // Ignoring the event passes the wheel on to the parent in the fitted view.
        event->ignore();
    }
}

void TImageRect::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Panning starts only at actual size with the middle button; MouseDown is emitted in every
    // case.
    if (FActualSize && event->button() == Qt::MiddleButton) {
        FPanning = true;
        FPanStart = p;
        FPanScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImageRect::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (FPanning) {
        // Example: a drag started at (100,100) with scroll (500,300), moved to (60,120), gives
        // scroll (540,280), so dragging left scrolls right. The scroll bars clamp the values to
        // their ranges.
        const QPoint scroll = FPanScroll - (p - FPanStart);
        horizontalScrollBar()->setValue(scroll.x());
        verticalScrollBar()->setValue(scroll.y());
    }
    emit MouseMove(event->modifiers(), p.x(), p.y());
}

void TImageRect::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Only the middle button's release ends a pan.
    if (FPanning && event->button() == Qt::MiddleButton) {
        FPanning = false;
        viewport()->unsetCursor();
    }
    emit MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TImageRect::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuRequested(event->globalPos());
}

} // namespace quillora
