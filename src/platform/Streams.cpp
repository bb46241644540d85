#include "platform/Streams.h"

#include "platform/Errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

namespace {

class FileHandle {
  public:
    explicit FileHandle(int fd) : FFd(fd) {}
    ~FileHandle() {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return FFd; }

  private:
    int FFd;
};

} // namespace

TMappedFile::TMappedFile(const std::string& fileName) {
    FileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        throw MakeOpenError(fileName, errno);
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        throw MakeOpenError(fileName, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        throw MakeOpenError(fileName, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        throw MakeOpenError(fileName, EINVAL);
    }
    FSize = static_cast<size_t>(info.st_size);
    if (FSize == 0) {
        return;
    }
    void* data = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, file.Get(), 0);
    if (data == MAP_FAILED) {
        throw MakeOpenError(fileName, errno);
    }
    FData = data;
}

TMappedFile::~TMappedFile() {
    if (FData != nullptr) {
        ::munmap(FData, FSize);
    }
}

void TByteReader::Seek(size_t position) {
    if (position > FData.size()) {
        throw EReadError(SReadError);
    }
    FPos = position;
}

void TByteReader::Skip(size_t count) {
    if (count > Remaining()) {
        throw EReadError(SReadError);
    }
    FPos += count;
}

ByteSpan TByteReader::Read(size_t count) {
    if (count > Remaining()) {
        throw EReadError(SReadError);
    }
    ByteSpan result = FData.subspan(FPos, count);
    FPos += count;
    return result;
}

void TByteReader::ReadInto(std::span<uint8_t> target) {
    ByteSpan source = Read(target.size());
    if (!source.empty()) {
        std::memcpy(target.data(), source.data(), source.size());
    }
}

uint8_t TByteReader::U8() {
    return Read(1)[0];
}

