// Clipboard format numbers of the picture registry beyond the platform's own
// (2 bitmap, 3 metafile picture, 14 enhanced metafile).
#pragma once

#include <cstdint>

namespace quillora {

// Stands for the "GIF Image" format the GIF unit registers with the desktop;
// registered formats are numbered from 0xC000 up, clear of the fixed ones.
inline constexpr uint32_t kGifClipboardFormat = 0xC000;

} // namespace quillora
