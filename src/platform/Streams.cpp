/*
 * Reads input files and writes new files without ever replacing an existing name. TInputFile opens
 * only regular files and reads by position. TMappedFile maps a whole file read-only and records
 * the mapping in a fixed slot table. If the file shrinks during a read, the SIGBUS handler covers
 * the lost pages with zero pages and marks the slot, and Read turns that read's outcome into a
 * cut-short error. TByteReader is a bounds-checked cursor with byte-order helpers. TNewFileStream
 * buffers writes into an unnamed or registered named temporary file, and Commit or
 * CommitToFreeName then syncs it and links, renames or copies it into place exclusively.
 */
#include "platform/Streams.h"

#include "platform/Errors.h"
#include "platform/TestPoints.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillora {

namespace {

[[noreturn]] void RaiseNotRegular(const std::string& fileName) {
    throw EFOpenError(fileName + " is not a regular file");
}

[[noreturn]] void RaiseCutShort() {
    throw EReadError(std::string(SReadError) + " (the file was cut short while it was read)");
}

// Mappings alive now, for the bus-error handler. Fixed storage: a handler
// may neither allocate nor lock. Begin is 0 while an entry is not in use.
constexpr int kMapSlots = 256;
// One slot per live mapping. The fields are atomics because the handler reads them while other
// threads register or release slots.
struct TMapSlot {
    std::atomic<bool> InUse{false};
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> Cut{false};
};
TMapSlot MapSlots[kMapSlots];
struct sigaction PreviousBusAction {};
// This value is used until InstallBusErrorHandler asks sysconf. Mapping lengths and the handler's
// page rounding both use it.
uintptr_t PageSize = 4096;

// A mapped file that shrank: the pages past its new end fault. Zero pages
// take their place so that the read goes on and ends; the mapping is marked
// cut, and the reader's result is thrown away. Faults elsewhere go to the
// handler that was there before, or end the process as they always did.
extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
    // mmap inside the handler may change errno, so it is restored on every return path.
    const int savedErrno = errno;
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (TMapSlot& slot : MapSlots) {
        const uintptr_t begin = slot.Begin.load();
        const uintptr_t end = slot.End.load();
        if (begin == 0 || address < begin || address >= end) {
            continue;
        }
        // The faulting address is rounded down to its page. Private anonymous zero pages are then
        // mapped with MAP_FIXED from there to the end of the mapping, so the interrupted access is
        // retried and reads zeros.
        const uintptr_t page = address & ~(PageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            slot.Cut.store(true);
            errno = savedErrno;
            return;
        }
        // If remapping fails, the fault is handed on as if it were outside every mapping.
        break;
    }
    // The previous handler is called the way its SA_SIGINFO flag says it was installed.
    if ((PreviousBusAction.sa_flags & SA_SIGINFO) != 0 &&
        PreviousBusAction.sa_sigaction != nullptr) {
        PreviousBusAction.sa_sigaction(signal, info, context);
    } else if ((PreviousBusAction.sa_flags & SA_SIGINFO) == 0 &&
               PreviousBusAction.sa_handler != SIG_DFL && PreviousBusAction.sa_handler != SIG_IGN) {
        PreviousBusAction.sa_handler(signal);
    } else {
        // Returning repeats the access, which now takes the default action.
        ::signal(SIGBUS, SIG_DFL);
    }
    errno = savedErrno;
}

void InstallBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pageSize > 0) {
            PageSize = static_cast<uintptr_t>(pageSize);
        }
        struct sigaction handler {};
        handler.sa_sigaction = OnBusError;
        handler.sa_flags = SA_SIGINFO;
        sigemptyset(&handler.sa_mask);
        ::sigaction(SIGBUS, &handler, &PreviousBusAction);
    });
}

// A free slot is claimed by compare-and-swap. End is stored before Begin because the handler
// treats Begin 0 as unused, so it never sees a live Begin paired with a stale End. Returns -1 when
// all 256 slots are taken.
int RegisterMapping(const void* data, size_t length) {
    for (int i = 0; i < kMapSlots; ++i) {
        bool expected = false;
        if (MapSlots[i].InUse.compare_exchange_strong(expected, true)) {
            MapSlots[i].Cut.store(false);
            MapSlots[i].End.store(reinterpret_cast<uintptr_t>(data) + length);
            MapSlots[i].Begin.store(reinterpret_cast<uintptr_t>(data));
            return i;
        }
    }
    return -1;
}

} // namespace

