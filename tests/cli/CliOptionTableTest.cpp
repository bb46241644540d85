/*
 * Checks the option table from outside. "--name=value" must behave like "--name value", errors
 * included, and every entry must reach --help, the manual page and the bash completion script.
 * Each run goes through RunTool on the 64x48 bitmap written in SetUp. Completion is tested by
 * running the real script in bash through popen, with COMP_WORDS and COMP_CWORD set as bash would
 * set them.
 */
#include "cli/CliOptionTable.h"
#include "cli/CliRun.h"
#include "platform/BitmapFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

namespace quillora {
namespace {

using test::RunTool;
using test::TCliRun;

class CliOptionTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto picture = test::MakeBitmap(64, 48, [](int x, int y) { return RGBColor(x * 4, y, 9); });
        TMemoryStream bmp;
        WriteBmp(*picture, bmp);
        test::WriteBytes(Input(), bmp.Bytes());
    }
    std::string Input() const { return Dir.File("in.bmp"); }
    test::TTempDir Dir;
};

TEST_F(CliOptionTableTest, EqualsFormTakesTheValueLikeTheNextArgument) {
    // Each joined form must give the same status, output and errors as its split form.
    const std::array<std::pair<std::vector<std::string>, std::vector<std::string>>, 6> cases = {{
        {{"--resize=40x30", "--info"}, {"--resize", "40x30", "--info"}},
        {{"--caption=32x32"}, {"--caption", "32x32"}},
        {{"--filter=box", "--width=10", "--info"}, {"--filter", "box", "--width", "10", "--info"}},
        {{"--sharpen=3", "--crop=1,1,9,9", "--info"},
         {"--sharpen", "3", "--crop", "1,1,9,9", "--info"}},
        {{"--jobs=1", "--frame=2,#00FF00", "--info"},
         {"--jobs", "1", "--frame", "2,#00FF00", "--info"}},
        {{"--max-pixels=10", "--info"}, {"--max-pixels", "10", "--info"}},
    }};
    for (const auto& [joined, split] : cases) {
        std::vector<std::string> a{Input()};
        a.insert(a.end(), joined.begin(), joined.end());
        std::vector<std::string> b{Input()};
        b.insert(b.end(), split.begin(), split.end());
        const TCliRun ra = RunTool(a);
        const TCliRun rb = RunTool(b);
        EXPECT_EQ(ra.Status, rb.Status) << joined[0] << ": " << ra.Err;
        EXPECT_EQ(ra.Out, rb.Out) << joined[0];
        EXPECT_EQ(ra.Err, rb.Err) << joined[0];
    }
    // Only the first '=' separates the name from the value, so the file name keeps its own '='.
    const TCliRun saved = RunTool({Input(), "--output=" + Dir.File("a=b.png")});
    EXPECT_EQ(saved.Status, 0) << saved.Err;
    EXPECT_EQ(saved.Out, "saved: " + Dir.File("a=b.png") + "\n");
}

TEST_F(CliOptionTableTest, EqualsFormErrors) {
    // Each error opens with "quillora-cli: ", is followed by a blank line and the usage text, and
    // exits with status 2; an empty value after '=' is checked like an empty argument.
    const std::pair<std::string, std::string> cases[] = {
        {"--info=1", "--info takes no value: --info=1"},
        {"--sharpen=", "--sharpen takes a number above 1 and below 6: "},
        {"--output=", "--output needs a file name; it was empty"},
        {"--width=-3", "--width takes a whole number from 0 to 2147483647: -3"},
        {"--bogus=1", "unknown option: --bogus=1"},
        {"-j=2", "unknown option: -j=2"}, // short options take no '='
    };
    for (const auto& [arg, message] : cases) {
        const TCliRun r = RunTool({Input(), arg});
        EXPECT_EQ(r.Status, 2) << arg;
        EXPECT_EQ(r.Err.rfind("quillora-cli: " + message + "\n\nUsage: quillora-cli", 0), 0u)
            << r.Err;
    }
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps the file's bytes as they are.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the completion function for the words typed so far (the last one is
// being completed) and returns its suggestions.
std::string Complete(const test::TTempDir& dir, const std::vector<std::string>& words) {
    // COMP_WORDS starts with the command, so the word being completed sits at index words.size(),
    // which becomes COMP_CWORD.
    std::string script =
        std::string("source '") + QUILLORA_CLI_COMPLETION + "'\nCOMP_WORDS=(quillora-cli";
    for (const std::string& word : words) {
        // Single quotes keep an empty word "" as a word of its own.
        script += " '" + word + "'";
    }
    script += ")\nCOMP_CWORD=" + std::to_string(words.size()) +
              "\n_quillora_cli\necho -n \"${COMPREPLY[*]}\"\n";
    const std::string file = dir.File("complete.sh");
    test::WriteBytes(file, std::vector<uint8_t>(script.begin(), script.end()));
    // pclose as the deleter closes the pipe and waits for bash; a failed popen leaves pipe null,
    // so the loop is skipped and "" is returned.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("bash '" + file + "'").c_str(), "r"),
                                                     ::pclose);
    std::string out;
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        out += buffer.data();
    }
    return out;
}

