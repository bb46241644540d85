#include "files/PictureFormats.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
    quillora::EnsurePictureFormatsRegistered();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillora");
    QWidget window;
    window.setWindowTitle("Quillora");
    window.resize(464, 417);
    if (const QScreen* screen = window.screen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    return QApplication::exec();
}
