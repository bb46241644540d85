#include "files/PictureFormats.h"
#include "ui/OpenWindows.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    quillora::EnsurePictureFormatsRegistered();
    QApplication app(argc, argv);
    // Only the name: a display name would be appended to every window
    // caption, and the caption reports the picture's sizes alone.
    QApplication::setApplicationName("Quillora");
    QApplication::setWindowIcon(QIcon::fromTheme("quillora", QIcon(":/quillora.png")));
    QApplication::setDesktopFileName("quillora");

    const auto windows =
        quillora::OpenWindows(QApplication::arguments().mid(1), quillora::TWindowSettings::Load());
    return QApplication::exec();
}
