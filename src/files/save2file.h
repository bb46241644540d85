// Saving a picture by its file name's extension: the name checks, the free
// name that never overwrites a file, and the table of written formats.
#pragma once

#include "platform/Graphic.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillora {

// Characters a file-name part may not hold, on every platform, so that saved
// names stay portable.
inline constexpr std::string_view InvalidFileNameChars = "\"*/:<>?\\|";

// The read-only bit of the attributes argument; other bits are ignored.
inline constexpr uint32_t faReadOnly = 1;

// False when name is empty or holds one of InvalidFileNameChars.
bool IsValidFileName(std::string_view name);

// The text after the last '/', '\' or ':' (the whole name without one).
std::string FileNamePart(std::string_view name);

// The last '.' and what follows, when no '/', '\' or ':' comes after it;
// otherwise empty. "archive.tar.gz" -> ".gz", "photo." -> ".".
std::string SaveFileExtension(std::string_view name);

// name itself when no file of that name exists, else the first free name of
// the form "photo[1].jpg", "photo[2].jpg", ... (no extension: "scan[1]").
// Directories do not count as existing.
std::string UniqueFileName(const std::string& name);

// The lower-cased extension reduced to the key of the save table:
// ".jpc", ".j2k" (and any part of ".jpc.j2k") -> ".jp2", ".jpeg" -> ".jpg".
std::string SaveFormatKey(std::string_view fileName);

// Writes graphic in the format chosen by fileName's extension. Unless
// keepName, the name becomes UniqueFileName(fileName); savedName receives the
// name used, also on failure. The file is created exclusively and removed
// again when writing fails. attributes: faReadOnly makes the written file
// read-only; 0 changes nothing.
void SaveGraphicToFile(const std::string& fileName, const TGraphic& graphic, uint32_t attributes,
                       bool keepName, std::string& savedName);

} // namespace quillora
