// Running a reader over the shared decoder suites: the manifest's entries,
// their tolerances and the verdict for each kind of file (valid files must
// match, questionable ones match the reference or an alternative or fail
// cleanly, bad ones fail cleanly or decode).
#pragma once

#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quillora::test {

struct SuiteEntry {
    std::string File; // relative to SuiteDir()
    std::string Kind; // valid, questionable or bad
    std::string Reference;
    std::string Tolerance;
    std::vector<std::string> Alternatives;
};

// The manifest's entries whose file starts with prefix and has extension.
inline std::vector<SuiteEntry> SuiteEntries(const std::string& prefix,
                                            const std::string& extension) {
    std::vector<SuiteEntry> entries;
    std::ifstream manifest(SuiteDir() + "/MANIFEST.tsv");
    std::string line;
    const std::regex alternative(R"(refs/\S+\.alt\d+\.ppm)");
    while (std::getline(manifest, line)) {
        std::vector<std::string> columns;
        std::stringstream split(line);
        for (std::string column; std::getline(split, column, '\t');) {
            columns.push_back(column);
        }
        if (columns.size() < 10 || columns[0].rfind(prefix, 0) != 0 || columns[1] != extension) {
            continue;
        }
        SuiteEntry entry{columns[0], columns[2], columns[6], columns[7], {}};
        for (auto it = std::sregex_iterator(columns[9].begin(), columns[9].end(), alternative);
             it != std::sregex_iterator(); ++it) {
            entry.Alternatives.push_back(it->str());
        }
        entries.push_back(entry);
    }
    return entries;
}

inline bool WithinTolerance(const RgbImage& decoded, const RgbImage& reference,
                            const std::string& tolerance) {
    const int diff = MaxDiff(decoded, reference);
    if (diff < 0) {
        return false;
    }
    if (tolerance == "exact") {
        return diff == 0;
    }
    if (tolerance.rfind("maxdiff:", 0) == 0) {
        return diff <= std::stoi(tolerance.substr(8));
    }
    if (tolerance.rfind("psnr:", 0) == 0) {
        return diff == 0 || Psnr(decoded, reference) >= std::stod(tolerance.substr(5));
    }
    ADD_FAILURE() << "unknown tolerance " << tolerance;
    return false;
}

// decode loads a suite file (full path) or raises quillora::Exception. Prints
// what each questionable and bad file did.
inline void CheckSuite(const std::vector<SuiteEntry>& entries,
                       const std::function<RgbImage(const std::string&)>& decode) {
    const std::string root = SuiteDir() + "/";
    for (const SuiteEntry& entry : entries) {
        SCOPED_TRACE(entry.File);
        RgbImage decoded;
        std::string failure;
        try {
            decoded = decode(root + entry.File);
        } catch (const Exception& e) {
            failure = e.what();
        }
        if (entry.Kind == "bad") {
            std::cout << "[bad] " << entry.File << ": "
                      << (failure.empty() ? "decoded" : "refused: " + failure) << "\n";
            continue;
        }
        if (entry.Kind == "valid") {
            ASSERT_TRUE(failure.empty()) << failure;
            EXPECT_TRUE(WithinTolerance(decoded, ReadPpm(root + entry.Reference), entry.Tolerance))
                << "maxdiff " << MaxDiff(decoded, ReadPpm(root + entry.Reference));
            continue;
        }
        std::string verdict = "refused: " + failure;
        if (failure.empty()) {
            verdict = "MISMATCH";
            if (WithinTolerance(decoded, ReadPpm(root + entry.Reference), entry.Tolerance)) {
                verdict = "matches the reference";
            }
            for (const std::string& alt : entry.Alternatives) {
                if (verdict == "MISMATCH" &&
                    WithinTolerance(decoded, ReadPpm(root + alt), entry.Tolerance)) {
                    verdict = "matches " + alt;
                }
            }
        }
        EXPECT_NE(verdict, "MISMATCH");
        std::cout << "[questionable] " << entry.File << ": " << verdict << "\n";
    }
}

} // namespace quillora::test
