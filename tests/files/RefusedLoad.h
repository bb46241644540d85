// The reader tests' check for files a reader must refuse.
#pragma once

#include "platform/Errors.h"
#include "platform/Graphic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::test {

// Loading bytes must fail with EReadError "Stream read error" when readError
// is set, else with EInvalidGraphic (of text invalidText when one is given),
// and leave the graphic empty.
inline void ExpectRefused(TGraphic& graphic, const std::vector<uint8_t>& bytes, bool readError,
                          const std::string& invalidText = "") {
    try {
        graphic.LoadFromStream(bytes);
        ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
        EXPECT_TRUE(readError);
        EXPECT_STREQ(e.what(), "Stream read error");
    } catch (const EInvalidGraphic& e) {
        EXPECT_FALSE(readError) << e.what();
        if (!invalidText.empty()) {
            EXPECT_EQ(e.what(), invalidText);
        }
    }
    EXPECT_TRUE(graphic.Empty());
}

} // namespace quillora::test
