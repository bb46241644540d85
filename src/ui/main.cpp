#include "files/PictureFormats.h"
#include "ui/Unit11.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <memory>
#include <vector>

int main(int argc, char** argv) {
    quillora::EnsurePictureFormatsRegistered();
    QApplication app(argc, argv);
    // Only the name: a display name would be appended to every window
    // caption, and the caption reports the picture's sizes alone.
    QApplication::setApplicationName("Quillora");
    QApplication::setWindowIcon(QIcon::fromTheme("quillora", QIcon(":/quillora.png")));
    QApplication::setDesktopFileName("quillora");

    // Each file named on the command line (as a file manager's "Open with"
    // passes them) opens in a window of its own, as Load does; a failure
    // says why. The windows step down from the remembered place.
    const quillora::TWindowSettings settings = quillora::TWindowSettings::Load();
    QStringList files = QApplication::arguments().mid(1);
    if (files.isEmpty()) {
        files.push_back(QString());
    }
    std::vector<std::unique_ptr<quillora::TForm1>> forms;
    constexpr int kCascade = 28;
    for (const QString& file : files) {
        auto form = std::make_unique<quillora::TForm1>(nullptr, settings);
        if (settings.Geometry.isEmpty()) {
            if (const QScreen* screen = form->screen()) {
                form->move(screen->availableGeometry().center() - form->rect().center());
            }
        }
        const int step = static_cast<int>(forms.size()) * kCascade;
        form->move(form->pos() + QPoint(step, step));
        form->show();
        if (!file.isEmpty()) {
            form->OpenFile(file);
        }
        forms.push_back(std::move(form));
    }
    return QApplication::exec();
}
