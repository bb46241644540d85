/*
 * Saves a picture to a file whose extension picks the writer from a fixed table of formats, after
 * the name, the extension and the requested quality have been checked. WritePicture turns any
 * graphic into a bitmap, converts the pixels to sRGB when the format cannot carry a profile, fits
 * the EXIF block, and routes every encode through one function that picks among a format's up to
 * three writers. A target size is met by bisecting qualities in memory before any file exists; the
 * chosen bytes then go to a new file stream that is committed under the given name or the first
 * free candidate. On failure the caller still learns the name the save would have used, and
 * attributes are only applied after a success.
 */
#include "files/save2file.h"

#include "complib/bitmapStuff.h"
#include "complib/jpeg2000/jpeg2000bitmap.h"
#include "files/AvifWriter.h"
#include "files/EmfWriter.h"
#include "files/GifWriter.h"
#include "files/JpegWriter.h"
#include "files/PngWriter.h"
#include "files/TgaWriter.h"
#include "files/WebpWriter.h"
#include "files/colour/SrgbConversion.h"
#include "files/readers/ExifPatch.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace quillora {

namespace {

// FileNamePart cuts at the last of these, so forward and back slashes and a drive colon all end
// the folder part.
constexpr std::string_view kPathDelimiters = "/\\:";

bool Exists(const std::string& name) {
    // lstat: a link counts even when it dangles, as a folder does; link()
    // would refuse the name all the same.
    struct stat info {};
    // Any failure of lstat, not only a missing name, makes the name count as free.
    return ::lstat(name.c_str(), &info) == 0;
}

// The quality argument is not used: every JPEG 2000 save is made non-lossless at the fixed setting
// below, whether or not metadata is passed.
void WriteJpeg2000Tagged(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata,
                         int /*quality*/) {
    TJpeg2000Bitmap jpeg2000;
    jpeg2000.SetLossless(false);
    jpeg2000.SetQuality(97);
    // Assign carries the transparency settings along; JPEG 2000 files
    // ignore them. The file has no place for EXIF.
    jpeg2000.Assign(&bitmap);
    // Only the profile part of the metadata is used by this writer.
    jpeg2000.SetIccProfile(metadata.IccProfile);
    jpeg2000.SaveToStream(stream);
}

void WriteJpeg2000(const TBitmap& bitmap, TStream& stream) {
    // The table's plain writer: the tagged writer with empty metadata and the default quality.
    WriteJpeg2000Tagged(bitmap, stream, {}, 0);
}

void WriteJpegTagged(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata,
                     int quality) {
    // A quality of 0 selects the format's own constant, matching the quality writers' meaning of
    // 0.
    WriteJpegWithMetadata(bitmap, stream, quality != 0 ? quality : kJpegQuality, metadata);
}

void WritePngTagged(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata,
                    int /*quality*/) {
    WritePng(bitmap, stream, metadata);
}

void WriteWebpTagged(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata,
                     int quality) {
    WriteWebpWithMetadata(bitmap, stream, quality != 0 ? quality : kWebpQuality, metadata);
}

void WriteAvifTagged(const TBitmap& bitmap, TStream& stream, const TWriteMetadata& metadata,
                     int quality) {
    WriteAvifWithMetadata(bitmap, stream, quality != 0 ? quality : kAvifQuality, metadata);
}

constexpr std::string_view kBmp[] = {".bmp"};
constexpr std::string_view kJpeg2000[] = {".jp2", ".jpc", ".j2k"};
constexpr std::string_view kTga[] = {".tga"};
constexpr std::string_view kJpeg[] = {".jpg", ".jpeg"};
constexpr std::string_view kPng[] = {".png"};
constexpr std::string_view kGif[] = {".gif"};
constexpr std::string_view kEmf[] = {".emf"};
constexpr std::string_view kWebp[] = {".webp"};
constexpr std::string_view kAvif[] = {".avif"};

// A non-null WriteAtQuality is what SaveGraphicToFile requires before it accepts a quality or
// target size. A non-null WriteTagged decides whether a profile and EXIF go into the file or the
// pixels are converted instead.
constexpr TSaveFormat kSaveFormats[] = {
    {"Windows Bitmap", kBmp, WriteBmp},
    {"JPEG 2000", kJpeg2000, WriteJpeg2000, nullptr, WriteJpeg2000Tagged},
    {"Targa Image", kTga, WriteTga},
    {"JPEG Image", kJpeg, WriteJpeg, WriteJpegAtQuality, WriteJpegTagged},
    {"Portable Networks Graphic", kPng, WritePng, nullptr, WritePngTagged},
    {"GIF Image", kGif, WriteGif},
    {"Enhanced Metafile", kEmf, WriteEmf},
    {"WebP Image", kWebp, WriteWebp, WriteWebpAtQuality, WriteWebpTagged},
    {"AVIF Image", kAvif, WriteAvif, WriteAvifAtQuality, WriteAvifTagged},
};

void ApplyAttributes(const std::string& fileName, uint32_t attributes) {
    // Only faReadOnly acts; the current mode is read first so that only the three write bits
    // (0222) are cleared and every other bit is kept.
    if ((attributes & faReadOnly) == 0) {
        return;
    }
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0) {
        // As with the platform call this stands in for, a failure is ignored.
        (void)::chmod(fileName.c_str(), info.st_mode & ~static_cast<mode_t>(0222));
    }
}

