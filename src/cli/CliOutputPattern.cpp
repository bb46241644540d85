#include "cli/CliOutputPattern.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quillora {

namespace fs = std::filesystem;

std::string ExpandOutputPattern(const std::string& pattern, const std::string& input) {
    const fs::path path(input);
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    std::string ext = path.extension().string();
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    const std::string name = path.stem().string();

    std::string result;
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '{') {
            const std::string_view rest = std::string_view(pattern).substr(i);
            if (rest.starts_with("{name}")) {
                result += name;
                i += 6;
                continue;
            }
            if (rest.starts_with("{ext}")) {
                result += ext;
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

bool HasNamePlaceholder(const std::string& pattern) {
    return pattern.find("{name}") != std::string::npos;
}

std::string PrepareOutput(const std::string& pattern, const std::string& input) {
    std::string output = ExpandOutputPattern(pattern, input);
    const fs::path folder = fs::path(output).parent_path();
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
