/*
 * Creates one window per file name, or one window when the list is empty. Each window is stepped
 * right and down from the one before, shown, and then given its file. Every window is handed to
 * the caller, which owns them.
 */
#include "ui/OpenWindows.h"

#include <QScreen>

namespace quillora {

namespace {
// How far each further window steps right and down.
constexpr int kCascade = 28;
} // namespace

std::vector<std::unique_ptr<TForm1>> OpenWindows(const QStringList& files,
                                                 const TWindowSettings& settings) {
    QStringList names = files;
    if (names.isEmpty()) {
        // The empty name stands for a window without a picture, so OpenFile is skipped for it.
        names.push_back(QString());
    }
    std::vector<std::unique_ptr<TForm1>> forms;
    for (const QString& name : names) {
        auto form = std::make_unique<TForm1>(nullptr, settings);
        if (settings.Geometry.isEmpty()) {
            if (const QScreen* screen = form->screen()) {
                // With no remembered geometry, the window is first centred on its screen.
                form->move(screen->availableGeometry().center() - form->rect().center());
            }
        }
        // Example: the third window, at index 2, moves 56 pixels right and 56 down.
        const int step = static_cast<int>(forms.size()) * kCascade;
        form->move(form->pos() + QPoint(step, step));
        form->show();
        if (!name.isEmpty()) {
            form->OpenFile(name);
        }
        forms.push_back(std::move(form));
    }
    return forms;
}

} // namespace quillora