uint16_t TByteReader::U16LE() {
    ByteSpan b = Read(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TByteReader::U32LE() {
    ByteSpan b = Read(4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t TByteReader::U16BE() {
    ByteSpan b = Read(2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t TByteReader::U32BE() {
    ByteSpan b = Read(4);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

void TStream::WriteU16LE(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
}

void TStream::WriteU32LE(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Write(b, 4);
}

void TStream::WriteU16BE(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Write(b, 2);
}

void TStream::WriteU32BE(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Write(b, 4);
}

void TMemoryStream::Write(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    FBytes.insert(FBytes.end(), bytes, bytes + count);
}

namespace {

constexpr size_t kWriteBufferSize = 1 << 16;

// Test hooks, read from QUILLORA_SAVE_TEST_HOOK: "named" forces a named
// temporary, "copy" the fallback for file systems without links;
// "stop-in-write" and "stop-before-link" stop the process
// (SIGSTOP) there, so that a test can kill it at that point.
bool TestHook(std::string_view word) {
    const char* hooks = std::getenv("QUILLORA_SAVE_TEST_HOOK");
    return hooks != nullptr && std::string_view(hooks).find(word) != std::string_view::npos;
}

// Named temporaries alive now, for the signal handler to remove. Fixed
// storage: a handler may neither allocate nor lock.
constexpr int kSlots = 16;
constexpr size_t kSlotPath = 4096;
struct TTemporarySlot {
    std::atomic<bool> InUse{false};
    std::atomic<bool> Ready{false};
    char Path[kSlotPath] = {};
};
TTemporarySlot TemporarySlots[kSlots];

extern "C" void RemoveTemporariesAndDie(int signal) {
    for (TTemporarySlot& slot : TemporarySlots) {
        if (slot.Ready.load()) {
            ::unlink(slot.Path);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installed once, and only where nobody else handles the signal.
void InstallSignalCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction cleanup {};
                cleanup.sa_handler = RemoveTemporariesAndDie;
                sigemptyset(&cleanup.sa_mask);
                ::sigaction(signal, &cleanup, nullptr);
            }
        }
    });
}

int RegisterTemporary(const std::string& path) {
    if (path.size() >= kSlotPath) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (TemporarySlots[i].InUse.compare_exchange_strong(expected, true)) {
            std::memcpy(TemporarySlots[i].Path, path.c_str(), path.size() + 1);
            TemporarySlots[i].Ready.store(true);
            return i;
        }
    }
    return -1;
}

void ReleaseTemporary(int slot) {
    if (slot >= 0) {
        TemporarySlots[slot].Ready.store(false);
        TemporarySlots[slot].InUse.store(false);
    }
}

std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string TemporaryName(const std::string& folder) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    const uint64_t number = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    char text[64];
    std::snprintf(text, sizeof text, "/.quillora-%ld-%016llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(number));
    return folder + text;
}

bool LinkUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
           error == EMLINK || error == EINVAL;
}

void WriteAll(int handle, const uint8_t* data, size_t count, const std::string& name) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw MakeWriteError(name, errno);
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

TNewFileStream::TNewFileStream(const std::string& fileName) : FFileName(fileName) {
    const std::string folder = FolderOf(fileName);
    if (!TestHook("named")) {
        FHandle = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (FHandle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw MakeCreateError(fileName, errno);
        }
    }
    while (FHandle < 0) {
        InstallSignalCleanup();
        FTemporary = TemporaryName(folder);
        FSlot = RegisterTemporary(FTemporary);
        FHandle = ::open(FTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FHandle < 0) {
            const int error = errno;
            ReleaseTemporary(FSlot);
            FSlot = -1;
            FTemporary.clear();
            if (error != EEXIST) {
                throw MakeCreateError(fileName, error);
            }
        }
    }
    FBuffer.reserve(kWriteBufferSize);
}

TNewFileStream::~TNewFileStream() {
    if (FHandle >= 0) {
        ::close(FHandle);
    }
    if (!FTemporary.empty()) {
        ::unlink(FTemporary.c_str());
    }
    ReleaseTemporary(FSlot);
}

void TNewFileStream::FlushBuffer() {
    WriteAll(FHandle, FBuffer.data(), FBuffer.size(), FFileName);
    FBuffer.clear();
    if (!FFlushedOnce) {
        FFlushedOnce = true;
        if (TestHook("stop-in-write")) {
            ::raise(SIGSTOP);
        }
    }
}

void TNewFileStream::Write(const void* data, size_t count) {
    if (FHandle < 0 || FCommitted) {
        throw MakeWriteError(FFileName, EBADF);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (FBuffer.size() + count > kWriteBufferSize) {
        FlushBuffer();
    }
    if (count >= kWriteBufferSize) {
        WriteAll(FHandle, bytes, count, FFileName);
        return;
    }
    FBuffer.insert(FBuffer.end(), bytes, bytes + count);
}

void TNewFileStream::Finish() {
    if (FHandle < 0 || FCommitted) {
        throw MakeWriteError(FFileName, EBADF);
    }
    FlushBuffer();
    // On disk before it has a name: a crash then leaves the whole file or none.
    if (::fsync(FHandle) != 0) {
        throw MakeWriteError(FFileName, errno);
    }
    if (TestHook("stop-before-link")) {
        ::raise(SIGSTOP);
    }
}

bool TNewFileStream::CopyTo(const std::string& name) {
    const int target = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (target < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw MakeCreateError(name, errno);
    }
    try {
        std::vector<uint8_t> buffer(kWriteBufferSize);
        off_t offset = 0;
        for (;;) {
            const ssize_t n = ::pread(FHandle, buffer.data(), buffer.size(), offset);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw MakeWriteError(name, errno);
            }
            if (n == 0) {
                break;
            }
            WriteAll(target, buffer.data(), static_cast<size_t>(n), name);
            offset += n;
        }
        if (::fsync(target) != 0) {
            throw MakeWriteError(name, errno);
        }
    } catch (...) {
        ::close(target);
        ::unlink(name.c_str());
        throw;
    }
    ::close(target);
    return true;
}

bool TNewFileStream::TryPlace(const std::string& name) {
    if (TestHook("copy")) {
        return CopyTo(name);
    }
    int error = 0;
    if (FTemporary.empty()) {
        // The unnamed temporary gets its name through its /proc entry.
        const std::string self = "/proc/self/fd/" + std::to_string(FHandle);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        error = errno;
    } else {
        if (::link(FTemporary.c_str(), name.c_str()) == 0) {
            return true;
        }
        error = errno;
        if (LinkUnsupported(error)) {
            if (::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, name.c_str(),
                            RENAME_NOREPLACE) == 0) {
                FTemporary.clear();
                return true;
            }
            error = errno == EINVAL || errno == ENOSYS ? error : errno;
        }
    }
    if (error == EEXIST) {
        return false;
    }
    if (LinkUnsupported(error) || (FTemporary.empty() && error == ENOENT)) {
        // A file system without links: an exclusive copy still never
        // replaces anything, though a kill during it can leave a part.
        return CopyTo(name);
    }
    throw MakeCreateError(name, error);
}

void TNewFileStream::Commit() {
    Finish();
    if (!TryPlace(FFileName)) {
        throw MakeCreateError(FFileName, EEXIST);
    }
    Placed();
}

void TNewFileStream::Placed() {
    FCommitted = true;
    ::close(FHandle);
    FHandle = -1;
    if (!FTemporary.empty()) {
        ::unlink(FTemporary.c_str());
        FTemporary.clear();
    }
    ReleaseTemporary(FSlot);
    FSlot = -1;
}

std::string
TNewFileStream::CommitToFreeName(const std::function<std::string(uint64_t)>& candidate) {
    Finish();
    for (uint64_t n = 0;; ++n) {
        std::string name = candidate(n);
        if (TryPlace(name)) {
            Placed();
            return name;
        }
    }
}

} // namespace quillora
