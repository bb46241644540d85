// TShape: the frame colour swatch, a rectangle with a fill (brush) colour and
// an outline (pen) colour.
#pragma once

#include <QColor>
#include <QWidget>

namespace quillora {

class TShape : public QWidget {
    Q_OBJECT

  public:
    explicit TShape(QWidget* parent = nullptr);

    QColor BrushColor() const { return FBrush; }
    QColor PenColor() const { return FPen; }
    void SetBrushColor(const QColor& color);
    void SetPenColor(const QColor& color);

  signals:
    void MouseDown(Qt::MouseButton button);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QColor FBrush = Qt::white;
    QColor FPen = QColor(128, 128, 128);
};

} // namespace quillora
