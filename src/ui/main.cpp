#include "files/PictureFormats.h"
#include "ui/Unit11.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char** argv) {
    quillora::EnsurePictureFormatsRegistered();
    QApplication app(argc, argv);
    // Only the name: a display name would be appended to every window
    // caption, and the caption reports the picture's sizes alone.
    QApplication::setApplicationName("Quillora");
    QApplication::setWindowIcon(QIcon::fromTheme("quillora", QIcon(":/quillora.png")));
    QApplication::setDesktopFileName("quillora");

    quillora::TForm1 form;
    if (const QScreen* screen = form.screen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    form.show();
    // A file named on the command line (as a file manager's "Open with"
    // passes it) opens as Load does, and a failure says why.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        form.OpenCommandLine(arguments.mid(1));
    }
    return QApplication::exec();
}