TInputFile::TInputFile(const std::string& fileName) {
    // Looked at before it is opened: opening a device may already do something.
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) {
        throw MakeOpenError(fileName, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        RaiseNotRegular(fileName);
    }
    // Not blocking: a FIFO put in the file's place since would wait for a writer.
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // After opening, fstat checks the file actually opened, since the path may have been replaced
    // after stat. Each later failure closes the handle itself, because a throwing constructor runs
    // no destructor.
    if (FHandle < 0) {
        throw MakeOpenError(fileName, errno);
    }
    if (::fstat(FHandle, &info) != 0) {
        const int error = errno;
        ::close(FHandle);
        throw MakeOpenError(fileName, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(FHandle);
        RaiseNotRegular(fileName);
    }
    // This is the size at opening. A later shrink is what the mapping's bus-error handling copes
    // with.
    FSize = static_cast<uint64_t>(info.st_size);
}

TInputFile::~TInputFile() {
    ::close(FHandle);
}

// Repeats pread until the span is full or end of file, retrying EINTR. A short count means end of
// file: 10 bytes asked at offset 95 of a 100-byte file returns 5.
size_t TInputFile::ReadAt(uint64_t offset, std::span<uint8_t> target) const {
    size_t done = 0;
    while (done < target.size()) {
        const ssize_t n = ::pread(FHandle, target.data() + done, target.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw EReadError(std::string(SReadError) + " (" +
                             std::system_category().message(errno) + ")");
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

TMappedFile::TMappedFile(const std::string& fileName) {
    const TInputFile file(fileName);
    // Keeps FSize, and its page-rounded FLength, well inside size_t.
    if (file.Size() > SIZE_MAX / 2) {
        throw MakeOpenError(fileName, EFBIG);
    }
    FSize = static_cast<size_t>(file.Size());
    // For an empty file nothing is mapped, so FData stays null and Bytes returns the empty FCopy.
    if (FSize == 0) {
        return;
    }
    InstallBusErrorHandler();
    // Rounded up to whole pages, for example 5000 bytes to 8192 with 4096-byte pages. The
    // handler's registered range covers the whole mapping.
    FLength = (FSize + PageSize - 1) / PageSize * PageSize;
    void* data = ::mmap(nullptr, FLength, PROT_READ, MAP_PRIVATE, file.Handle(), 0);
    if (data == MAP_FAILED) {
        throw MakeOpenError(fileName, errno);
    }
    FData = data;
    // The mapping outlives the TInputFile, whose handle closes when the constructor returns; a
    // mapping stays valid after its descriptor is closed.
    FSlot = RegisterMapping(FData, FLength);
    if (FSlot < 0) {
        // More files open at once than the handler keeps: this one is copied.
        ::munmap(FData, FLength);
        FData = nullptr;
        FCopy.resize(FSize);
        // The copy has no slot, so a file that shrank before it was read fully fails here instead.
        if (file.ReadAt(0, FCopy) != FSize) {
            RaiseCutShort();
        }
    }
    TestPoint("mapped", fileName);
}

// Begin is cleared first so the handler stops matching the range before it is unmapped. InUse is
// freed last so the slot is not reused in between.
TMappedFile::~TMappedFile() {
    if (FSlot >= 0) {
        MapSlots[FSlot].Begin.store(0);
    }
    if (FData != nullptr) {
        ::munmap(FData, FLength);
    }
    if (FSlot >= 0) {
        MapSlots[FSlot].InUse.store(false);
    }
}

ByteSpan TMappedFile::Bytes() const {
    if (FData == nullptr) {
        return FCopy;
    }
    return {static_cast<const uint8_t*>(FData), FSize};
}

bool TMappedFile::CutShort() const {
    return FSlot >= 0 && MapSlots[FSlot].Cut.load();
}

// Whether read returns or throws, a cut mapping means read saw zero pages. The outcome is replaced
// by the cut-short read error, and other exceptions pass through unchanged.
void TMappedFile::Read(const std::function<void(ByteSpan)>& read) const {
    try {
        read(Bytes());
    } catch (...) {
        if (CutShort()) {
            RaiseCutShort();
        }
        throw;
    }
    if (CutShort()) {
        RaiseCutShort();
    }
}

// position may equal the size, which leaves the cursor at the end.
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
    // Skips memcpy for a zero-length span, whose data pointer may be null.
    if (!source.empty()) {
        std::memcpy(target.data(), source.data(), source.size());
    }
}

uint8_t TByteReader::U8() {
    return Read(1)[0];
}

uint16_t ReadU16(ByteSpan bytes, size_t at, TByteOrder order) {
    // Written so that at + 2 is never computed and cannot overflow.
    if (at > bytes.size() || bytes.size() - at < 2) {
        throw EReadError(SReadError);
    }
    const uint32_t first = bytes[at];
    const uint32_t second = bytes[at + 1];
    return static_cast<uint16_t>(order == TByteOrder::Big ? first << 8 | second
                                                          : second << 8 | first);
}

// Joins two 16-bit halves. Bytes 12 34 56 78 give 0x12345678 big-endian, and little-endian the
// halves 0x3412 and 0x7856 give 0x78563412.
uint32_t ReadU32(ByteSpan bytes, size_t at, TByteOrder order) {
    const uint32_t first = ReadU16(bytes, at, order);
    const uint32_t second = ReadU16(bytes, at + 2, order);
    return order == TByteOrder::Big ? first << 16 | second : second << 16 | first;
}

// Read advances the cursor and throws before anything is consumed when too few bytes remain.
uint16_t TByteReader::U16LE() {
    return ReadU16(Read(2), 0, TByteOrder::Little);
}

uint32_t TByteReader::U32LE() {
    return ReadU32(Read(4), 0, TByteOrder::Little);
}

uint16_t TByteReader::U16BE() {
    return ReadU16(Read(2), 0, TByteOrder::Big);
}

uint32_t TByteReader::U32BE() {
    return ReadU32(Read(4), 0, TByteOrder::Big);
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

// Writes are gathered into 64 KiB chunks before they reach the file.
constexpr size_t kWriteBufferSize = 1 << 16;

// Named temporaries alive now, for the signal handler to remove. Fixed
// storage: a handler may neither allocate nor lock.
constexpr int kSlots = 16;
constexpr size_t kSlotPath = 4096;
// Ready is set only after Path is fully copied, so the handler never unlinks a half-written path.
struct TTemporarySlot {
    std::atomic<bool> InUse{false};
    std::atomic<bool> Ready{false};
    char Path[kSlotPath] = {};
};
TTemporarySlot TemporarySlots[kSlots];

// Removes the registered temporaries, then restores the default action and raises the signal
// again, so the process still ends by that signal.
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
            // Only a signal still at its default action gets the cleanup. Ignored or already
            // handled signals are left alone.
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction cleanup {};
                cleanup.sa_handler = RemoveTemporariesAndDie;
                sigemptyset(&cleanup.sa_mask);
                ::sigaction(signal, &cleanup, nullptr);
            }
        }
    });
}

