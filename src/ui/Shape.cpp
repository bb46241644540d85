/*
 * Paints a filled rectangle with a one-pixel outline in the widget's two colours, repaints after
 * each colour change, and reports each mouse press's button through MouseDown.
 */
#include "ui/Shape.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillora {

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(const QColor& color) {
    FBrush = color;
    update();
}

void TShape::SetPenColor(const QColor& color) {
    FPen = color;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(FPen, 1));
    painter.setBrush(FBrush);
    // Shrinking the rectangle by one keeps the outline's right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TShape::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button());
}

} // namespace quillora
