// Loading test files as the program does, and checking that bad files fail
// with the expected error.
#pragma once

#include "complib/bitmapStuff.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillora::test {

// Writes bytes under a name in a fresh directory and loads them through the
// picture registry.
class LoadFileTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsurePictureFormatsRegistered(); }
    std::unique_ptr<TBitmap> Load(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBytes(Dir.File(name), bytes);
        return LoadBitmapFromFile(Dir.File(name));
    }
    TTempDir Dir;
};

// A fresh object of the reader class must raise Error, whose message contains
// text, and must stay empty. Returns the message.
template <typename Error>
std::string ExpectLoadFailure(const TGraphicClass& reader, const std::vector<uint8_t>& bytes,
                              const std::string& text) {
    SCOPED_TRACE(text);
    std::unique_ptr<TGraphic> graphic = reader.Create();
    std::string message;
    try {
        graphic->LoadFromStream(bytes);
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        message = e.Message();
        EXPECT_NE(message.find(text), std::string::npos) << message;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error: " << e.what();
    }
    EXPECT_TRUE(graphic->Empty());
    return message;
}

} // namespace quillora::test