// A path of kSlotPath bytes or more, or all 16 slots busy, gives -1. The file is still created but
// is not removed on a signal.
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
        // Ready is cleared before InUse, so the slot cannot be claimed again while the handler
        // might still read its path.
        TemporarySlots[slot].Ready.store(false);
        TemporarySlots[slot].InUse.store(false);
    }
}

// "a/b.png" gives "a", "/b.png" gives "/", and "b.png" gives ".".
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
    // Each call within a process gets a different counter value. A name that exists anyway is
    // caught by the O_EXCL retry in the constructor.
    const uint64_t number = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    char text[64];
    std::snprintf(text, sizeof text, "/.quillora-%ld-%016llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(number));
    return folder + text;
}

// Errors read as "this file system cannot link here", which send placement to a fallback instead
// of failing.
bool LinkUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
           error == EMLINK || error == EINVAL;
}

// Loops over partial writes and retries EINTR; any other error is thrown naming the final file.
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

// First tries an unnamed O_TMPFILE file in the target's own folder, so a later link stays on the
// same file system. Errors that mean O_TMPFILE is unsupported fall through to named temporaries,
// which are retried with a fresh name on EEXIST.
TNewFileStream::TNewFileStream(const std::string& fileName) : FFileName(fileName) {
    const std::string folder = FolderOf(fileName);
    if (!TestChoice("named-temporary")) {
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

// An uncommitted named temporary is unlinked here; an unnamed one disappears when closed.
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
        TestPoint("in-write", FFileName);
    }
}

void TNewFileStream::Write(const void* data, size_t count) {
    // After Commit, or before a handle exists, writing is refused with EBADF.
    if (FHandle < 0 || FCommitted) {
        throw MakeWriteError(FFileName, EBADF);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Example: with 60000 bytes buffered, writing 10000 flushes first and then buffers the 10000.
    // A write of 64 KiB or more goes straight to the file after the flush, so byte order is kept.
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
    TestPoint("before-link", FFileName);
}

bool TNewFileStream::CopyTo(const std::string& name) {
    // O_EXCL never replaces an existing file: an existing name gives false, and a failed copy
    // removes its partial target. pread from offset 0 does not depend on the handle's file
    // position.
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

// Returns true when placed and false when the name already exists, and throws on other errors. A
// link leaves the temporary in place, while renameat2 moves it, which is why FTemporary is cleared
// after a rename.
bool TNewFileStream::TryPlace(const std::string& name) {
    if (TestChoice("copy-instead-of-link")) {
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
            // When renameat2 itself is unavailable (EINVAL or ENOSYS), the link's error decides
            // what happens next.
            error = errno == EINVAL || errno == ENOSYS ? error : errno;
        }
    }
    if (error == EEXIST) {
        return false;
    }
    // An ENOENT from linking the unnamed file through /proc also falls back to copying.
    if (LinkUnsupported(error) || (FTemporary.empty() && error == ENOENT)) {
        // A file system without links: an exclusive copy still never
        // replaces anything, though a kill during it can leave a part.
        return CopyTo(name);
    }
    throw MakeCreateError(name, error);
}

// An existing name fails with EEXIST; the temporary stays and the destructor removes it.
void TNewFileStream::Commit() {
    Finish();
    if (!TryPlace(FFileName)) {
        throw MakeCreateError(FFileName, EEXIST);
    }
    Placed();
}

// The placed name keeps the data, so the named temporary can go. FCommitted makes later Write,
// Finish and Commit calls fail with EBADF.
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

// Syncs once, then tries candidate(0), candidate(1) and so on until a name is free, and returns
// that name. Errors other than an existing name are thrown by TryPlace.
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
