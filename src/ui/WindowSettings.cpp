/*
 * Reads and writes TWindowSettings through one QSettings store in the user's scope. Load passes
 * each number through a range check and each colour through a validity check, so a missing or
 * damaged entry keeps the struct's own default. Save writes every field back under the same key
 * Load reads, so the keys in the two functions must stay paired.
 */
#include "ui/WindowSettings.h"

#include <QSettings>

namespace quillora {

namespace {

// ~/.config/quillora/quillora.conf
QSettings Store() {
    // A fresh QSettings is built on each call; Load and Save reach the same store through the same
    // organisation and application names, not through a shared object.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "quillora", "quillora");
}

// A key that is missing or does not convert leaves ok false; a value outside low..high, both ends
// included, is treated the same way. For example, options/aspect 6 against the range 0..5 gives
// the fallback 4.
int ReadInt(const QSettings& store, const char* key, int fallback, int low, int high) {
    bool ok = false;
    const int value = store.value(key).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

// A missing key gives an empty string, which makes an invalid colour and so the fallback. The
// "#rrggbb" text that Save writes through name() parses back here.
QColor ReadColor(const QSettings& store, const char* key, const QColor& fallback) {
    const QColor color(store.value(key).toString());
    return color.isValid() ? color : fallback;
}

} // namespace

TWindowSettings TWindowSettings::Load() {
    const QSettings store = Store();
    TWindowSettings s;
    s.Geometry = store.value("window/geometry").toByteArray();
    // A missing entry turns the bar on, the same as the struct's default.
    s.OptionsBarShown = store.value("options/shown", true).toBool();
    // Each fallback is the default-constructed field, so the defaults are set only in the header.
    s.AspectItem = ReadInt(store, "options/aspect", s.AspectItem, 0, 5);
    s.UserAspectX = ReadInt(store, "options/userAspectX", s.UserAspectX, 0, 40);
    s.UserAspectY = ReadInt(store, "options/userAspectY", s.UserAspectY, 0, 40);
    s.FrameWidth = ReadInt(store, "options/frameWidth", s.FrameWidth, 0, 50);
    s.FrameBand = ReadColor(store, "options/frameBand", s.FrameBand);
    s.FrameEdge = ReadColor(store, "options/frameEdge", s.FrameEdge);
    s.OpenFolder = store.value("open/folder").toString();
    s.SaveFolder = store.value("save/folder").toString();
    s.SaveType = store.value("save/type").toString();
    // 0 is inside the range on purpose: it stands for each format's own quality.
    s.SaveQuality = ReadInt(store, "save/quality", s.SaveQuality, 0, 100);
    // Only a plain "true" turns it on: anything damaged leaves the data at home.
    s.KeepCameraData = store.value("save/keepCameraData").toString() == "true";
    return s;
}

void TWindowSettings::Save() const {
    QSettings store = Store();
    store.setValue("window/geometry", Geometry);
    store.setValue("options/shown", OptionsBarShown);
    store.setValue("options/aspect", AspectItem);
    store.setValue("options/userAspectX", UserAspectX);
    store.setValue("options/userAspectY", UserAspectY);
    store.setValue("options/frameWidth", FrameWidth);
    store.setValue("options/frameBand", FrameBand.name());
    store.setValue("options/frameEdge", FrameEdge.name());
    store.setValue("open/folder", OpenFolder);
    store.setValue("save/folder", SaveFolder);
    store.setValue("save/type", SaveType);
    store.setValue("save/quality", SaveQuality);
    // Written as a bool; Load reads it back through toString, which gives "true" for a true value.
    store.setValue("save/keepCameraData", KeepCameraData);
}

} // namespace quillora
