// TImageRect: the picture view. Shows the picture at the top left, unscaled
// when it fits and shrunk with its aspect kept when it does not, and tells in
// which rectangle it is drawn. Painting uses a display-sized filtered copy,
// rebuilt only when the picture or the shown size changes, so that large
// pictures stay fluid and thin lines stay whole. An empty view shows a hint,
// and a short notice can be laid over its bottom-left corner.
#pragma once

#include "complib/ViewGeometry.h"
#include "platform/Bitmap.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;

namespace quillora {

class TImageRect : public QWidget {
    Q_OBJECT

  public:
    explicit TImageRect(QWidget* parent = nullptr);

    // The picture shown (not owned); null shows nothing.
    void SetPicture(const TBitmap* picture);
    // The picture's pixels or size changed: rebuild the view and repaint the
    // whole control, which also clears the selection outlines.
    void PictureChanged();

    TRect DisplayRect();
    int32_t DisplayWidth() { return DisplayRect().Right - DisplayRect().Left; }
    int32_t DisplayHeight() { return DisplayRect().Bottom - DisplayRect().Top; }
    TRect LastDisplayRect() const { return FDisplayRect; }

    TViewSettings& Settings() { return FSettings; }

    // An inverting dotted outline: drawing the same rectangle again removes it.
    void DrawFocusRect(const TRect& rect);
    const std::vector<TRect>& Outlines() const { return FOutlines; }

    // The view's pixels as painted (for tests and screenshots of the logic).
    const QImage& ShownImage();

    // The text an empty view shows in its centre.
    static const char* const HintText;
    bool HintShown() const;

    // Lays text over the bottom-left corner for a few seconds. The notice
    // takes no focus and lets the mouse through to the view.
    void ShowNotice(const QString& text);
    QLabel& Notice() { return *FNotice; }
    QTimer& NoticeTimer() { return FNoticeTimer; }

  signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void ContextMenuRequested(const QPoint& globalPos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void RebuildCache();
    void PlaceNotice();

    const TBitmap* FPicture = nullptr;
    TViewSettings FSettings;
    TRect FDisplayRect;
    QImage FCache;
    qreal FCacheRatio = 1;
    bool FCacheValid = false;
    std::vector<TRect> FOutlines;
    QLabel* FNotice = nullptr; // owned by the view
    QTimer FNoticeTimer;
};

} // namespace quillora
