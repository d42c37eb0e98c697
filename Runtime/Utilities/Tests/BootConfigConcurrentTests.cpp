/*
 * Exercises the boot configuration from parsing to typed reads: text, files and argument lists go
 * into a BootConfigData, and the tests read keys and values back directly or through
 * BootConfigParameter. Most tests use a local object and so stay independent. Those that go
 * through GetBootConfig() or ParseCommandLine change process-wide state and clear it near their
 * end, so that later tests start empty. The last tests feed in damaged bytes, paths that are not
 * regular files and random edits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceBootConfig.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VR/XRBootConfig.h"
#include "Testing/LogCapture.h"

namespace
{
    // Collects values by index until GetValue returns null. A missing key and a key without values
    // both give an empty list, so callers check HasKey separately.
    std::vector<std::string> ValuesOf(const BootConfigData& config, const char* key)
    {
        std::vector<std::string> values;
        for (size_t i = 0; const char* v = config.GetValue(key, i); ++i)
            values.emplace_back(v);
        return values;
    }

    // Binary mode and the explicit size write every byte as given, embedded NULs included. A
    // failed ASSERT in here leaves only this helper, not the calling test.
    void WriteFile(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

TEST(BootConfigTests, TextLinesTable)
{
    struct Case
    {
        const char* text;
        const char* key;
        std::vector<std::string> values;
    };
    // Blanks around the key and the value are dropped while inner spaces stay, and only the first
    // "=" splits, so "key=a=b" gives "a=b". "key=" holds one empty value, whereas "headless" holds
    // none. Keys that differ only in case share one list, in line order.
    const Case cases[] = {
        {"key = value\n", "key", {"value"}},
        {"key=value", "key", {"value"}},
        {"  key \t=\t value with spaces \t\r\n", "key", {"value with spaces"}},
        {"key=\n", "key", {""}},
        {"key=a\nKEY=b\n", "key", {"a", "b"}},
        {"\n\n   \nkey=1\n\n", "key", {"1"}},
        {"a=1\r\nb=2\r\n", "b", {"2"}},
        {"key=a=b", "key", {"a=b"}},
        {"headless", "headless", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        BootConfigData config;
        config.InitFromText(nullptr, 0, c.text);
        EXPECT_TRUE(config.HasKey(c.key));
        EXPECT_EQ(ValuesOf(config, c.key), c.values);
    }
}

// A line without "=" is a key with no value: it never takes the next line as its value.
TEST(BootConfigTests, KeyOnlyLineDoesNotSwallowTheNextLine)
{
    BootConfigData config;
    config.InitFromText(nullptr, 0, "headless\ngfx-enable-gfx-jobs=1\nlast-key");
    EXPECT_TRUE(config.HasKey("headless"));
    EXPECT_EQ(config.GetValue("headless"), nullptr);
    EXPECT_STREQ(config.GetValue("gfx-enable-gfx-jobs"), "1");
    EXPECT_TRUE(config.HasKey("last-key"));
    EXPECT_TRUE(BootConfigParameter<bool>("last-key", false, &config).Get());
}

// The arguments are applied after any text, whatever its ending.
TEST(BootConfigTests, ArgumentsAlwaysApplied)
{
    const char* argv[] = {"-from-args", "v"};
    // These cover text that stops without a line break, in the middle of a key-only line, in
    // trailing blanks, or that has no content at all. In none of them may the unfinished line
    // absorb the argument.
    const char* endings[] = {"a=1", "a=1\n", "a=1\n   \t\n", "a", "a\n\n ", "", "   "};
    for (const char* text : endings)
    {
        SCOPED_TRACE(text);
        BootConfigData config;
        config.InitFromText(argv, 2, text);
        EXPECT_STREQ(config.GetValue("from-args"), "v");
    }
}

TEST(BootConfigTests, ArgumentsTable)
{
    BootConfigData config;
    // A value before the first switch goes under the empty key. A minus followed by a digit, or
    // standing alone, is a value, so "-5" and "-" belong to x, while a minus before a letter or a
    // non-ASCII byte starts a new switch.
    const char* argv[] = {"loose", "-a", "1", "2", "-b", "-x", "-5", "-", "-A", "3", "-\xC3\xA9t\xC3\xA9"};
    config.Init(argv, 11);
    EXPECT_EQ(ValuesOf(config, ""), (std::vector<std::string>{"loose"}));
    EXPECT_EQ(ValuesOf(config, "a"), (std::vector<std::string>{"3"}));  // "-A" replaces the values of a
    EXPECT_TRUE(config.HasKey("b"));
    EXPECT_EQ(ValuesOf(config, "b"), std::vector<std::string>{});
    EXPECT_EQ(ValuesOf(config, "x"), (std::vector<std::string>{"-5", "-"}));
    EXPECT_TRUE(config.HasKey("\xC3\xA9t\xC3\xA9"));

    const char* two[] = {"-a", "1", "2", "-b"};
    config.Init(two, 4);
    EXPECT_EQ(ValuesOf(config, "a"), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(config.HasKey("b"));
    EXPECT_FALSE(config.HasKey("x"));  // Init clears

    // Arguments override the file's values of the same key.
    config.InitFromText(two, 4, "a=file\nb=file\nc=file\n");
    EXPECT_EQ(ValuesOf(config, "a"), (std::vector<std::string>{"1", "2"}));
    // A switch without values still replaces what the file gave: b loses "file" and stays as a
    // bare key.
    EXPECT_EQ(ValuesOf(config, "b"), std::vector<std::string>{});
    EXPECT_EQ(ValuesOf(config, "c"), (std::vector<std::string>{"file"}));
}

TEST(BootConfigTests, KeysFoldCaseAndMatchWholeLength)
{
    BootConfigData config;
    config.InitFromText(nullptr, 0, "GFX-Enable-Gfx-Jobs=1\nab=2\n");
    EXPECT_TRUE(config.HasKey("gfx-enable-gfx-jobs"));
    // "a" is a prefix of the stored "ab" and "abc" extends it; neither may match, so a lookup has
    // to compare lengths as well as characters.
    EXPECT_FALSE(config.HasKey("a"));
    EXPECT_FALSE(config.HasKey("abc"));
    EXPECT_EQ(config.GetValue("ab", 1), nullptr);
    EXPECT_EQ(config.GetValue("missing"), nullptr);

    config.Append("new", "x");
    // A null value adds nothing to a key that already has values, and a null key is ignored, so
    // the list stays at "x".
    config.Append("new", nullptr);
    config.Append(nullptr, "ignored");
    EXPECT_EQ(ValuesOf(config, "new"), (std::vector<std::string>{"x"}));
    config.Set("new", "y");
    EXPECT_EQ(ValuesOf(config, "new"), (std::vector<std::string>{"y"}));
    // Set with null drops the values but keeps the key, the same state a line without "="
    // produces.
    config.Set("new", nullptr);
    EXPECT_TRUE(config.HasKey("new"));
    EXPECT_EQ(config.GetValueCount("new"), 0u);
    config.Clear();
    EXPECT_FALSE(config.HasKey("ab"));
}

TEST(BootConfigTests, TypedParametersTable)
{
    BootConfigData config;
    config.InitFromText(nullptr, 0,
        "b-one=1\nb-off=off\nb-word=maybe\nb-yes=YES\nb-empty=\nb-none\n"
        "i-letters=abc\ni-twenty=20\ni-neg=-3\nu-big=4000000000\nu-lead= 7x\n"
        "t-two=first\nt-two=second\n");
    struct BoolCase
    {
        const char* key;
        bool def;
        bool expected;
    };
    // A key with an empty value or no value at all reads as true, so a bare switch turns a feature
    // on. A word that is not recognised falls back to the default, which is why "b-word" appears
    // with both defaults; a missing key does the same.
    const BoolCase bools[] = {
        {"b-one", false, true},
        {"b-off", true, false},
        {"b-word", true, true},
        {"b-word", false, false},
        {"b-yes", false, true},
        {"b-empty", false, true},
        {"b-none", false, true},
        {"b-missing", true, true},
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(BootConfigParameter<bool>(c.key, c.def, &config).Get(), c.expected) << c.key;

    // Text without a leading number gives the default, and so does a key without a value.
    EXPECT_EQ(BootConfigParameter<int32_t>("i-letters", 10, &config).Get(), 10);
    EXPECT_EQ(BootConfigParameter<int32_t>("i-twenty", 10, &config).Get(), 20);
    EXPECT_EQ(BootConfigParameter<int32_t>("i-neg", 10, &config).Get(), -3);
    EXPECT_EQ(BootConfigParameter<int32_t>("b-none", 10, &config).Get(), 10);  // no value
    // 4000000000 is above the int32_t maximum of 2147483647, so this fails if unsigned values are
    // parsed through a signed 32-bit type.
    EXPECT_EQ(BootConfigParameter<uint32_t>("u-big", 0, &config).Get(), 4000000000u);
    // Parsing stops at the first character that is not a digit: "7x" reads as 7.
    EXPECT_EQ(BootConfigParameter<uint32_t>("u-lead", 0, &config).Get(), 7u);
    EXPECT_EQ(BootConfigParameter<uint32_t>("missing", 9, &config).Get(), 9u);

    BootConfigParameter<const char*> text("t-two", "default", &config);
    EXPECT_STREQ(text.Get(), "first");
    EXPECT_STREQ(text.Get(1), "second");
    // Past the last value of an existing key the result is null and not the default; the default
    // appears below for a key that is absent.
    EXPECT_EQ(text.Get(2), nullptr);
    EXPECT_STREQ(BootConfigParameter<const char*>("t-missing", "default", &config).Get(), "default");
}

TEST(BootConfigTests, DeclaredParametersReadTheGlobalData)
{
    // The library switch carries two values, and the name read back below is the first of them.
    const char* argv[] = {"-gfx-jobs-sync", "fence", "-xrsdk-pre-init-library", "libxr.so", "other.so"};
    GetBootConfig().InitFromText(argv, 5, "gfx-enable-gfx-jobs=on\nforce-gfx-st=0\n");
    EXPECT_TRUE(kGfxEnableGfxJobs.Get());
    EXPECT_FALSE(kForceGfxST.Get());
    EXPECT_FALSE(kForceGfxMT.Get());
    EXPECT_STREQ(kGfxJobsSync.Get(), "fence");
    EXPECT_STREQ(GetXRPreInitLibraryName(), "libxr.so");
    EXPECT_TRUE(HasBootConfigKey("GFX-ENABLE-GFX-JOBS"));
    // Besides cleaning up, this shows that the parameters look the data up at each Get instead of
    // keeping an earlier answer: "fence" is gone right after the clear.
    GetBootConfig().Clear();
    EXPECT_EQ(kGfxJobsSync.Get(), nullptr);
    EXPECT_EQ(GetXRPreInitLibraryName(), nullptr);
}

TEST(BootConfigTests, FilesOnTheStackAndOnTheHeap)
{
    TestTempFolder folder;
    const char* argv[] = {"-arg"};
    // 1998 is the largest size that FileFitsStackBuffer accepts and 1999 the first it refuses, so
    // the pair tests both sides of that limit. 0 is the empty file and 70000 lies far beyond the
    // limit.
    for (size_t size : {size_t(0), size_t(1998), size_t(1999), size_t(70000)})
    {
        SCOPED_TRACE(size);
        // "k=" then filler then a final line that must be read whole.
        std::string text = "first=1\n";
        std::string last = "\nlast=end";
        // The filler makes the total come out exactly: for 1998 it is 1998 - 8 - 9 - 2 = 1979
        // characters. The last line has no line break, so a read that loses even one byte at the
        // end turns "end" into something else. Only size 0 takes the other branch.
        if (size >= text.size() + last.size() + 2)
            text += "k=" + std::string(size - text.size() - last.size() - 2, 'v') + last;
        else
            text = std::string(size, '\n');
        ASSERT_EQ(text.size(), size);
        std::string path = folder / ("boot" + std::to_string(size) + ".config");
        WriteFile(path, text);
        BootConfigData config;
        ASSERT_TRUE(config.InitFromFile(argv, 1, path.c_str()));
        EXPECT_TRUE(config.HasKey("arg"));
        if (size > 0)
        {
            EXPECT_STREQ(config.GetValue("last"), "end");
        }
    }
    EXPECT_TRUE(BootConfigData::FileFitsStackBuffer(1998));
    EXPECT_FALSE(BootConfigData::FileFitsStackBuffer(1999));

    BootConfigData config;
    // Set beforehand to show that a failed open happens before the old contents are cleared.
    config.Set("kept", "1");
    EXPECT_FALSE(config.InitFromFile(argv, 1, (folder / "missing.config").c_str()));
    EXPECT_TRUE(config.HasKey("kept"));  // left as it was

    WriteFile(folder / "boot.config", "from-file=yes\n");
    const std::string& dataFolder = folder.Path();
    EXPECT_TRUE(InitBootConfigFromFileFormat(argv, 1, "%s/%s", dataFolder.c_str(), "boot.config"));
    EXPECT_STREQ(GetBootConfig().GetValue("from-file"), "yes");
    EXPECT_TRUE(HasBootConfigKey("arg"));
    EXPECT_FALSE(InitBootConfigFromFileFormat(argv, 1, "%s/%s", dataFolder.c_str(), "absent.config"));
    GetBootConfig().Clear();
}

// Keys and values at a scale where the index grows many times: every key is found in any letter
// case and a repeated key keeps its values in order.
TEST(BootConfigTests, ManyKeysKeepTheirValuesInOrder)
{
    // The "Repeated" lines come after 20000 distinct keys, so their 3000 values are added to an
    // index that is already large.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    for (int i = 0; i < 3000; ++i)
        text += "Repeated=" + std::to_string(i) + "\n";
    const char* argv[] = {"-key7", "arg"};
    BootConfigData config;
    config.InitFromText(argv, 2, text.c_str());
    for (int i = 0; i < 20000; ++i)
    {
        // Odd numbers are looked up in upper case although all were stored in lower case. key7 is
        // the exception in value: its argument replaces the file's "7", and the count must still
        // be 1.
        const std::string key = (i % 2 ? "KEY" : "key") + std::to_string(i);
        ASSERT_STREQ(config.GetValue(key.c_str()), i == 7 ? "arg" : std::to_string(i).c_str()) << key;
        ASSERT_EQ(config.GetValueCount(key.c_str()), 1u) << key;
    }
    ASSERT_EQ(config.GetValueCount("repeated"), 3000u);
    for (size_t i = 0; i < 3000; i += 999)
        EXPECT_STREQ(config.GetValue("repeated", i), std::to_string(i).c_str());
    EXPECT_FALSE(config.HasKey("key20000"));
    // Blanks are trimmed while text is parsed, not at lookup, so a trailing space makes this a
    // different key.
    EXPECT_FALSE(config.HasKey("key1 "));
    // Set must discard all 3000 values, and Append must then continue from the single new one.
    config.Set("repeated", "only");
    config.Append("repeated", "then");
    EXPECT_EQ(ValuesOf(config, "repeated"), (std::vector<std::string>{"only", "then"}));
    config.Clear();
    EXPECT_FALSE(config.HasKey("key0"));
    // The object has to be usable again after Clear, with lookups still ignoring case.
    config.Append("fresh", "1");
    EXPECT_STREQ(config.GetValue("FRESH"), "1");
}

// A NUL byte in the file ends its line like a line break: the rest of the file is still read,
// and the byte is reported.
TEST(BootConfigTests, NulByteInTheFileEndsItsLineAndIsReported)
{
    TestTempFolder folder;
    const std::string path = folder / "boot.config";
    // The explicit length of 35 is needed because a string built from the bare literal would end
    // at the first NUL, after 7 characters.
    WriteFile(path, std::string("first=1\0second=2\nthird\0=3\nlast=end\n", 35));
    LogCapture capture;
    BootConfigData config;
    ASSERT_TRUE(config.InitFromFile(nullptr, 0, path.c_str()));
    EXPECT_STREQ(config.GetValue("first"), "1");
    EXPECT_STREQ(config.GetValue("second"), "2");
    EXPECT_TRUE(config.HasKey("third"));
    EXPECT_EQ(config.GetValueCount("third"), 0u);
    // The second NUL cuts "third=3" in two: "third" becomes a bare key, and "=3" a line whose key
    // is empty.
    EXPECT_STREQ(config.GetValue(""), "3");
    EXPECT_STREQ(config.GetValue("last"), "end");
    // Offset 7 is the first NUL, right after "first=1". The file holds two, yet one message is
    // expected.
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>{
            "Boot config '" + path + "' holds a NUL byte at offset 7; NUL bytes are read as line breaks"});
}

// A path that is not a regular file is refused with a message, without reading or waiting: a
// folder (whose size reads as 2^63-1) and a FIFO that nobody writes to.
TEST(BootConfigTests, NonRegularFilesAreRefused)
{
    TestTempFolder folder;
    const std::string directory = folder / "folder.config";
    const std::string fifo = folder / "fifo.config";
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    // Opening a FIFO for reading normally waits until some process opens it for writing, and here
    // none does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {directory, fifo})
    {
        SCOPED_TRACE(path);
        LogCapture capture;
        ScopedFatalActionCounter fatal;
        BootConfigData config;
        config.Set("kept", "1");
        // The read runs on its own thread so that a blocked open shows up as a failure after ten
        // seconds instead of stopping the whole run. The lambda refers to config and path; both
        // outlive the future, which is declared after them.
        std::future<bool> reading = std::async(std::launch::async, [&] {
            return config.InitFromFile(nullptr, 0, path.c_str());
        });
        // Without this release, get() below would wait forever. A non-blocking open for writing
        // succeeds only while a reader has the FIFO open, and closing it again gives that reader
        // end of file. For the folder case the open fails and fd stays negative.
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "blocked";
            // Releases a reader waiting for a writer.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_FALSE(reading.get());
        EXPECT_EQ(fatal.Count(), 0);
        EXPECT_TRUE(config.HasKey("kept"));
        EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"Boot config '" + path + "' is not a regular file; it is not read"});
    }
}

// Malformed boot.config texts and argument lists never crash or hang; every argument switch
// survives whatever text came before it.
TEST(BootConfigMutationTests, RandomTextAndArguments)
{
    // A fixed seed repeats the same sequence of edits on each run, although the two-second
    // deadline may end it earlier on a slow machine.
    std::mt19937 rng(12345);
    const std::string seeds[] = {
        "key = value\nheadless\ngfx-enable-gfx-jobs=1\n",
        "a=\n=b\n==\n\r\r\n\t\t=\t\n",
        std::string("x=1\0y=2", 7),
    };
    // sizeof counts the written "\0" and the terminator, so subtracting 1 below removes only the
    // terminator and leaves NUL among the characters to insert.
    const char alphabet[] = "=\n\r\t \v\f-ab1\xC3\xFF\0";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int iteration = 0; iteration < 4000 && std::chrono::steady_clock::now() < deadline; ++iteration)
    {
        std::string text = seeds[iteration % 3];
        int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // The position may equal the size, which is valid for an insertion at the end; erasing
            // and overwriting check for it and do nothing there.
            size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            switch (rng() % 3)
            {
                case 0: text.insert(text.begin() + at, alphabet[rng() % (sizeof(alphabet) - 1)]); break;
                case 1:
                    if (at < text.size())
                        text.erase(at, 1);
                    break;
                default:
                    if (at < text.size())
                        text[at] = char(rng());
                    break;
            }
        }
        std::vector<std::string> args;
        int argCount = int(rng() % 5);
        // Takes up to five characters. Starting exactly at the end is allowed and yields an empty
        // argument.
        for (int a = 0; a < argCount; ++a)
            args.push_back(text.substr(rng() % (text.size() + 1), rng() % 6));
        // Comes last, so each random argument before it has a chance to disturb its parsing.
        args.push_back("-mutation-marker");
        std::vector<const char*> argv;
        // These pointers refer into args, which must not change from here until the last use of
        // argv.
        for (const std::string& a : args)
            argv.push_back(a.c_str());

        BootConfigData config;
        config.InitFromText(argv.data(), int(argv.size()), text.c_str());
        ASSERT_TRUE(config.HasKey("mutation-marker")) << iteration;
        // The values depend on the random text, so they are ignored; the calls only have to
        // return.
        BootConfigParameter<int32_t>("a", 0, &config).Get();
        BootConfigParameter<uint32_t>("x", 0, &config).Get();
        BootConfigParameter<bool>("key", false, &config).Get();

        ParseCommandLine(int(argv.size()), argv.data());
        GetCommandLineValues("a");
        GetCommandLineValue("");
        IsHeadless();
    }
    ParseCommandLine(0, nullptr);
}