// Encodes the picture at a quality (0: the format's own) into a stream.
using TEncode = std::function<void(TStream& stream, int quality)>;

// The highest quality up to ceiling whose file fits into target bytes, by
// bisection; its bytes land in best. Raises when even quality 1 does not fit.
int FitTargetSize(const TEncode& encode, uint64_t target, int ceiling, std::vector<uint8_t>& best) {
    int low = kLowestQuality;
    int high = ceiling;
    int chosen = 0;
    // The smallest size seen and its quality are kept only for the failure message.
    uint64_t smallest = UINT64_MAX;
    int smallestQuality = 0;
    // Example with ceiling 100 where qualities 1 to 60 fit: the tries run 50, 75, 62, 56, 59, 60,
    // 61 and end with 60 chosen after seven encodes.
    while (low <= high) {
        const int quality = low + (high - low) / 2;
        TMemoryStream encoded;
        encode(encoded, quality);
        const uint64_t size = encoded.Bytes().size();
        if (size < smallest) {
            smallest = size;
            smallestQuality = quality;
        }
        if (size <= target) {
            chosen = quality;
            // low only rises after a fit, so each later fit is at a higher quality and best ends
            // holding the chosen quality's bytes.
            best = std::move(encoded.Bytes());
            low = quality + 1;
        } else {
            high = quality - 1;
        }
    }
    // chosen stays 0 only when no tried quality fitted; real qualities start at kLowestQuality, so
    // 0 cannot be mistaken for a choice.
    if (chosen == 0) {
        throw Exception("The picture does not fit into " + std::to_string(target) +
                        " bytes: the smallest file, at quality " + std::to_string(smallestQuality) +
                        ", takes " + std::to_string(smallest) + " bytes; nothing was written");
    }
    return chosen;
}

