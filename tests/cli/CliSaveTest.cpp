/*
 * Calls RunCli directly with its own output streams and checks what a save prints and writes. A
 * second save to a taken name goes to a bracketed name instead of overwriting. Each listed
 * extension, including an upper-case JPG, produces a file that starts with that format's
 * signature. An extension with no writer is refused with status 1, and no file is created.
 */
#include "cli/CliCommands.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

TEST(CliSave, PrintsTheNameActuallyWritten) {
    test::TTempDir dir;
    auto picture = test::MakeBitmap(4, 3, [](int x, int y) { return RGBColor(x * 60, y * 90, 5); });
    TMemoryStream bmp;
    WriteBmp(*picture, bmp);
    test::WriteBytes(dir.File("in.bmp"), bmp.Bytes());

    // The first run writes out.bmp. The second run finds that name taken and must print out[1].bmp
    // as the name it actually wrote.
    for (const char* expected : {"out.bmp", "out[1].bmp"}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli({dir.File("in.bmp"), "-o", dir.File("out.bmp")}, out, err), 0)
            << err.str();
        EXPECT_EQ(out.str(), "saved: " + dir.File(expected) + "\n");
    }

    // Every written format, each file beginning with its own signature.
    const std::pair<const char*, std::vector<uint8_t>> formats[] = {
        {"out.png", {0x89, 'P', 'N', 'G'}}, {"out.JPG", {0xFF, 0xD8, 0xFF, 0xE0}},
        {"out.tga", {0, 0, 10, 0}},         {"out.j2k", {0, 0, 0, 0x0C}},
        {"out.gif", {'G', 'I', 'F', '8'}},
    };
    for (const auto& [name, signature] : formats) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli({dir.File("in.bmp"), "-o", dir.File(name)}, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), "saved: " + dir.File(name) + "\n");
        const auto bytes = test::ReadBytes(dir.File(name));
        // This assertion guards the four-byte slice below against reading past a short file.
        ASSERT_GE(bytes.size(), 4u) << name;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), signature) << name;
    }

    std::ostringstream out;
    std::ostringstream err;
    // An unknown output extension is a failure with status 1, not a usage error, and it leaves
    // nothing behind.
    EXPECT_EQ(RunCli({dir.File("in.bmp"), "-o", dir.File("out.xyz")}, out, err), 1);
    EXPECT_EQ(err.str(), "Cannot save pictures as \".xyz\" files\n");
    EXPECT_FALSE(test::FileExists(dir.File("out.xyz")));
}

} // namespace
} // namespace quillora
