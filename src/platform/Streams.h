// File and memory streams. Readers get a file's bytes as one read-only span
// (mapped, not copied); writers write to a TStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quillora {

using ByteSpan = std::span<const uint8_t>;

// A file opened for reading, and only when it is a regular file: a FIFO,
// socket, device or folder is refused before a byte is read and without
// waiting for a writer, with EFOpenError "NAME is not a regular file".
// Other failures raise EFOpenError with the system's reason.
class TInputFile {
  public:
    explicit TInputFile(const std::string& fileName);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    int Handle() const { return FHandle; }
    // The size when the file was opened.
    uint64_t Size() const { return FSize; }
    // Reads from offset until target is full or the file ends; returns the
    // bytes read. Raises EReadError on a failing read.
    size_t ReadAt(uint64_t offset, std::span<uint8_t> target) const;

  private:
    int FHandle = -1;
    uint64_t FSize = 0;
};

// A whole regular file mapped read-only (TInputFile's rules). A file that
// shrinks while it is mapped cannot crash the reader: the pages it lost read
// as zeros, and Read then raises the cut-short error in place of whatever the
// reader made of them.
class TMappedFile {
  public:
    explicit TMappedFile(const std::string& fileName);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    ByteSpan Bytes() const;
    // Whether the file lost bytes that were read since it was mapped.
    bool CutShort() const;
    // Runs read over the bytes; raises EReadError "Stream read error (the
    // file was cut short while it was read)" when the file lost bytes that
    // were read, also when read raised or returned normally.
    void Read(const std::function<void(ByteSpan)>& read) const;

  private:
    void* FData = nullptr;
    size_t FSize = 0;
    size_t FLength = 0;         // of the mapping, whole pages
    int FSlot = -1;             // the mapping's entry for the bus-error handler
    std::vector<uint8_t> FCopy; // the bytes, when no entry was free
};

enum class TByteOrder { Little, Big };

// The 16- or 32-bit number at bytes[at] in the given byte order: the one
// byte-order reader everything uses. Past the end raises EReadError
// "Stream read error".
uint16_t ReadU16(ByteSpan bytes, size_t at, TByteOrder order);
uint32_t ReadU32(ByteSpan bytes, size_t at, TByteOrder order);

// Sequential, bounds-checked little/big-endian reads over a span. Reading past
// the end raises EReadError "Stream read error".
class TByteReader {
  public:
    explicit TByteReader(ByteSpan data) : FData(data) {}

    size_t Position() const { return FPos; }
    size_t Size() const { return FData.size(); }
    size_t Remaining() const { return FData.size() - FPos; }
    ByteSpan Data() const { return FData; }

    void Seek(size_t position);
    void Skip(size_t count);
    ByteSpan Read(size_t count);
    void ReadInto(std::span<uint8_t> target);

    uint8_t U8();
    uint16_t U16LE();
    uint32_t U32LE();
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    uint16_t U16BE();
    uint32_t U32BE();
    int16_t I16LE() { return static_cast<int16_t>(U16LE()); }

  private:
    ByteSpan FData;
    size_t FPos = 0;
};

class TStream {
  public:
    virtual ~TStream() = default;
    // Writes all bytes or raises EWriteError.
    virtual void Write(const void* data, size_t count) = 0;
    void Write(ByteSpan bytes) { Write(bytes.data(), bytes.size()); }
    void WriteU8(uint8_t v) { Write(&v, 1); }
    void WriteU16LE(uint16_t v);
    void WriteU32LE(uint32_t v);
    void WriteU16BE(uint16_t v);
    void WriteU32BE(uint32_t v);
};

class TMemoryStream : public TStream {
  public:
    void Write(const void* data, size_t count) override;
    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    std::vector<uint8_t>& Bytes() { return FBytes; }

  private:
    std::vector<uint8_t> FBytes;
};

// A file written all or nothing. The bytes go to a temporary in the target's
// folder: an unnamed O_TMPFILE where the file system has them, else a hidden
// ".quillora-*.tmp" that SIGINT and SIGTERM remove. Only when every byte is
// written and flushed is the file put in place by link, which never replaces
// anything under the name. Without a commit nothing appears, also when the
// process is killed (a killed named temporary keeps its recognisable name).
class TNewFileStream : public TStream {
  public:
    // fileName: the name the file is meant for; messages name it.
    explicit TNewFileStream(const std::string& fileName);
    ~TNewFileStream() override;
    TNewFileStream(const TNewFileStream&) = delete;
    TNewFileStream& operator=(const TNewFileStream&) = delete;

    // Raises EWriteError "Cannot write "NAME": reason".
    void Write(const void* data, size_t count) override;
    // Flushes and puts the file in place under FileName(); EFCreateError
    // when something exists under that name.
    void Commit();
    // Flushes and puts the file in place under the first of candidate(0),
    // candidate(1), ... under which nothing exists (file, folder or link,
    // dangling or not) at the moment of linking; returns that name.
    std::string CommitToFreeName(const std::function<std::string(uint64_t)>& candidate);
    const std::string& FileName() const { return FFileName; }

  private:
    void FlushBuffer();
    void Finish();
    // False when something exists under name; raises on other failures.
    bool TryPlace(const std::string& name);
    bool CopyTo(const std::string& name);
    // Closes the handle and removes the temporary's own name.
    void Placed();

    std::string FFileName;
    std::string FTemporary; // empty for an unnamed temporary
    int FHandle = -1;
    int FSlot = -1; // the temporary's entry for the signal cleanup
    bool FCommitted = false;
    bool FFlushedOnce = false;
    std::vector<uint8_t> FBuffer;
};

} // namespace quillora
