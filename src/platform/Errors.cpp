/*
 * Builds the program's file and assertion exceptions from fixed message patterns, adding the
 * system's text for an error number taken from std::system_category. Open and create errors show
 * the name made absolute and lexically normalised, or the name as given when it cannot be made
 * absolute. Write errors always show the name as given. RaiseOutOfMemory throws EOutOfMemory with
 * its fixed text.
 */
#include "platform/Errors.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace quillora {

namespace {

std::string ExpandFileName(const std::string& fileName) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(fileName, ec);
    return ec ? fileName : absolute.lexically_normal().string();
}

std::string SystemText(int errorNumber) {
    return std::system_category().message(errorNumber);
}

} // namespace

EFOpenError MakeOpenError(const std::string& fileName, int errorNumber) {
    return EFOpenError("Cannot open file \"" + ExpandFileName(fileName) + "\". " +
                       SystemText(errorNumber));
}

EFCreateError MakeCreateError(const std::string& fileName, int errorNumber) {
    return EFCreateError("Cannot create file \"" + ExpandFileName(fileName) + "\". " +
                         SystemText(errorNumber));
}

EWriteError MakeWriteError(const std::string& fileName, int errorNumber) {
    return EWriteError("Cannot write \"" + fileName + "\": " + SystemText(errorNumber));
}

EAssertionFailed MakeAssertionFailed(const std::string& message, const std::string& file,
                                     int line) {
    return EAssertionFailed(message + " (" + file + ", line " + std::to_string(line) + ")");
}

void RaiseOutOfMemory() {
    throw EOutOfMemory(SOutOfMemory);
}

} // namespace quillora
