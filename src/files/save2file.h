// Saving a picture by its file name's extension: the name checks, the free
// name that never overwrites anything, and the table of written formats.
#pragma once

#include "files/WriteMetadata.h"
#include "platform/Graphic.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

class TBitmap;
class TStream;

// Characters a file-name part may not hold, on every platform, so that saved
// names stay portable.
inline constexpr std::string_view InvalidFileNameChars = "\"*/:<>?\\|";

// The read-only bit of the attributes argument; other bits are ignored.
inline constexpr uint32_t faReadOnly = 1;

// One format a picture can be saved in: the save dialog's description, the
// extensions that choose it (lower case, with the dot; the first is its
// own), and its writer.
struct TSaveFormat {
    std::string_view Description;
    std::span<const std::string_view> Extensions;
    void (*Write)(const TBitmap& bitmap, TStream& stream);
    // Lossy formats only: the writer at a chosen quality, 1 to 100.
    void (*WriteAtQuality)(const TBitmap& bitmap, TStream& stream, int quality) = nullptr;
    // Where the format can carry them: the writer that puts a colour profile
    // and an EXIF block into the file as well; quality 0 is the format's own
    // (and the only one for formats without WriteAtQuality).
    void (*WriteTagged)(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata,
                        int quality) = nullptr;
};

// A lossy save's choices beyond its format; 0 leaves the format's default.
struct TSaveQuality {
    // 1 to 100.
    int Quality = 0;
    // The largest file in bytes: the highest quality whose file fits is
    // searched (up to Quality when that is set too).
    uint64_t TargetSize = 0;
};

// What a save copies from the opened file, on the user's request; empty
// parts copy nothing, and with both empty the file is as without them.
struct TSaveExtras {
    // The profile the pixels are still in: written where the format carries
    // profiles, otherwise the pixels are converted to sRGB for the file.
    std::vector<uint8_t> IccProfile{};
    // The camera's EXIF block, fitted to the saved picture (orientation 1,
    // its size, no thumbnail, no GPS unless KeepGps) where the format
    // carries EXIF; a damaged block is left out.
    std::vector<uint8_t> Exif{};
    bool KeepGps = false;
};

inline constexpr int kLowestQuality = 1;
inline constexpr int kHighestQuality = 100;
// Encodes a target-size search may make: a bisection over 1 to 100.
inline constexpr int kMaxTargetSizeEncodes = 7;

// Every saveable format, in the save dialog's order.
std::span<const TSaveFormat> SaveFormats();

// The save dialog's filter text made from SaveFormats():
// "Windows Bitmap (*.bmp)|*.bmp|JPEG 2000 (*.jp2)|*.jp2;*.jpc;*.j2k|...".
std::string SaveFormatsFilter();

// The format whose extensions include fileName's whole extension, in any
// case; null for any other name ("x.j2", "x.", "x").
const TSaveFormat* FindSaveFormat(std::string_view fileName);

// False when name is empty or holds one of InvalidFileNameChars.
bool IsValidFileName(std::string_view name);

// The text after the last '/', '\' or ':' (the whole name without one).
std::string FileNamePart(std::string_view name);

// The n-th name tried by the free-name rule: name itself for 0, else
// "photo[n].jpg" (no extension: "scan[n]").
std::string FreeNameCandidate(const std::string& name, uint64_t n);

// The first candidate under which nothing exists (a file, a folder, a link,
// dangling or not). Only a hint: saving claims its name when it links the
// file into place.
std::string UniqueFileName(const std::string& name);

// Writes graphic in the format chosen by fileName's extension, all or
// nothing. Unless keepName, the file takes the first free candidate name at
// the moment it is put in place, so that concurrent saves to one name all
// succeed; with keepName an existing name fails (EFCreateError). savedName
// receives the name used (on failure the name that would have been used).
// attributes: faReadOnly makes the written file read-only; 0 changes nothing.
void SaveGraphicToFile(const std::string& fileName, const TGraphic& graphic, uint32_t attributes,
                       bool keepName, std::string& savedName);

// SaveGraphicToFile at a chosen quality or within a target size, for the
// formats that have a quality (raises Exception for the others when either
// is set). A target size is searched in memory before anything is created;
// when even quality 1 does not fit, nothing is written and the message says
// the smallest size reached. Returns the quality written, 0 when the
// format's default was used.
int SaveGraphicToFile(const std::string& fileName, const TGraphic& graphic, uint32_t attributes,
                      bool keepName, std::string& savedName, const TSaveQuality& quality,
                      const TSaveExtras& extras = {});

} // namespace quillora
