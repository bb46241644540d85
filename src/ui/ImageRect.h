// TImageRect: the picture view. Fitted, it shows the picture at the top
// left, unscaled when it fits and shrunk with its aspect kept when it does
// not, and tells in which rectangle it is drawn; at actual size it shows one
// picture pixel per device pixel, scrolled with scroll bars, the wheel and a
// middle-button drag. The fitted view paints a display-sized filtered copy,
// rebuilt only when the picture or the shown size changes, so that large
// pictures stay fluid and thin lines stay whole; when that copy cannot be
// made, the picture is drawn plainly and the failure told once. A crop in
// progress dims the picture around it and is outlined in black and white.
// An empty view shows a hint, and a short notice can be laid over its
// bottom-left corner.
#pragma once

#include "complib/ViewGeometry.h"
#include "complib/ViewShrink.h"
#include "platform/Bitmap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <functional>
#include <vector>

class QLabel;

namespace quillora {

class TImageRect : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit TImageRect(QWidget* parent = nullptr);

    // The picture shown (not owned); null shows nothing.
    void SetPicture(const TBitmap* picture);
    // Shows preview (not owned), a reduced copy of a picture of the given
    // size, laid out exactly where that picture will be; SetPicture ends it.
    void SetPreview(const TBitmap* preview, int32_t width, int32_t height);
    bool PreviewShown() const { return FShownWidth > 0; }
    // The size of the picture laid out: a preview's full picture's or the
    // picture's own.
    int32_t ShownWidth() const;
    int32_t ShownHeight() const;
    // The picture's pixels or size changed: rebuild the view and repaint the
    // whole control, which also clears the selection outlines.
    void PictureChanged();

    // Actual size (true) or fitted (false, the start).
    void SetActualSize(bool actualSize);
    bool ActualSize() const { return FActualSize; }

    // Where the picture is drawn, in the view's coordinates: fitted, the
    // rectangle at the top left; at actual size the whole picture, moved by
    // the scrolling.
    TRect DisplayRect();
    int32_t DisplayWidth() { return DisplayRect().Right - DisplayRect().Left; }
    int32_t DisplayHeight() { return DisplayRect().Bottom - DisplayRect().Top; }
    TRect LastDisplayRect() const { return FDisplayRect; }
    // The rectangle of the fitted view, whichever view is shown.
    TRect FittedRect();

    TViewSettings& Settings() { return FSettings; }

    // Outlines a selection: drawing the same rectangle again removes it.
    void DrawFocusRect(const TRect& rect);
    const std::vector<TRect>& Outlines() const { return FOutlines; }

    // The fitted view's pixels as painted (for tests).
    const QImage& ShownImage();

    // The text an empty view shows in its centre.
    static const char* const HintText;
    bool HintShown() const;

    // Lays text over the bottom-left corner for a few seconds. The notice
    // takes no focus and lets the mouse through to the view.
    void ShowNotice(const QString& text);
    QLabel& Notice() { return *FNotice; }
    QTimer& NoticeTimer() { return FNoticeTimer; }

    // How the display-sized copy is made; tests put a failing one in.
    using TShrink = std::function<TViewPixels(const TBitmap&, int32_t, int32_t)>;
    void SetShrink(TShrink shrink);

  signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void ContextMenuRequested(const QPoint& globalPos);
    // The display copy failed (once per picture); the text says why. Sent
    // after the paint, never from inside it.
    void PaintFailed(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // The picture's size in the view's units at actual size.
    QSize ActualSizeExtent() const;
    void UpdateScrollBars();
    void RebuildCache();
    void BuildCache(int32_t width, int32_t height);
    void BuildPlainCache(int32_t width, int32_t height);
    QImage VisiblePixels();
    void PaintSelection(QPainter& painter);
    void PlaceNotice();

    const TBitmap* FPicture = nullptr;
    int32_t FShownWidth = 0; // a preview's full size; 0 for none
    int32_t FShownHeight = 0;
    TViewSettings FSettings;
    bool FActualSize = false;
    TRect FDisplayRect;
    QImage FCache;
    qreal FCacheRatio = 1;
    bool FCacheValid = false;
    TShrink FShrink;
    bool FPaintFailureTold = false;
    std::vector<TRect> FOutlines;
    // A middle-button drag in progress: where it started and the scrolling then.
    bool FPanning = false;
    QPoint FPanStart;
    QPoint FPanScroll;
    QLabel* FNotice = nullptr; // owned by the view
    QTimer FNoticeTimer;
};

} // namespace quillora
