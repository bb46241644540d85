// The error classes of the program. Every failure is an Exception with a fixed
// message text; the window's one error report shows Message().
#pragma once

#include <stdexcept>
#include <string>

namespace quillora {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define QUILLORA_EXCEPTION(Name, Base)                                                             \
    class Name : public Base {                                                                     \
      public:                                                                                      \
        using Base::Base;                                                                          \
    }

QUILLORA_EXCEPTION(EInvalidGraphic, Exception);
QUILLORA_EXCEPTION(EInvalidGraphicOperation, Exception);
QUILLORA_EXCEPTION(EStreamError, Exception);
QUILLORA_EXCEPTION(EReadError, EStreamError);
QUILLORA_EXCEPTION(EWriteError, EStreamError);
QUILLORA_EXCEPTION(EFileStreamError, EStreamError);
QUILLORA_EXCEPTION(EFOpenError, EFileStreamError);
QUILLORA_EXCEPTION(EFCreateError, EFileStreamError);
QUILLORA_EXCEPTION(EOutOfMemory, Exception);
QUILLORA_EXCEPTION(EOutOfResources, Exception);
QUILLORA_EXCEPTION(EConvertError, Exception);
QUILLORA_EXCEPTION(EAssertionFailed, Exception);

#undef QUILLORA_EXCEPTION

// Fixed message texts of the platform.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SScanLine = "Scan line index out of range";
inline constexpr const char* SOutOfMemory = "Out of memory";

// "Cannot open file "%s". %s" with the expanded name and the system's reason.
EFOpenError MakeOpenError(const std::string& fileName, int errorNumber);
// "Cannot create file "%s". %s".
EFCreateError MakeCreateError(const std::string& fileName, int errorNumber);
// "Cannot write "%s": %s" with the name as given and the system's reason.
EWriteError MakeWriteError(const std::string& fileName, int errorNumber);
// "%s (%s, line %d)"
EAssertionFailed MakeAssertionFailed(const std::string& message, const std::string& file, int line);

// Raises EOutOfMemory in place of std::bad_alloc so that callers see one class.
[[noreturn]] void RaiseOutOfMemory();

} // namespace quillora
