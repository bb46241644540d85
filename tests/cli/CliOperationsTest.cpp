/*
 * Checks the tool's picture operations against the library. Each test runs RunCli in this process
 * on a 64x48 bitmap, reads the saved BMP back and requires it to match, pixel for pixel, a copy of
 * the original passed through the same library calls. Options act in the order given, so each
 * Expected lambda lists its calls in that order. The remaining tests look only at the exit status
 * and error text: 2 with the usage text for malformed options, and 1 with a message for operations
 * that fail on the picture.
 */
#include "cli/CliCommands.h"
#include "complib/bitmapStuff.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora {
namespace {

class CliOperationsTest : public ::testing::Test {
  protected:
    // A gradient in all three channels, written as BMP, a lossless format, so the tool reads
    // exactly Original.
    void SetUp() override {
        Original = test::MakeBitmap(64, 48, [](int32_t x, int32_t y) {
            return RGBColor(static_cast<uint8_t>(4 * x), static_cast<uint8_t>(5 * y),
                            static_cast<uint8_t>((x * y) % 256));
        });
        TMemoryStream bmp;
        WriteBmp(*Original, bmp);
        test::WriteBytes(Dir.File("in.bmp"), bmp.Bytes());
    }

    // Runs the tool on in.bmp with the steps and -o; returns the saved picture.
    std::unique_ptr<TBitmap> Run(std::vector<std::string> steps) {
        // Each call writes a new outN.bmp, so a failed run cannot leave an earlier result to be
        // read back.
        const std::string output = Dir.File("out" + std::to_string(Outputs++) + ".bmp");
        steps.insert(steps.begin(), Dir.File("in.bmp"));
        steps.push_back("-o");
        steps.push_back(output);
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunCli(steps, out, err);
        // The error text is printed with the failure; on failure an empty bitmap is returned so
        // the caller's comparison still runs.
        EXPECT_EQ(status, 0) << err.str();
        auto result = std::make_unique<TBitmap>();
        if (status == 0) {
            ReadBmp(test::ReadBytes(output), *result);
        }
        return result;
    }

    // The same operation through the library.
    std::unique_ptr<TBitmap> Expected(const std::function<void(TBitmap&)>& operation) {
        auto copy = std::make_unique<TBitmap>();
        // Assign copies Original, so each expectation starts from the same untouched picture.
        copy->Assign(Original.get());
        operation(*copy);
        return copy;
    }

    static void ExpectSame(const TBitmap& actual, const TBitmap& expected) {
        // A MaxDiff of 0 means every channel of every pixel is equal.
        EXPECT_EQ(test::MaxDiff(test::ToRgb(actual), test::ToRgb(expected)), 0);
    }

    // No -o is added: only the exit status and the error stream matter here.
    int Status(std::vector<std::string> steps, std::string* error = nullptr) {
        steps.insert(steps.begin(), Dir.File("in.bmp"));
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunCli(steps, out, err);
        if (error != nullptr) {
            *error = err.str();
        }
        return status;
    }

