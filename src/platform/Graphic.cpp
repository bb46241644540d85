/*
 * Defines the root class descriptor, whose null Parent ends every InheritsFrom walk. It also
 * defines that walk, in which a class inherits from itself, and loading from a mapped file.
 */
#include "platform/Graphic.h"

namespace quillora {

const TGraphicClass TGraphicClassRef{"TGraphic", nullptr, nullptr};

bool TGraphicClass::InheritsFrom(const TGraphicClass& other) const {
    for (const TGraphicClass* c = this; c != nullptr; c = c->Parent) {
        if (c == &other) {
            return true;
        }
    }
    return false;
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    const TMappedFile file(fileName);
    file.Read([this](ByteSpan bytes) { LoadFromStream(bytes); });
}

} // namespace quillora
