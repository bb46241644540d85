// Files that change or are not files: a mapping that loses its end while it
// is read, and FIFOs, sockets, devices and folders refused before a read.
#include "platform/Errors.h"
#include "platform/Streams.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillora {
namespace {

// The exact message that both a cut mapping and a failing reader are turned into.
constexpr const char* kCutShort = "Stream read error (the file was cut short while it was read)";

std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The pattern i * 7 + 1, taken mod 256, makes a misplaced or zeroed region show up as a
        // mismatch.
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

TEST(MappedFile, ReadsTheWholeFile) {
    const test::TTempDir dir;
    const std::vector<uint8_t> bytes = Counting(100000);
    test::WriteBytes(dir.File("a.bin"), bytes);
    const TMappedFile file(dir.File("a.bin"));
    std::vector<uint8_t> seen;
    // assign replaces what was seen, so the comparison holds only if the last span covers the
    // whole file.
    file.Read([&](ByteSpan data) { seen.assign(data.begin(), data.end()); });
    EXPECT_EQ(seen, bytes);
    EXPECT_FALSE(file.CutShort());
}

// The lost pages read as zeros instead of ending the process; Read turns
// both a finished and a failed read into the cut-short error.
TEST(MappedFile, AFileCutWhileMappedGivesTheCutShortError) {
    const test::TTempDir dir;
    const std::string name = dir.File("a.bin");
    for (const bool readerFails : {false, true}) {
        SCOPED_TRACE(readerFails);
        // Each pass rewrites 1 MiB, maps it, then cuts the file to 100000 bytes before reading, so
        // most of the mapping lies past the new end.
        test::WriteBytes(name, Counting(1 << 20));
        const TMappedFile file(name);
        std::filesystem::resize_file(name, 100000);
        uint64_t sum = 0;
        // Whether the reader returns or throws EInvalidGraphic, Read must raise EReadError with
        // the cut-short message.
        try {
            file.Read([&](ByteSpan data) {
                for (const uint8_t b : data) {
                    sum += b;
                }
                if (readerFails) {
                    throw EInvalidGraphic("made of zeros");
                }
            });
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), kCutShort);
        }
        // The cut-short mark stays on the file after Read has finished.
        EXPECT_TRUE(file.CutShort());
        // Past the cut's page the bytes are zeros.
        EXPECT_EQ(file.Bytes()[(1 << 20) - 1], 0);
    }
}

// Cut and cut again, by another file while the first is still mapped.
TEST(MappedFile, OnlyTheFileThatWasCutIsMarked) {
    const test::TTempDir dir;
    test::WriteBytes(dir.File("a.bin"), Counting(300000));
    test::WriteBytes(dir.File("b.bin"), Counting(300000));
    const TMappedFile a(dir.File("a.bin"));
    const TMappedFile b(dir.File("b.bin"));
    // Only b is cut, down to zero bytes, while both mappings are live.
    std::filesystem::resize_file(dir.File("b.bin"), 0);
    EXPECT_EQ(b.Bytes()[299999], 0);
    // a's last byte must still hold the written pattern value.
    EXPECT_EQ(a.Bytes()[299999], Counting(300000)[299999]);
    EXPECT_FALSE(a.CutShort());
    EXPECT_TRUE(b.CutShort());
}

TEST(InputFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
    const test::TTempDir dir;
    const std::string fifo = dir.File("f.png");
    // A FIFO with no writer would make a plain open for reading wait, so it must be refused before
    // such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketName = dir.File("s.png");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so a name shorter than sun_path keeps a terminating zero.
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    socketName.copy(address.sun_path, socketName.size());
    // Binding creates the socket's file at that path.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(dir.File("folder.png"));
    for (const std::string& name : {fifo, socketName, dir.File("folder.png"),
                                    std::string("/dev/null"), std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        try {
            const TMappedFile file(name);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            // The message is exactly the path followed by " is not a regular file".
            EXPECT_EQ(e.what(), name + " is not a regular file");
        }
        // TInputFile refuses the same kinds of file with the same exception type.
        EXPECT_THROW(TInputFile{name}, EFOpenError);
    }
    ::close(sock);
}

TEST(InputFile, ReadsAtAnOffsetUpToTheEnd) {
    const test::TTempDir dir;
    test::WriteBytes(dir.File("a.bin"), {1, 2, 3, 4, 5});
    const TInputFile file(dir.File("a.bin"));
    EXPECT_EQ(file.Size(), 5u);
    std::vector<uint8_t> buffer(4);
    // Asking for 4 bytes at offset 3 of a 5-byte file returns 2, the bytes left before the end,
    // and fills only the front of the buffer.
    EXPECT_EQ(file.ReadAt(3, buffer), 2u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_THROW(TInputFile{dir.File("gone.bin")}, EFOpenError);
}

} // namespace
} // namespace quillora
