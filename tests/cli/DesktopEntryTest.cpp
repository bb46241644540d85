// The desktop entry offers exactly the readable formats the shared MIME
// database knows: a new reader must not be left out of "Open with", and no
// type may be claimed that nothing reads.
#include "files/PictureFormats.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace quillora {
namespace {

// This is the shared MIME glob list, holding one weight:type:glob entry per line with optional
// trailing fields.
const char* const kGlobs = "/usr/share/mime/globs2";
// The desktop entry lives in the source tree's data folder, found relative to the test data
// folder.
const std::string kDesktopEntry =
    std::string(QUILLORA_TEST_DATA) + "/../../data/org.quillora.Quillora.desktop";

// Lower-cased extension -> image MIME types, from "weight:type:*.ext" lines.
std::map<std::string, std::set<std::string>> ImageTypesByExtension() {
    std::map<std::string, std::set<std::string>> types;
    std::ifstream in(kGlobs);
    std::string line;
    while (std::getline(in, line)) {
        // If a line has no colon, first is npos, first + 1 wraps to 0, and second is npos as well,
        // so the check below skips the line.
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (line.empty() || line[0] == '#' || second == std::string::npos) {
            continue;
        }
        const std::string type = line.substr(first + 1, second - first - 1);
        // The glob ends at the next colon, or at the end of the line if there is none. For
        // example, 50:image/png:*.png gives type image/png and glob *.png.
        std::string glob = line.substr(second + 1, line.find(':', second + 1) - second - 1);
        // A line is kept only when its type starts with image/ and its glob is *. followed by a
        // plain extension. A glob with another wildcard after the dot is skipped.
        if (type.rfind("image/", 0) != 0 || glob.rfind("*.", 0) != 0 ||
            glob.find_first_of("*?[", 2) != std::string::npos) {
            continue;
        }
        for (char& c : glob) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The leading *. is dropped, and a type reached from several globs is stored once per
        // extension.
        types[glob.substr(2)].insert(type);
    }
    return types;
}

std::set<std::string> DesktopMimeTypes() {
    std::ifstream in(kDesktopEntry);
    std::string line;
    std::set<std::string> types;
    while (std::getline(in, line)) {
        if (line.rfind("MimeType=", 0) == 0) {
            // The 9 skipped characters are MimeType=. A trailing semicolon yields no empty item,
            // because getline stops at the end of the list.
            std::istringstream list(line.substr(9));
            std::string type;
            while (std::getline(list, type, ';')) {
                types.insert(type);
            }
        }
    }
    return types;
}

TEST(DesktopEntry, ListsTheImageTypeOfEveryReadableExtensionAndNothingElse) {
    // Without the database there is nothing to compare against, so the test is skipped rather than
    // failed.
    if (!std::filesystem::exists(kGlobs)) {
        GTEST_SKIP() << "no shared MIME database";
    }
    // Registration has to happen before FileFormats is read, or the list of readers would be
    // empty.
    EnsurePictureFormatsRegistered();
    const auto byExtension = ImageTypesByExtension();
    const std::set<std::string> listed = DesktopMimeTypes();
    ASSERT_FALSE(listed.empty());

    std::set<std::string> readable;
    // A registered extension that the database does not know is skipped. Every image type the
    // database gives for a known extension must appear in the desktop entry.
    for (const TFileFormat& format : FileFormats().Entries()) {
        const auto found = byExtension.find(format.Extension);
        if (found == byExtension.end()) {
            continue;
        }
        for (const std::string& type : found->second) {
            readable.insert(type);
            EXPECT_TRUE(listed.count(type)) << type << " (." << format.Extension << ") missing";
        }
    }
    // The reverse check: a listed type that no registered extension maps to fails the test.
    for (const std::string& type : listed) {
        EXPECT_TRUE(readable.count(type)) << type << " is listed but no reader takes it";
    }
}

} // namespace
} // namespace quillora
