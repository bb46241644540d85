// What the window remembers between runs, in one place: read once when a
// window opens, written when it closes or a remembered choice is made. A
// setting is one field here and one line in each of Load and Save.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace quillora {

struct TWindowSettings {
    // Empty until the window was first closed: the first start is centred
    // at the window's own size.
    QByteArray Geometry;
    bool OptionsBarShown = true;
    int AspectItem = 4; // "16:9"
    int UserAspectX = 5;
    int UserAspectY = 3;
    int FrameWidth = 4;
    QColor FrameBand = Qt::white;
    QColor FrameEdge = QColor(128, 128, 128);
    // The folder Load.. last opened a file from.
    QString OpenFolder;
    // Where Save as.. last wrote, and the type it wrote.
    QString SaveFolder;
    QString SaveType;
    // The quality of JPEG, WebP and AVIF saves, 1 to 100; 0: each format's own.
    int SaveQuality = 0;
    // Saves copy the loaded file's camera data (EXIF, without its location).
    bool KeepCameraData = false;

    // The stored settings; a value missing or out of range keeps its
    // default, so a damaged settings file never breaks the window.
    static TWindowSettings Load();
    void Save() const;
};

} // namespace quillora