// Writes to a temporary and returns the name the file was put in place under.
// writtenQuality receives the quality used (0 for the format's own).
std::string WritePicture(const std::string& fileName, bool keepName, const TGraphic& graphic,
                         const TSaveFormat& format, const TSaveQuality& quality,
                         const TSaveExtras& extras, int& writtenQuality) {
    // A graphic that is not a TBitmap is rendered into converted, which must outlive every later
    // use of bitmap.
    const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic);
    std::unique_ptr<TBitmap> converted;
    if (bitmap == nullptr) {
        converted = GraphicToBitmap(&graphic, true);
        bitmap = converted.get();
    }
    if (bitmap->Empty()) {
        // An empty file under a picture's name would be reported as a save.
        throw EInvalidGraphic("Cannot save an empty picture");
    }
    const bool tagged = format.WriteTagged != nullptr;
    TBitmap inSrgb;
    // Formats with WriteTagged keep their pixels and carry the profile; only the others get an
    // sRGB copy, moved to 24 bits first.
    if (!extras.IccProfile.empty() && !tagged) {
        // The file gets no profile: the pixels are converted instead.
        inSrgb.Assign(bitmap);
        if (inSrgb.PixelFormat() != pf24bit) {
            inSrgb.SetPixelFormat(pf24bit);
        }
        ConvertToSrgb(inSrgb, extras.IccProfile);
        bitmap = &inSrgb;
    }
    // Fitted once the picture's size is final; a damaged block comes back
    // empty and is left out.
    const std::vector<uint8_t> exif =
        !tagged || extras.Exif.empty()
            ? std::vector<uint8_t>{}
            : PatchExif(extras.Exif, {static_cast<uint32_t>(bitmap->Width()),
                                      static_cast<uint32_t>(bitmap->Height()), extras.KeepGps});
    // The profile goes into the metadata only for tagged formats; for the others the pixels have
    // already been converted.
    const TWriteMetadata metadata{tagged ? ByteSpan(extras.IccProfile) : ByteSpan{}, exif};
    const bool withMetadata = !metadata.IccProfile.empty() || !metadata.Exif.empty();
    // Without anything to add, the format's own writers: their bytes stay
    // exactly as they always were.
    const TEncode encode = [&](TStream& stream, int at) {
        // withMetadata implies tagged, because both the profile and the EXIF stay empty for
        // untagged formats, so WriteTagged is non-null here.
        if (withMetadata) {
            format.WriteTagged(*bitmap, stream, metadata, at);
        } else if (at != 0) {
            format.WriteAtQuality(*bitmap, stream, at);
        } else {
            format.Write(*bitmap, stream);
        }
    };
    writtenQuality = 0;
    std::vector<uint8_t> fitted;
    if (quality.TargetSize != 0) {
        // Searched in memory, so that a target that cannot be met leaves no file.
        writtenQuality =
            FitTargetSize(encode, quality.TargetSize,
                          quality.Quality != 0 ? quality.Quality : kHighestQuality, fitted);
    }
    TNewFileStream stream(fileName);
    // writtenQuality is nonzero here only after a successful search, whose bytes are written as
    // they are rather than encoded again.
    if (writtenQuality != 0) {
        stream.Write(fitted.data(), fitted.size());
    } else {
        encode(stream, quality.Quality);
        // Without a target, the requested quality (0 for the default) is the one written.
        writtenQuality = quality.Quality;
    }
    if (keepName) {
        stream.Commit();
        return fileName;
    }
    // The stream is handed candidates 0, 1, 2, … by number: "photo.jpg", "photo[1].jpg",
    // "photo[2].jpg" and so on.
    return stream.CommitToFreeName([&](uint64_t n) { return FreeNameCandidate(fileName, n); });
}

} // namespace

std::span<const TSaveFormat> SaveFormats() {
    // A view of the static table, valid for the whole run of the program.
    return kSaveFormats;
}

std::string SaveFormatsFilter() {
    std::string filter;
    for (const TSaveFormat& format : kSaveFormats) {
        if (!filter.empty()) {
            filter += '|';
        }
        // For JPEG this adds "JPEG Image (*.jpg)|*.jpg;*.jpeg": the description shows only the
        // first extension, while the pattern lists them all.
        filter +=
            std::string(format.Description) + " (*" + std::string(format.Extensions[0]) + ")|";
        for (size_t i = 0; i < format.Extensions.size(); ++i) {
            filter += (i == 0 ? "*" : ";*") + std::string(format.Extensions[i]);
        }
    }
    return filter;
}

const TSaveFormat* FindSaveFormat(std::string_view fileName) {
    // Lower-cased so that "Photo.JPEG" gives ".jpeg" and matches the lower-case table entries; the
    // first format listing the extension wins.
    const std::string extension = AnsiLowerCase(FileExtension(fileName));
    for (const TSaveFormat& format : kSaveFormats) {
        for (const std::string_view candidate : format.Extensions) {
            if (candidate == extension) {
                return &format;
            }
        }
    }
    return nullptr;
}

