/*
 * Checks the preferences store from its file format up to its behaviour on disk, and the property
 * list reader on XML text and on files. The format tests pass dictionaries straight through
 * WriteDefaultsFile and ReadDefaultsFile. The store tests share the one UserDefaults::Standard()
 * object, so they start with a ScopedDefaults, point the store at a file in a temporary folder,
 * change values and call Synchronize to save them. Setting the same storage file again makes the
 * store read it afresh, which is how the tests see what was really saved.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

using plat::DefaultsDictionary;
using plat::DefaultsValue;
using plat::UserDefaults;

namespace
{
    // A file that cannot be opened reads as an empty string, so a wrong path shows up as a failed
    // comparison in the caller.
    std::string ReadWhole(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Replaces any earlier contents. The temporary stream closes at the end of the statement, so
    // the bytes are in the file before the caller goes on; the parent folder must already exist.
    void WriteWhole(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    DefaultsDictionary SampleDefaults()
    {
        DefaultsDictionary values;
        // Keys that a lossy encoding would merge, and bytes the file's own syntax uses.
        values["a@b"] = DefaultsValue::Integer(1);
        values["a_b"] = DefaultsValue::Integer(2);
        values["a b"] = DefaultsValue::Integer(3, 'i');
        // If a space were written as %20 and the percent sign left alone, this key and "a b" would
        // come out the same in the file.
        values["a%20b"] = DefaultsValue::Integer(4, 'c');
        values[""] = DefaultsValue::String("empty key");
        values["line\nbreak"] = DefaultsValue::String("two\nlines and %41 spaces ");
        values["\xC3\xA9t\xC3\xA9"] = DefaultsValue::String("");
        values["min"] = DefaultsValue::Integer(INT64_MIN, 'q');
        // 4294967295 does not fit a signed 32-bit integer, so reading it through an int would
        // change it.
        values["max"] = DefaultsValue::Integer(UINT_MAX, 'Q');
        // A float needs up to nine significant digits to be restored exactly; six would turn
        // 0.333333343 into 0.333333.
        values["third"] = DefaultsValue::Real(double(1.0f / 3.0f), 'f');
        // The smallest positive double, which becomes zero if subnormal numbers are lost in
        // writing or reading.
        values["tiny"] = DefaultsValue::Real(DBL_TRUE_MIN, 'd');
        values["negative zero"] = DefaultsValue::Real(-0.0, 'd');
        return values;
    }

    // Resets the shared store on entry and on exit, so no test sees another's values or registered
    // defaults. The destructor also runs when an ASSERT leaves a test early, and it removes the
    // save hook, which would otherwise act on later saves.
    struct ScopedDefaults
    {
        ScopedDefaults() { UserDefaults::Standard().Reset(); }
        ~ScopedDefaults()
        {
            UserDefaults::SetSaveHook(nullptr);
            UserDefaults::Standard().Reset();
        }
    };

    // Used as a save hook: it freezes the calling process in the middle of a save, until another
    // process continues or kills it. It must run only in a forked child, or the test program
    // itself would stop.
    void StopAtSave(const char*)
    {
        raise(SIGSTOP);
    }
}

TEST(UserDefaultsFile, RoundTripKeepsEveryKeyAndTypeExactly)
{
    const DefaultsDictionary values = SampleDefaults();
    const std::string bytes = plat::WriteDefaultsFile(values);
    DefaultsDictionary read;
    std::string error;
    ASSERT_TRUE(plat::ReadDefaultsFile(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.size(), values.size());
    EXPECT_TRUE(read == values);
    EXPECT_EQ(read["a@b"].integer, 1);
    EXPECT_EQ(read["a_b"].integer, 2);

    // The dictionary still holds the sample values here, so finding it empty afterwards shows that
    // reading replaces its contents and does not add to them.
    DefaultsDictionary none;
    const std::string empty = plat::WriteDefaultsFile(none);
    EXPECT_TRUE(plat::ReadDefaultsFile(empty.data(), empty.size(), read, error));
    EXPECT_TRUE(read.empty());
}

TEST(UserDefaultsFile, DamagedOrCutFilesAreRefused)
{
    const std::string whole = plat::WriteDefaultsFile(SampleDefaults());
    DefaultsDictionary read;
    std::string error;
    // Every cut is noticed, whatever line it falls in.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        // The lengths run from 0, an empty file, to one byte short of the whole. A cut between two
        // lines leaves only well-formed lines, which is why the closing "end" line with its count
        // matters.
        EXPECT_FALSE(plat::ReadDefaultsFile(whole.data(), length, read, error)) << length;
        EXPECT_TRUE(read.empty());
    }
    // Each text breaks one rule: the version, a number with trailing characters, an unknown type
    // code, an integer beyond 64 bits, a real that is no number, a cut or needless escape, a
    // repeated key, a wrong count, a line after the end, and a missing value.
    const char* const kDamaged[] = {
        "LudexPreferences 2\nend 0\n",
        "LudexPreferences 1\nq k 12x\nend 1\n",
        "LudexPreferences 1\nx k 1\nend 1\n",
        "LudexPreferences 1\nq k 99999999999999999999\nend 1\n",
        "LudexPreferences 1\nf k nonsense\nend 1\n",
        "LudexPreferences 1\n$ k%2 v\nend 1\n",
        "LudexPreferences 1\n$ k%41 v\nend 1\n",  // an escape of a byte that needs none
        "LudexPreferences 1\nq k 1\nq k 2\nend 2\n",
        "LudexPreferences 1\nq k 1\nend 2\n",
        "LudexPreferences 1\nq k 1\nend 1\nq j 2\n",
        "LudexPreferences 1\nq k\nend 1\n",
    };
    for (const char* damaged : kDamaged)
    {
        EXPECT_FALSE(plat::ReadDefaultsFile(damaged, std::strlen(damaged), read, error)) << damaged;
        EXPECT_FALSE(error.empty());
    }
}

TEST(UserDefaultsFile, MutatedFilesNeverCrash)
{
    const std::vector<uint8_t> seed = fuzz_support::Bytes(plat::WriteDefaultsFile(SampleDefaults()));
    std::mt19937 random(46);
    for (int i = 0; i < 2000; ++i)
    {
        // Each round starts from the sound file again, so damage does not pile up until every
        // input is refused at its first line.
        std::vector<uint8_t> bytes = seed;
        fuzz_support::Mutate(bytes, random);
        DefaultsDictionary read;
        std::string error;
        if (plat::ReadDefaultsFile(reinterpret_cast<const char*>(bytes.data()), bytes.size(), read, error))
        {
            // What was accepted writes back to a file that reads the same.
            const std::string again = plat::WriteDefaultsFile(read);
            DefaultsDictionary reread;
            ASSERT_TRUE(plat::ReadDefaultsFile(again.data(), again.size(), reread, error));
            EXPECT_TRUE(reread == read);
        }
    }
}

// Follows one key through both layers: a registered default, a stored value that hides it, and the
// default again once the stored value is removed. Lookups report the type code too, so 'c' or 'f'
// tells which layer answered.
TEST(UserDefaults, StoredValuesHideRegisteredDefaultsAndPersistOnSynchronize)
{
    ScopedDefaults scope;
    TestTempFolder folder;
    const std::string path = folder / "Preferences/app.prefs";
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetStorageFile(path);
    DefaultsDictionary registered;
    registered["volume"] = DefaultsValue::Integer(1, 'c');
    defaults.RegisterDefaults(registered);

    DefaultsValue value;
    ASSERT_TRUE(defaults.ObjectForKey("volume", value));
    EXPECT_EQ(value.typeCode, 'c');
    defaults.SetFloat("volume", 0.5f);
    defaults.SetString("name", "rider");
    ASSERT_TRUE(defaults.ObjectForKey("volume", value));
    EXPECT_EQ(value.typeCode, 'f');
    EXPECT_TRUE(defaults.Synchronize());
    defaults.RemoveObject("volume");
    ASSERT_TRUE(defaults.ObjectForKey("volume", value));
    EXPECT_EQ(value.typeCode, 'c');

    // A fresh read sees what was synchronised; registered defaults were never written.
    defaults.Reset();
    defaults.SetStorageFile(path);
    ASSERT_TRUE(defaults.ObjectForKey("volume", value));
    EXPECT_EQ(value.real, 0.5);
    ASSERT_TRUE(defaults.ObjectForKey("name", value));
    EXPECT_EQ(value.text, "rider");
    // Lines start with their type code, and 'c' belongs to the registered volume alone; the stored
    // values are a float and a string.
    EXPECT_EQ(ReadWhole(path).find("\nc "), std::string::npos);
}

TEST(UserDefaults, DamagedFileGivesDefaultsAndAWarning)
{
    ScopedDefaults scope;
    TestTempFolder folder;
    const std::string path = folder / "app.prefs";
    const std::string whole = plat::WriteDefaultsFile(SampleDefaults());
    // Half of a valid file, text with no header, and three zero bytes, whose length has to be
    // given because a plain literal would end at the first.
    const std::string kCases[] = {whole.substr(0, whole.size() / 2), "garbage", std::string("\0\0\0", 3)};
    for (const std::string& bytes : kCases)
    {
        WriteWhole(path, bytes);
        // A new capture for each case, started before the file is set, so the count of one covers
        // this load alone.
        LogCapture log;
        UserDefaults::Standard().SetStorageFile(path);
        DefaultsValue value;
        // The sample file does contain "min", so finding it after the cut would mean that part of
        // a damaged file had been used.
        EXPECT_FALSE(UserDefaults::Standard().ObjectForKey("min", value));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
        EXPECT_NE(log.Messages()[0].find(path), std::string::npos);
    }
    // A missing file is an empty store, without a warning.
    LogCapture log;
    UserDefaults::Standard().SetStorageFile(folder / "absent.prefs");
    EXPECT_EQ(log.Count(), 0u);
}

// A FIFO or a folder in place of the preferences file is refused at once with a warning naming it.
TEST(UserDefaults, PreferencesFileThatIsNotARegularFileIsRefused)
{
    ScopedDefaults scope;
    TestTempFolder folder;
    const std::string fifo = folder / "fifo.prefs";
    const std::string directory = folder / "folder.prefs";
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    // The watch has to be in place before the store opens the path. Opening a FIFO for reading
    // normally waits for a writer, so a store that opened it like a plain file would hang the
    // test.
    FifoOpenWatch watch(fifo);
    ASSERT_TRUE(watch.Made());
    for (const std::string& path : {fifo, directory})
    {
        SCOPED_TRACE(path);
        LogCapture log;
        UserDefaults::Standard().SetStorageFile(path);
        EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Preferences file '" + path + "' is not a regular file; using default values"});
        DefaultsValue value;
        EXPECT_FALSE(UserDefaults::Standard().ObjectForKey("min", value));
        // Nor is it replaced by a save.
        UserDefaults::Standard().SetInteger("coins", 1);
        // Drops the warning from loading, so the comparison below sees only what the save logs.
        log.Clear();
        EXPECT_FALSE(UserDefaults::Standard().Synchronize());
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Failed to save preferences to '" + path + "': not a regular file"});
    }
    EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
    struct stat info;
    // A save that renamed a new file over the path would have left a regular file here. lstat
    // looks at the entry itself and does not follow a link.
    EXPECT_TRUE(::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

// A damaged file is refused whole, but the first save keeps it under a name of its own before
// the new values replace it; a run that saves nothing leaves it where it is.
TEST(UserDefaults, DamagedFileIsKeptAsideByTheFirstSave)
{
    ScopedDefaults scope;
    TestTempFolder folder;
    const std::string path = folder / "app.prefs";
    // The closing count matches the two entries, so the number 12x is the only damage. The level
    // line is sound, yet it is not used either.
    const std::string damaged = "LudexPreferences 1\nq coins 12x\n$ level bridge\nend 2\n";
    UserDefaults& defaults = UserDefaults::Standard();
    WriteWhole(path, damaged);
    defaults.SetStorageFile(path);
    // Nothing has been changed, so this succeeds without writing and the damaged bytes stay in
    // place.
    EXPECT_TRUE(defaults.Synchronize());
    EXPECT_EQ(damaged, ReadWhole(path));

    // Both rounds damage the same path again. In the second the name ending in .damaged is taken,
    // so the copy must go to .damaged-2 and not overwrite the first.
    for (const std::string& kept : {path + ".damaged", path + ".damaged-2"})
    {
        SCOPED_TRACE(kept);
        WriteWhole(path, damaged);
        defaults.SetStorageFile(path);
        defaults.SetInteger("coins", 7);
        // Started after the file was loaded, so the load warning is not among the messages
        // compared below.
        LogCapture log;
        ASSERT_TRUE(defaults.Synchronize());
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"Preferences file '" + path + "' was damaged; it is kept as '" + kept + "'"});
        EXPECT_EQ(damaged, ReadWhole(kept));
        // Later saves of the same run replace the new file only.
        defaults.SetInteger("coins", 8);
        ASSERT_TRUE(defaults.Synchronize());
        EXPECT_EQ(1u, log.Count());
        // Reads the file again, so the 8 comes from disk and not from the value still held in
        // memory.
        defaults.SetStorageFile(path);
        DefaultsValue value;
        ASSERT_TRUE(defaults.ObjectForKey("coins", value));
        EXPECT_EQ(8, value.integer);
    }
    // Checked once more after the second round, which must not have touched the first copy.
    EXPECT_EQ(damaged, ReadWhole(path + ".damaged"));
}

// The parent of the storage path is a regular file, so no save can succeed, whatever rights the
// test runs with. The second Synchronize must fail as well: had the first one dropped the change,
// there would be nothing left to save and it would return true.
TEST(UserDefaults, FailedSaveIsLoggedAndKeptPending)
{
    ScopedDefaults scope;
    TestTempFolder folder;
    WriteWhole(folder / "plain-file", "x");
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetStorageFile(folder / "plain-file/app.prefs");
    defaults.SetInteger("coins", 5);
    LogCapture log;
    EXPECT_FALSE(defaults.Synchronize());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_NE(log.Messages()[0].find("Failed to save preferences"), std::string::npos);
    // Still pending: the next save tries again.
    EXPECT_FALSE(defaults.Synchronize());
}

TEST(UserDefaults, WriterKilledMidSaveLeavesTheOldFileWhole)
{
    ScopedDefaults scope;
    TestTempFolder folder;
    const std::string path = folder / "app.prefs";
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetStorageFile(path);
    defaults.SetInteger("coins", 1);
    ASSERT_TRUE(defaults.Synchronize());
    const std::string before = ReadWhole(path);

    // The child gets its own copy of the store, already pointing at the same file. Its changes and
    // its hook stay out of the parent's memory, so only the disk links the two.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        defaults.SetInteger("coins", 2);
        defaults.SetString("level", "bridge");
        UserDefaults::SetSaveHook(StopAtSave);
        defaults.Synchronize();
        // Reached only if the hook did not stop the child. _exit skips destructors and the rest of
        // the test run, which belong to the parent.
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops; without it the call would wait for an
    // exit that never comes.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The new contents are complete in the temporary file; the file itself is untouched.
    EXPECT_EQ(ReadWhole(path), before);
    EXPECT_NE(ReadWhole(path + ".tmp").find("bridge"), std::string::npos);
    // SIGKILL ends even a stopped process, and gives it no chance to finish the save. The second
    // waitpid collects it, so no zombie is left.
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);

    LogCapture log;
    // Loads the file as a new run would. No message may be logged, since the earlier save is still
    // whole and the temporary file beside it is no damage.
    defaults.SetStorageFile(path);
    EXPECT_EQ(log.Count(), 0u);
    DefaultsValue value;
    ASSERT_TRUE(defaults.ObjectForKey("coins", value));
    EXPECT_EQ(value.integer, 1);
    EXPECT_FALSE(defaults.ObjectForKey("level", value));
    // The left-over temporary file does not stop the next save.
    defaults.SetInteger("coins", 3);
    EXPECT_TRUE(defaults.Synchronize());
    defaults.SetStorageFile(path);
    ASSERT_TRUE(defaults.ObjectForKey("coins", value));
    EXPECT_EQ(value.integer, 3);
}

TEST(PropertyList, ReadsNestedValuesAndRefusesMalformedText)
{
    const char kText[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
        "<plist version=\"1.0\"><dict><!-- note -->\n"
        "<key>a &amp; b</key><string>x&lt;&#x41;&#66;</string>\n"
        "<key>n</key><integer> -12 </integer><key>r</key><real>2.5</real>\n"
        "<key>t</key><true/><key>e</key><string/><key>list</key><array><false/><dict/></array>\n"
        "</dict></plist>";
    plat::PlistValue root;
    std::string error;
    // One is taken off the size to leave out the terminating zero, which is not part of the text.
    ASSERT_TRUE(plat::ParsePropertyList(kText, sizeof(kText) - 1, root, error)) << error;
    ASSERT_EQ(root.type, plat::PlistValue::kDictionary);
    // The named and numeric references are decoded: &lt; gives '<', hexadecimal 41 is 65 or 'A',
    // and decimal 66 is 'B'.
    EXPECT_EQ(root.Find("a & b")->text, "x<AB");
    EXPECT_EQ(root.Find("n")->integer, -12);
    EXPECT_EQ(root.Find("r")->real, 2.5);
    EXPECT_EQ(root.Find("t")->type, plat::PlistValue::kBoolean);
    EXPECT_EQ(root.Find("t")->integer, 1);
    EXPECT_EQ(root.Find("e")->type, plat::PlistValue::kString);
    ASSERT_EQ(root.Find("list")->elements.size(), 2u);

    // A thousand open arrays must be refused by a depth limit; a reader that recursed without one
    // could run out of stack.
    std::string deep = "<plist>";
    for (int i = 0; i < 1000; ++i)
        deep += "<array>";
    const std::string kBad[] = {
        "",
        "<plist>",
        "<dict></dict>",
        "<plist><dict><key>k</key></dict></plist>",
        "<plist><dict><string>v</string></dict></plist>",
        "<plist><integer>1x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><string>&bogus;</string></plist>",
        "<plist><string>&#0;</string></plist>",
        "<plist><array></dict></plist>",
        "<plist><string>open",
        "<plist><!-- open",
        "<plist><unknown/></plist>",
        deep,
    };
    for (const std::string& bad : kBad)
    {
        // Cleared each time, so a non-empty reason afterwards was set by this input and not by the
        // one before.
        error.clear();
        EXPECT_FALSE(plat::ParsePropertyList(bad.data(), bad.size(), root, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// Only regular files are read as property lists; a FIFO never blocks, and the reason names the file.
TEST(PropertyList, FileThatIsNotARegularFileIsRefused)
{
    TestTempFolder folder;
    const std::string fifo = folder / "fifo.plist";
    const std::string regular = folder / "Root.plist";
    WriteWhole(regular, "<plist><dict><key>a</key><integer>1</integer></dict></plist>");
    FifoOpenWatch watch(fifo);
    ASSERT_TRUE(watch.Made());
    plat::PlistValue root;
    std::string error;
    // A regular file is read first, so the refusals below come from the kind of path and not from
    // a reader that refuses everything.
    ASSERT_TRUE(plat::ReadPropertyListFile(regular.c_str(), root, error)) << error;
    ASSERT_NE(root.Find("a"), nullptr);
    // In the last case '/' binds more tightly than '+', so the folder and file name are joined
    // before the quotes are added.
    const std::pair<std::string, std::string> kCases[] = {
        {fifo, "'" + fifo + "' is not a regular file"},
        {folder.Path(), "'" + folder.Path() + "' is not a regular file"},
        {folder / "absent.plist", "'" + folder / "absent.plist" + "' cannot be opened: No such file or directory"},
    };
    for (const auto& [path, reason] : kCases)
    {
        error.clear();
        EXPECT_FALSE(plat::ReadPropertyListFile(path.c_str(), root, error));
        EXPECT_EQ(error, reason);
    }
    EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
}
