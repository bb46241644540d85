#include "platform/Streams.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
}

TNewFileStream::TNewFileStream(const std::string& fileName) : FFileName(fileName) {
    FHandle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FHandle < 0) {
        throw MakeCreateError(fileName, errno);
    }
    FBuffer.reserve(kWriteBufferSize);
}

TNewFileStream::~TNewFileStream() {
    if (FHandle >= 0) {
        ::close(FHandle);
    }
    if (!FCommitted) {
        ::unlink(FFileName.c_str());
    }
}

void TNewFileStream::FlushBuffer() {
    size_t done = 0;
    while (done < FBuffer.size()) {
        const ssize_t n = ::write(FHandle, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EWriteError(SWriteError);
        }
        done += static_cast<size_t>(n);
    }
    FBuffer.clear();
}

void TNewFileStream::Write(const void* data, size_t count) {
    if (FHandle < 0) {
        throw EWriteError(SWriteError);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (FBuffer.size() + count > kWriteBufferSize) {
        FlushBuffer();
    }
    if (count >= kWriteBufferSize) {
        FBuffer.assign(bytes, bytes + count);
        FlushBuffer();
        return;
    }
    FBuffer.insert(FBuffer.end(), bytes, bytes + count);
}

void TNewFileStream::Commit() {
    FlushBuffer();
    const int handle = FHandle;
    FHandle = -1;
    if (::close(handle) != 0) {
        throw EWriteError(SWriteError);
    }
    FCommitted = true;
}

} // namespace quillora
