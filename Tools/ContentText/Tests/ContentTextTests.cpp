/*
 * Tests the content text reader: the tree it builds from indents, the start of each refusal, the
 * value parsers, the use marks on attributes and the files it agrees to open. Cases held in memory
 * go through ReadText, which fixes the file name so that expected errors can be spelled out. The
 * last test mutates the fuzz target's own seeds and passes them to the same Run checks, so the
 * fuzzer and this suite hold the reader to one set of rules.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Tools/ContentText/ContentText.h"
#include "Tools/ContentText/Fuzz/ContentTextFuzzDriver.h"

namespace
{
    // Passes the text by pointer and length, the form Read takes, under the fixed name that the
    // expected errors begin with.
    bool ReadText(const std::string& text, ContentText::Document& document, std::string& error)
    {
        return ContentText::Read(text.data(), text.size(), "Scene.content", document, error);
    }

    TEST(ContentTextTest, ReadsKindsWordsIdsAndAttributesIntoTheTreeOfTheIndents)
    {
        // Comments and the blank line still count as lines, so canvas is on 2, the label on 4,
        // Inner on 6 and Second on 7. The canvas line ends in "\r\n" and the last one has no
        // newline: the two "hud" checks fail if the "\r" sticks to the id or the unfinished line
        // is dropped.
        const std::string text =
            "# comment\n"
            "canvas Hud order=0 @hud\r\n"
            "\n"
            "  text \"Coin Label\" text=\"a \\\"b\\\" \\\\ c\" size=26\n"
            "    # an indented comment\n"
            "    node Inner\n"
            "  node Second x=-2.9 target=@hud\n"
            "in @hud";
        ContentText::Document document;
        std::string error;
        ASSERT_TRUE(ReadText(text, document, error)) << error;
        ASSERT_EQ(2u, document.entries.size());
        const ContentText::Entry& canvas = document.entries[0];
        EXPECT_EQ(2, canvas.line);
        EXPECT_EQ("canvas", canvas.kind);
        EXPECT_EQ(std::vector<std::string>{"Hud"}, canvas.words);
        EXPECT_EQ("hud", canvas.id);
        ASSERT_EQ(1u, canvas.attributes.size());
        EXPECT_EQ("0", canvas.attributes[0].value);
        ASSERT_EQ(2u, canvas.children.size());
        const ContentText::Entry& label = canvas.children[0];
        EXPECT_EQ(4, label.line);
        EXPECT_EQ(std::vector<std::string>{"Coin Label"}, label.words);
        ASSERT_NE(nullptr, label.Find("text"));
        EXPECT_EQ("a \"b\" \\ c", label.Find("text")->value);
        // Inner sits at four spaces, so it belongs to the label; Second returns to two spaces and
        // is the label's sibling under canvas.
        ASSERT_EQ(1u, label.children.size());
        EXPECT_EQ(6, label.children[0].line);
        EXPECT_EQ(7, canvas.children[1].line);
        // A reference keeps its "@"; the entry's own id is not an attribute.
        ASSERT_NE(nullptr, canvas.children[1].Find("target"));
        EXPECT_EQ("@hud", canvas.children[1].Find("target")->value);
        EXPECT_EQ("", canvas.children[1].id);
        EXPECT_EQ("in", document.entries[1].kind);
        EXPECT_EQ("hud", document.entries[1].id);
    }

    TEST(ContentTextTest, RefusesBadTextNamingTheFileAndLine)
    {
        struct Case
        {
            const char* text;
            // The start of the expected error, not all of it, so a message may go on with advice
            // after this part.
            const char* error;
        };
        // Columns count bytes from 1 and point at the first byte of the bad sequence: in the "caf"
        // case 16 bytes precede 0xff, hence column 17. The UTF-8 cases are a stray byte, an
        // overlong form, a surrogate, a three-byte character cut short and a code point past
        // U+10FFFF. The overlong one stands in a comment line, so comments are checked too.
        const Case kCases[] = {
            {"node A\n    node B\n", "Scene.content:2: an indent of 4 spaces"},
            {"node A\n node B\n", "Scene.content:2: an indent of 1 spaces"},
            {"  node A\n", "Scene.content:1: an indent of 2 spaces"},
            {"node A\n\tnode B\n", "Scene.content:2: a tab"},
            {"node A\ntext T text=\"open\n", "Scene.content:2: a quoted text without its closing quote"},
            {"text T text=\"a\\n\"\n", "Scene.content:1: a \\ not before"},
            {"text T text=\"a\"b\n", "Scene.content:1: no space after a quoted text"},
            {"node A x=1 x=2\n", "Scene.content:1: a second 'x'"},
            {"node A x=\n", "Scene.content:1: no value for 'x'"},
            {"node A @a @b\n", "Scene.content:1: a second @id"},
            {"node A @\n", "Scene.content:1: an @ with no id"},
            {"node A target=@\n", "Scene.content:1: an @ with no id for 'target'"},
            {"=x\n", "Scene.content:1: an entry starts with its kind"},
            {"node A =x\n", "Scene.content:1: an unexpected '='"},
            {"node A\x01\n", "Scene.content:1: an unexpected control character"},
            {"node A\ntext T text=\"caf\xff\"\n", "Scene.content:2: a byte that is not UTF-8 (0xff at column 17)"},
            {"# \xc0\xaf overlong\n", "Scene.content:1: a byte that is not UTF-8 (0xc0 at column 3)"},
            {"node \xed\xa0\x80\n", "Scene.content:1: a byte that is not UTF-8 (0xed at column 6)"},
            {"node A \xe2\x82\n", "Scene.content:1: a byte that is not UTF-8 (0xe2 at column 8)"},
            {"node \xf4\x90\x80\x80\n", "Scene.content:1: a byte that is not UTF-8 (0xf4 at column 6)"},
        };
        for (const Case& c : kCases)
        {
            ContentText::Document document;
            std::string error;
            EXPECT_FALSE(ReadText(c.text, document, error)) << c.text;
            // rfind with position 0 can match at the start alone, which makes this a "starts with"
            // test.
            EXPECT_EQ(0u, error.rfind(c.error, 0)) << c.text << " gave " << error;
        }
        ContentText::Document document;
        std::string error;
        // Characters of two, three and four bytes are read, so the refusals above are about
        // malformed bytes and not about text outside ASCII.
        EXPECT_TRUE(ReadText("text T text=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2\"\n", document, error)) << error;
        EXPECT_FALSE(ReadText("node " + std::string(ContentText::kMaxLineLength, 'a') + "\n", document, error));
        std::string deep;
        for (int depth = 0; depth <= ContentText::kMaxDepth; ++depth)
            deep += std::string(size_t(depth) * 2, ' ') + "node N\n";
        EXPECT_FALSE(ReadText(deep, document, error));
        EXPECT_EQ(0u, error.rfind("Scene.content:33: entries nested deeper than 32", 0)) << error;
    }

    TEST(ContentTextTest, ValuesParseAsTheirCodeLiteralsOrNotAtAll)
    {
        float f = 0;
        EXPECT_TRUE(ContentText::ParseFloat("-2.9", f));
        // Exact comparison is meant: the parser has to round to the same float as the compiler
        // does for the literal.
        EXPECT_EQ(-2.9f, f);
        EXPECT_TRUE(ContentText::ParseFloat("0.55", f));
        EXPECT_EQ(0.55f, f);
        EXPECT_TRUE(ContentText::ParseFloat("1e3", f));
        EXPECT_EQ(1000.0f, f);
        // Subnormals are numbers; so is a value too near 0 for a float, read as 0.
        const std::pair<const char*, float> kTiny[] = {{"1e-38", 1e-38f}, {"1e-45", 1e-45f}, {"-1e-45", -1e-45f},
            {"1e-50", 0.0f}};
        // 1e-38 lies just under the smallest normal float (about 1.18e-38) and 1e-45 rounds to the
        // smallest subnormal. 1e-50 rounds to 0 and still counts as read, while a number too
        // large, such as 1e99 below, is refused.
        for (const auto& [text, value] : kTiny)
        {
            EXPECT_TRUE(ContentText::ParseFloat(text, f)) << text;
            EXPECT_EQ(value, f) << text;
        }
        for (const char* bad : {"", "1.5f", " 1", "0x10", "nan", "inf", "1e99", "-1e39", "1,5"})
            EXPECT_FALSE(ContentText::ParseFloat(bad, f)) << bad;
        int i = 0;
        EXPECT_TRUE(ContentText::ParseInt("-150", i));
        EXPECT_EQ(-150, i);
        // 2147483648 is one more than the largest 32-bit integer.
        for (const char* bad : {"", "1.0", " 1", "2147483648", "12a"})
            EXPECT_FALSE(ContentText::ParseInt(bad, i)) << bad;
        bool flag = false;
        EXPECT_TRUE(ContentText::ParseBool("true", flag));
        EXPECT_TRUE(flag);
        EXPECT_FALSE(ContentText::ParseBool("yes", flag));
        // Colours as the builder's hex colours compute them: each byte over 255.
        ContentText::Color color;
        EXPECT_TRUE(ContentText::ParseColor("1a237E/0.55", color));
        EXPECT_EQ(float(0x1a) / 255.0f, color.r);
        EXPECT_EQ(float(0x23) / 255.0f, color.g);
        EXPECT_EQ(float(0x7e) / 255.0f, color.b);
        EXPECT_EQ(0.55f, color.a);
        EXPECT_TRUE(ContentText::ParseColor("ffffff", color));
        // The same variable held alpha 0.55 from the read before, so this also shows that a colour
        // without alpha sets it to 1 instead of leaving the old value.
        EXPECT_EQ(1.0f, color.a);
        EXPECT_TRUE(ContentText::ParseColor("0.5,0.75,1", color));
        EXPECT_EQ(0.75f, color.g);
        EXPECT_EQ(1.0f, color.a);
        EXPECT_TRUE(ContentText::ParseColor("0,0,0,0.25", color));
        EXPECT_EQ(0.25f, color.a);
        // Wrong digit counts, an empty alpha or part, values outside 0 to 1, a leading "#", and
        // two or five parts where three or four are needed.
        for (const char* bad : {"fff", "1a237g", "1a237e/", "1a237e/2", "1a237e/-0.1", "#1a237e", "0.5,1", "1,1,1,1,1",
                 "1,1,1,", "1,,1", "2,0,0"})
            EXPECT_FALSE(ContentText::ParseColor(bad, color)) << bad;
    }

    TEST(ContentTextTest, AnAttributeNobodyReadIsNamedWithItsLine)
    {
        ContentText::Document document;
        std::string error;
        ASSERT_TRUE(ReadText("node A x=1\n  node B x=1 wdith=3\n", document, error)) << error;
        // Find is called for its side effect of marking the attribute used. Marks belong to one
        // entry's attribute, so the child's x needs a call of its own.
        document.entries[0].Find("x");
        document.entries[0].children[0].Find("x");
        EXPECT_EQ("Scene.content:2: 'wdith' means nothing to node", ContentText::FirstUnused(document));
        document.entries[0].children[0].Find("wdith");
        EXPECT_EQ("", ContentText::FirstUnused(document));
    }

    // What stands where a content file should be: only a regular file no larger than the limit is read; a folder,
    // a pipe (which would wait for a writer) and a device (which would never end) are refused without reading.
    TEST(ContentTextTest, ReadsOnlyRegularFilesNoLargerThanTheLimit)
    {
        namespace fs = std::filesystem;
        // The process id in the name keeps test runs going on at the same time out of each other's
        // folder.
        const fs::path root = fs::temp_directory_path() / ("ludex-content-files-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Folder.content");
        std::ofstream(root / "Good.content") << "node A\n";
        ASSERT_EQ(0, mkfifo((root / "Pipe.content").c_str(), 0600));
        fs::create_symlink("/dev/zero", root / "Zero.content");
        std::ofstream(root / "Large.content").close();
        // One byte past the limit, set through the file size so the test need not write 16 MiB
        // itself.
        fs::resize_file(root / "Large.content", ContentText::kMaxFileSize + 1);
        const std::pair<const char*, const char*> kCases[] = {
            {"Good.content", ""},
            {"Folder.content", ": is a folder, not a content file"},
            {"Pipe.content", ": is not a regular file"},
            {"Zero.content", ": is not a regular file"},
            {"Large.content", ": is larger than 16 MiB"},
            {"Missing.content", ": there is no such file"},
        };
        for (const auto& [name, reason] : kCases)
        {
            ContentText::Document document;
            std::string error;
            const std::string path = (root / name).string();
            // An empty reason marks the case that must be read; it then also expects the error to
            // stay empty.
            EXPECT_EQ(*reason == '\0', ContentText::ReadFile(path, document, error)) << name;
            EXPECT_EQ(*reason == '\0' ? std::string() : path + reason, error) << name;
        }
        // remove_all deletes the symbolic link itself and does not follow it to the device.
        fs::remove_all(root);
    }

    TEST(ContentTextTest, MutatedTextNeverCrashesTheReader)
    {
        // A fixed seed repeats the same random sequence, so the run number printed on failure
        // leads back to the same input as long as Mutate draws on nothing else.
        std::mt19937 random(71);
        const fuzz_support::Seeds seeds = content_text_fuzz::Seeds();
        for (int run = 0; run < 3000; ++run)
        {
            // Takes a copy, since Mutate changes the bytes in place and later runs start from the
            // same seed again.
            std::vector<uint8_t> bytes = seeds[size_t(run) % seeds.size()];
            fuzz_support::Mutate(bytes, random);
            const char* failure = content_text_fuzz::Run(bytes.data(), bytes.size());
            ASSERT_EQ(nullptr, failure) << run;
        }
    }
}
