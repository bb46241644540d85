// The windows the program starts with.
#pragma once

#include "ui/Unit11.h"
#include "ui/WindowSettings.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace quillora {

// One shown window for each file named (as a file manager's "Open with"
// passes them), or one without a picture when none is. Each opens its file
// as Load does, a failure saying why in its own window; they step down from
// the remembered place, or from the screen's centre on the first start.
std::vector<std::unique_ptr<TForm1>> OpenWindows(const QStringList& files,
                                                 const TWindowSettings& settings);

} // namespace quillora