    test::TTempDir Dir;
    std::unique_ptr<TBitmap> Original;
    int Outputs = 0;
};

TEST_F(CliOperationsTest, ResizesPickTheWindowsFilterUnlessOneIsSet) {
    // The default filter is Lanczos3 when shrinking and Mitchell when enlarging; --width 100 keeps
    // the ratio, so 48 * 100 / 64 = 75.
    ExpectSame(*Run({"--resize", "40x30"}),
               *Expected([](TBitmap& b) { ResizeGraphic(&b, 40, 30, rfLanczos3); }));
    ExpectSame(*Run({"--width", "100"}),
               *Expected([](TBitmap& b) { ResizeGraphic(&b, 100, 75, rfMitchell); }));
    // --height 20 gives 64 * 20 / 48 = 26.67, rounded to 27; --view 32x32 fits 64x48 into the box
    // at half size, 32x24.
    ExpectSame(*Run({"--height", "20"}),
               *Expected([](TBitmap& b) { ResizeGraphic(&b, 27, 20, rfLanczos3); }));
    ExpectSame(*Run({"--view", "32x32"}),
               *Expected([](TBitmap& b) { ResizeGraphic(&b, 32, 24, rfLanczos3); }));
    // --filter applies to the resizes after it, by name or number.
    ExpectSame(*Run({"--resize", "70x50", "--filter", "Box", "--resize", "40x30"}),
               *Expected([](TBitmap& b) {
                   // 70x50 enlarges, so Mitchell is used; Box applies only from the later resize
                   // on.
                   ResizeGraphic(&b, 70, 50, rfMitchell);
                   ResizeGraphic(&b, 40, 30, rfBox);
               }));
    // Filter number 7 is rfPlainStretch; 8 is refused in the malformed cases.
    ExpectSame(*Run({"--filter", "7", "--width", "128"}),
               *Expected([](TBitmap& b) { ResizeGraphic(&b, 128, 96, rfPlainStretch); }));
}

TEST_F(CliOperationsTest, OtherOperationsRunInTheOrderGiven) {
    // The rectangle may start left of the picture (-2); rotating first turns 64x48 into 48x64, so
    // the two orders give different pictures.
    ExpectSame(*Run({"--rotate", "right", "--crop", "-2,3,20,50"}), *Expected([](TBitmap& b) {
        RotateRight(b);
        CropToRect(b, TRect{-2, 3, 20, 50});
    }));
    ExpectSame(*Run({"--crop", "-2,3,20,50", "--rotate", "left"}), *Expected([](TBitmap& b) {
        CropToRect(b, TRect{-2, 3, 20, 50});
        RotateLeft(b);
    }));
    // A bare --sharpen uses 2.0; the number after the next --sharpen is that step's value.
    ExpectSame(*Run({"--sharpen", "--sharpen", "3.5"}), *Expected([](TBitmap& b) {
        SharpenBitmap(b, 2.0f);
        SharpenBitmap(b, 3.5f);
    }));
    // A width alone frames in white and gray; otherwise the colors are #RRGGBB in either case.
    ExpectSame(*Run({"--frame", "4"}),
               *Expected([](TBitmap& b) { AddFrame(&b, clWhite, clGray, 4); }));
    ExpectSame(*Run({"--frame", "3,#FF0000,#00ff80"}), *Expected([](TBitmap& b) {
        AddFrame(&b, RGBColor(255, 0, 0), RGBColor(0, 255, 128), 3);
    }));
}

TEST_F(CliOperationsTest, MalformedOperationsAreUsageErrors) {
    // 2147483648 is one past the int32 maximum, --sharpen must lie strictly between 1 and 6, -o
    // must not be empty, and --max-pixels must be a whole number above 0.
    const std::vector<std::vector<std::string>> cases = {
        {"--resize", "40"},     {"--resize", "-4x3"},    {"--width"},
        {"--height", "x"},      {"--view", "10x-1"},     {"--filter", "sinc"},
        {"--filter", "8"},      {"--rotate", "up"},      {"--frame", "-1"},
        {"--frame", "3,white"}, {"--frame", "3,#12345"}, {"--frame", "1,#000000,#000000,#0"},
        {"--crop", "1,2,3"},    {"--crop", "1,2,3,x"},   {"--width", "2147483648"},
        {"--sharpen", "6"},     {"--sharpen", "1"},      {"--sharpen", "nan"},
        {"--sharpen", "-inf"},  {"--sharpen", "1e40"},   {"-o", ""},
        {"--max-pixels", "0"},  {"--max-pixels", "-5"},  {"--max-pixels", "1e9"},
    };
    for (const auto& steps : cases) {
        std::string error;
        // Status 2 comes with the usage text; the failure names the option and its last argument.
        EXPECT_EQ(Status(steps, &error), 2) << steps[0] << " " << steps.back();
        EXPECT_NE(error.find("Usage: quillora-cli"), std::string::npos);
    }
    // Each message names the option and what it takes.
    const std::pair<std::vector<std::string>, std::string> messages[] = {
        {{"--sharpen", "6"}, "--sharpen takes a number above 1 and below 6: 6"},
        {{"--sharpen", "nan"}, "--sharpen takes a number above 1 and below 6: nan"},
        {{"--width", "-1"}, "--width takes a whole number from 0 to 2147483647: -1"},
        {{"-o", ""}, "-o needs a file name; it was empty"},
        {{"--max-pixels", "x"}, "--max-pixels takes a whole number of pixels above 0: x"},
    };
    for (const auto& [steps, message] : messages) {
        std::string error;
        Status(steps, &error);
        // rfind at 0 requires the message to open the error text, right after "quillora-cli: ".
        EXPECT_EQ(error.rfind("quillora-cli: " + message + "\n", 0), 0u) << error;
    }
}

TEST_F(CliOperationsTest, FailingOperationsReportAndStop) {
    std::string error;
    // The crop leaves 2x2, so the sharpen step fails with status 1 and no usage text.
    EXPECT_EQ(Status({"--crop", "0,0,2,2", "--sharpen"}, &error), 1);
    EXPECT_EQ(error, "--sharpen needs a picture of at least 3 x 3 pixels; this one is 2 x 2\n");
    // Sizes are refused before anything is allocated: over the pixel limit,
    // or, with the limit lifted, over the memory the whole operation needs.
    EXPECT_EQ(Status({"--frame", "2000000000"}, &error), 1);
    // 64 + 2 * 2000000000 = 4000000064 wide and 48 + 2 * 2000000000 = 4000000048 high, checked
    // against the default limit.
    EXPECT_EQ(error, "The picture is too large (4000000064 x 4000000048); the limit is "
                     "536.870912 megapixels\n");
    // 64x48 is exactly 3072 pixels; the crop to 64x49 needs 3136 and is refused.
    EXPECT_EQ(Status({"--max-pixels", "3072", "--crop", "0,0,64,49"}, &error), 1);
    EXPECT_EQ(error, "The picture is too large (64 x 49); the limit is 0.003072 megapixels\n");
    // The largest 64-bit unsigned value, which lifts the pixel limit so that only the memory check
    // refuses these sizes.
    const std::string noLimit = "18446744073709551615";
    for (const std::vector<std::string>& steps :
         {std::vector<std::string>{"--crop", "0,0,2147483647,1"},
          {"--resize", "2147483647x1"},
          {"--resize", "100000000x1"},
          {"--frame", "1000000000"},
          {"--width", "2147483647"}}) {
        std::vector<std::string> args = steps;
        args.insert(args.end(), {"--max-pixels", noLimit});
        EXPECT_EQ(Status(args, &error), 1) << steps[0];
        // "would be too large" marks the memory check, as against "is too large" from the pixel
        // limit.
        EXPECT_EQ(error.rfind("The picture would be too large (", 0), 0u) << error;
    }
}

} // namespace
} // namespace quillora