TEST_F(CliOptionTableTest, CompletionOffersNamesAndKnownValues) {
    // "=" comes as its own word, as bash splits there; --filter and --rotate offer their values,
    // while --width offers nothing.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--fil"}, "--filter"},
        {{"in.bmp", "--ro"}, "--rotate"},
        {{"in.bmp", "--max"}, "--max-pixels"},
        {{"in.bmp", "--filter", "la"}, "lanczos3"},
        {{"in.bmp", "--rotate", ""}, "right left"},
        {{"in.bmp", "--rotate", "=", "l"}, "left"},
        {{"in.bmp", "--width", ""}, ""},
    };
    for (const auto& [words, expected] : cases) {
        EXPECT_EQ(Complete(Dir, words), expected) << words.back();
    }
    // After -o and where inputs go: file names.
    EXPECT_EQ(Complete(Dir, {"in.bmp", "-o", Dir.File("in.")}), Input());
    EXPECT_EQ(Complete(Dir, {"--output", "=", Dir.File("in.")}), Input());
    EXPECT_EQ(Complete(Dir, {Dir.File("in")}), Input());
}

// Every name of the table reaches --help, the manual page and the completion.
TEST_F(CliOptionTableTest, EveryEntryIsDocumented) {
    const std::string usage = RunTool({"--help"}).Out;
    const std::string manual = ReadText(QUILLORA_CLI_MANUAL);
    // The completion's list of names, as words.
    const std::string script = ReadText(QUILLORA_CLI_COMPLETION);
    // 13 is the length of `local steps="`, so list points at the first name inside the quotes.
    const size_t list = script.find("local steps=\"") + 13;
    std::istringstream words(script.substr(list, script.find('"', list) - list));
    // The whitespace-separated names become a set.
    const std::set<std::string> completion{std::istream_iterator<std::string>(words), {}};
    ASSERT_FALSE(manual.empty());
    std::set<std::string_view> names;
    for (const TCliOption& option : CliOptions()) {
        // Entries added later are whole: parsable, each name used once.
        EXPECT_NE(option.Parse, nullptr) << UsageHead(option);
        // An entry of kind Optional must come with a TakesValue function.
        EXPECT_TRUE(option.Kind != TValueKind::Optional || option.TakesValue != nullptr);
        // Value is empty exactly when the kind is None.
        EXPECT_EQ(option.Value.empty(), option.Kind == TValueKind::None) << UsageHead(option);
        for (const std::string_view name : option.Names) {
            // insert fails on a name already seen in any entry.
            EXPECT_TRUE(names.insert(name).second) << name << " declared twice";
        }
        // In --help each entry's usage head appears after two spaces.
        EXPECT_NE(usage.find("  " + UsageHead(option)), std::string::npos) << UsageHead(option);
        for (const std::string_view name : option.Names) {
            std::string roff;
            for (const char c : name) {
                // The manual writes hyphens as \- and bold as \fB...\fR, so "--max-pixels" is
                // looked for as \fB\-\-max\-pixels\fR.
                roff += c == '-' ? std::string("\\-") : std::string(1, c);
            }
            EXPECT_NE(manual.find("\\fB" + roff + "\\fR"), std::string::npos) << name;
            EXPECT_TRUE(completion.contains(std::string(name))) << name;
        }
    }
}

} // namespace
} // namespace quillora