bool IsValidFileName(std::string_view name) {
    // An empty name fails, as does any name holding a separator such as '/' or ':'.
    return !name.empty() && name.find_first_of(InvalidFileNameChars) == std::string_view::npos;
}

std::string FileNamePart(std::string_view name) {
    const size_t delimiter = name.find_last_of(kPathDelimiters);
    // "C:\pics\a.png" gives "a.png"; a name ending in a delimiter gives "", which IsValidFileName
    // rejects.
    return std::string(delimiter == std::string_view::npos ? name : name.substr(delimiter + 1));
}

std::string FreeNameCandidate(const std::string& name, uint64_t n) {
    // Candidate 0 is the name itself, so UniqueFileName tries the name as given first.
    if (n == 0) {
        return name;
    }
    const std::string extension = FileExtension(name);
    return name.substr(0, name.size() - extension.size()) + "[" + std::to_string(n) + "]" +
           extension;
}

std::string UniqueFileName(const std::string& name) {
    // Has no upper bound: it ends only when a free candidate is found, and that only holds at the
    // moment of the check.
    for (uint64_t n = 0;; ++n) {
        std::string candidate = FreeNameCandidate(name, n);
        if (!Exists(candidate)) {
            return candidate;
        }
    }
}

void SaveGraphicToFile(const std::string& fileName, const TGraphic& graphic, uint32_t attributes,
                       bool keepName, std::string& savedName) {
    // Default quality and empty extras, so the format's own writer is used and the return value is
    // dropped.
    SaveGraphicToFile(fileName, graphic, attributes, keepName, savedName, TSaveQuality{});
}

int SaveGraphicToFile(const std::string& fileName, const TGraphic& graphic, uint32_t attributes,
                      bool keepName, std::string& savedName, const TSaveQuality& quality,
                      const TSaveExtras& extras) {
    std::string name = fileName;
    int writtenQuality = 0;
    try {
        // The checks run in order and each one raises before anything is encoded or created.
        if (fileName.empty()) {
            throw Exception("The file name is empty");
        }
        if (!IsValidFileName(FileNamePart(fileName))) {
            throw Exception(fileName + " is an invalid file name");
        }
        const TSaveFormat* format = FindSaveFormat(fileName);
        if (format == nullptr) {
            const std::string extension = FileExtension(fileName);
            throw Exception(extension.empty()
                                ? "Cannot save a picture without a file name extension"
                                : "Cannot save pictures as \"" + extension + "\" files");
        }
        // 0 is allowed and means the format's default; negative values and values above 100 are
        // refused.
        if (quality.Quality < 0 || quality.Quality > kHighestQuality) {
            throw Exception("The quality must be a number from 1 to 100");
        }
        if ((quality.Quality != 0 || quality.TargetSize != 0) &&
            format->WriteAtQuality == nullptr) {
            throw Exception("Only JPEG, WebP and AVIF files are saved at a chosen quality or "
                            "size, not \"" +
                            FileExtension(fileName) + "\" files");
        }
        // writtenQuality is only set by WritePicture; it stays 0 when any check above fails.
        name = WritePicture(fileName, keepName, graphic, *format, quality, extras, writtenQuality);
    } catch (...) {
        // The name the save would have had. No attributes after a failure:
        // the name may belong to somebody else's file, which must not change.
        savedName = keepName || !IsValidFileName(FileNamePart(fileName)) ? fileName
                                                                         : UniqueFileName(fileName);
        // Rethrown as it is, so the caller sees the original exception type, such as
        // EInvalidGraphic for an empty picture.
        throw;
    }
    savedName = name;
    // Attributes go to the name actually used, which differs from fileName when a free candidate
    // was taken.
    ApplyAttributes(name, attributes);
    return writtenQuality;
}

} // namespace quillora
