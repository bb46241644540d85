/*
 * Turns the -o pattern and an input path into an output name, makes the output's folder, and
 * renders names and messages so that each stays on one line of output. PrepareOutput expands the
 * pattern through ExpandOutputPattern before creating any folder, so a {name} or {ext} that would
 * leave the folder fails before anything is made on disk.
 */
#include "cli/CliOutputPattern.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quillora {

namespace fs = std::filesystem;

std::string ExpandOutputPattern(const std::string& pattern, const std::string& input) {
    const fs::path path(input);
    // For "photos/cat.jpg" dir is "photos", name "cat" and ext "jpg"; for "cat.jpg" the parent
    // path is empty, so dir becomes ".".
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    std::string ext = path.extension().string();
    if (!ext.empty()) {
        // extension() keeps its leading dot; only the last one counts, so "cat.tar.gz" gives ext
        // "gz" and name "cat.tar".
        ext.erase(0, 1);
    }
    const std::string name = path.stem().string();
    auto value = [&input](const char* placeholder, const std::string& text) -> const std::string& {
        if (text == "." || text == ".." || text.find('/') != std::string::npos) {
            throw TOutputNameError(std::string(placeholder) + " of " + QuotedName(input) +
                                   " would be \"" + text +
                                   "\", which cannot be part of an output name");
        }
        return text;
    };

    std::string result;
    size_t i = 0;
    while (i < pattern.size()) {
        // A brace that starts no known placeholder, as in "{size}", is copied as it is and
        // scanning goes on at the next character.
        if (pattern[i] == '{') {
            const std::string_view rest = std::string_view(pattern).substr(i);
            if (rest.starts_with("{name}")) {
                result += value("{name}", name);
                i += 6;
                continue;
            }
            if (rest.starts_with("{ext}")) {
                result += value("{ext}", ext);
                i += 5;
                continue;
            }
            if (rest.starts_with("{dir}")) {
                result += dir;
                i += 5;
                continue;
            }
        }
        result += pattern[i++];
    }
    return result;
}

std::string ResolvedPath(const std::string& fileName) {
    std::error_code error;
    fs::path path = fs::absolute(fileName, error);
    // absolute can fail, for instance when the current folder cannot be read; the name is then
    // only normalised as typed.
    if (error) {
        return fs::path(fileName).lexically_normal().string();
    }
    // weakly_canonical follows the links of the part of the path that exists; if it fails, the
    // absolute path is normalised lexically.
    const fs::path resolved = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : resolved).string();
}

std::string QuotedName(const std::string& name) {
    auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::none_of(name.begin(), name.end(), control)) {
        return name;
    }
    std::string quoted;
    size_t i = 0;
    // The name is split into runs: plain runs go in '...' with each ' written as '\'', control
    // runs go in $'...'; "a\nb" gives 'a'$'\n''b'.
    while (i < name.size()) {
        const bool escaped = control(name[i]);
        quoted += escaped ? "$'" : "'";
        for (; i < name.size() && control(name[i]) == escaped; ++i) {
            const char c = name[i];
            if (!escaped) {
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            } else if (c == '\n') {
                quoted += "\\n";
            } else if (c == '\t') {
                quoted += "\\t";
            } else if (c == '\r') {
                quoted += "\\r";
            } else {
                // Other control characters become three octal digits, so ESC (0x1B) is written
                // \033.
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
                quoted += octal;
            }
        }
        quoted += "'";
    }
    return quoted;
}

std::string LineText(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            line += octal;
        }
    }
    return line;
}

bool HasNamePlaceholder(const std::string& pattern) {
    return pattern.find("{name}") != std::string::npos;
}

std::string PrepareOutput(const std::string& pattern, const std::string& input) {
    std::string output = ExpandOutputPattern(pattern, input);
    const fs::path folder = fs::path(output).parent_path();
    // A bare name like "out.jpg" has no parent path, so nothing is created; an existing folder is
    // not an error.
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            throw std::runtime_error("Cannot create folder \"" + folder.string() + "\". " +
                                     error.message());
        }
    }
    return output;
}

} // namespace quillora
