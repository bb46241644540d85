// Runs readers over the shared decoder suites listed in MANIFEST.tsv: valid
// files must match their reference decode within the listed tolerance, bad
// files must fail with one of the program's errors, questionable files must
// match (the reference or a listed alternative) or fail cleanly.
#pragma once

#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillora::test {

struct SuiteEntry {
    std::string File;
    std::string Extension;
    std::string Kind; // valid, bad or questionable
    bool Transparent = false;
    std::string Reference;
    std::string Tolerance; // exact, maxdiff:N or psnr:N
    std::vector<std::string> Alternatives;
};

inline std::vector<SuiteEntry> ReadManifest(const std::set<std::string>& extensions) {
    std::vector<SuiteEntry> entries;
    std::ifstream in(SuiteDir() + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line); // column names
    const std::regex alternative(R"(refs/\S+\.alt\d+\.ppm)");
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() < 10 || extensions.count(fields[1]) == 0) {
            continue;
        }
        SuiteEntry e{fields[0], fields[1], fields[2], fields[5] == "1", fields[6], fields[7], {}};
        for (std::sregex_iterator m(fields[9].begin(), fields[9].end(), alternative), end; m != end;
             ++m) {
            e.Alternatives.push_back(m->str());
        }
        entries.push_back(e);
    }
    return entries;
}

inline bool WithinTolerance(const RgbImage& decoded, const RgbImage& reference,
                            const std::string& tolerance) {
    if (decoded.Width != reference.Width || decoded.Height != reference.Height) {
        return false;
    }
    if (tolerance == "exact") {
        return MaxDiff(decoded, reference) == 0;
    }
    if (tolerance.rfind("maxdiff:", 0) == 0) {
        return MaxDiff(decoded, reference) <= std::stoi(tolerance.substr(8));
    }
    if (tolerance.rfind("psnr:", 0) == 0) {
        return Psnr(decoded, reference) >= std::stod(tolerance.substr(5));
    }
    ADD_FAILURE() << "unknown tolerance " << tolerance;
    return false;
}

// Checks every manifest entry of the given extensions. transparentFlag says
// what the program's Transparent flag must be for an entry.
inline void CheckSuiteFiles(const std::set<std::string>& extensions,
                            const std::function<bool(const SuiteEntry&)>& transparentFlag) {
    EnsurePictureFormatsRegistered();
    const std::vector<SuiteEntry> entries = ReadManifest(extensions);
    EXPECT_FALSE(entries.empty());
    for (const SuiteEntry& e : entries) {
        SCOPED_TRACE(e.File);
        std::unique_ptr<TBitmap> loaded;
        try {
            loaded = LoadBitmapFromFile(SuiteDir() + "/" + e.File);
        } catch (const Exception& failure) {
            EXPECT_NE(e.Kind, "valid") << failure.what();
            continue;
        }
        EXPECT_NE(e.Kind, "bad") << "a damaged file was accepted";
        if (e.Reference == "-") {
            continue;
        }
        const RgbImage decoded = ToRgb(*loaded);
        bool matches =
            WithinTolerance(decoded, ReadPpm(SuiteDir() + "/" + e.Reference), e.Tolerance);
        for (const std::string& alternative : e.Alternatives) {
            matches = matches || WithinTolerance(decoded, ReadPpm(SuiteDir() + "/" + alternative),
                                                 e.Tolerance);
        }
        EXPECT_TRUE(matches) << decoded.Width << "x" << decoded.Height;
        EXPECT_EQ(loaded->Transparent(), transparentFlag(e));
    }
}

} // namespace quillora::test
