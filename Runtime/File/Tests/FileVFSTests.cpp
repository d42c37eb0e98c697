/*
 * Exercises the path-based file helpers, the File handle class, folder listing and the application
 * data paths against real files in a temporary directory. The fixture makes that folder the
 * current directory, so tests hand relative names to the code under test, while Path() gives the
 * absolute form for stdio and for expected results. Test input is mostly written with plain stdio,
 * so a fault in the tested write path can't hide one in the read path. The file system, current
 * directory, bundle path and user folders are global state, so whatever a test or the fixture
 * changes is put back before the next test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    // A virtual file system (when none exists yet) with the current directory in a fresh temporary folder.
    class FileVFSTests : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_FALSE(m_Folder.Path().empty());
            // Remembered so that TearDown destroys the global file system just when this fixture
            // made it, and leaves one that was already there.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            // Comes after the file system exists. The returned previous directory is copied into a
            // std::string at once, so nothing refers to the returned object later.
            m_PreviousDirectory = SetCurrentDirectory(m_Folder.Path().c_str()).c_str();
        }
        void TearDown() override
        {
            // Undone in reverse order of SetUp: the directory goes back while the file system
            // still exists. m_Folder is destroyed after this, when it is no longer the current
            // directory.
            SetCurrentDirectory(m_PreviousDirectory.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }

        std::string Path(const std::string& name) const { return m_Folder / name; }

        // Opens in binary mode and truncates, so the file holds exactly the bytes of text. A
        // failed ASSERT here returns from this helper alone; the calling test carries on.
        void Write(const std::string& name, const std::string& text)
        {
            FILE* f = std::fopen(Path(name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }

        TestTempFolder m_Folder;
        std::string m_PreviousDirectory;
        bool m_CreatedFileSystem = false;
    };

    // Copies by length rather than up to the first zero byte, so a stray terminator inside the
    // result would show up as a mismatch.
    std::string S(const core::string& s)
    {
        return std::string(s.c_str(), s.size());
    }
}

TEST_F(FileVFSTests, QueriesOnFilesAndDirectories)
{
    Write("file.txt", "hello");
    ASSERT_TRUE(CreateDirectory("dir"));

    EXPECT_EQ(S(PathToAbsolutePath("file.txt")), Path("file.txt"));
    EXPECT_EQ(S(PathToAbsolutePath("/abs/x")), "/abs/x");
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));

    struct Case
    {
        const char* path;
        // Listed by hand rather than computed as file || directory, because the empty-path row has
        // directory true and either false.
        bool file, directory, either;
    };
    const Case cases[] = {
        {"file.txt", true, false, true}, {"dir", false, true, true}, {"missing", false, false, false},
        {"", false, true, false},  // the empty path names the current directory, but is never "created"
    };
    for (const Case& c : cases)
    {
        // Adds the path to a failure message, since the three checks below share their lines for
        // all the rows.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFileCreated(c.path), c.file);
        EXPECT_EQ(IsDirectoryCreated(c.path), c.directory);
        EXPECT_EQ(IsFileOrDirectoryCreated(c.path), c.either);
    }
    EXPECT_EQ(GetFileLength("file.txt"), 5u);
    // A missing file reports 0, the same as an empty one, so a length of 0 doesn't tell a caller
    // that the file exists.
    EXPECT_EQ(GetFileLength("missing"), 0u);
    EXPECT_TRUE(SetFileFlags("file.txt", 1, 1));
    EXPECT_FALSE(IsFileOrDirectoryInUse(Path("file.txt").c_str()));
    EXPECT_FALSE(IsFileOrDirectoryInUse(Path("dir").c_str()));
}

TEST_F(FileVFSTests, CreatingAndDeleting)
{
    LogCapture capture;
    Write("file", "x");
    EXPECT_TRUE(CreateDirectory("made"));
    EXPECT_TRUE(CreateDirectory("made"));   // existing directory: true
    EXPECT_FALSE(CreateDirectory("file"));  // existing file: false, no message
    // Must stay ahead of the next call, which does print; the comparison after that one is against
    // the whole captured text.
    EXPECT_EQ(capture.ConsoleText(), "");
    // Without the parent no/such the call fails and prints. The expected message holds the
    // absolute path although a relative one was passed in.
    EXPECT_FALSE(CreateDirectory("no/such/parent"));
    EXPECT_EQ(capture.ConsoleText(),
        "CreateDirectory '" + Path("no/such/parent") + "' failed:  (current dir: " + m_Folder.Path() + ")\n");

    // With false, the missing parents a and a/b make the call fail; the same path with true
    // creates all three levels.
    EXPECT_FALSE(CreateDirectoryRecursive("a/b/c", false));
    EXPECT_TRUE(CreateDirectoryRecursive("a/b/c", true));
    EXPECT_TRUE(IsDirectoryCreated("a/b/c"));
    // "file" is a regular file, so no directory can be made below it, even recursively.
    EXPECT_FALSE(CreateDirectoryRecursive("file/sub", true));

    EXPECT_TRUE(CreateAsFileIfNotExists("new.txt"));
    EXPECT_TRUE(IsFileCreated("new.txt"));
    EXPECT_EQ(GetFileLength("new.txt"), 0u);
    EXPECT_TRUE(CreateAsFileIfNotExists("file"));  // exists, not a directory
    EXPECT_FALSE(CreateAsFileIfNotExists("made"));
    // Parent directories are not created on the way, unlike in the recursive directory call.
    EXPECT_FALSE(CreateAsFileIfNotExists("no/parent/file"));

    EXPECT_FALSE(DeleteFileOrDirectory("missing", true));
    // The refused delete has to come first: it must leave the tree a/b/c in place for the
    // recursive delete that follows.
    EXPECT_FALSE(DeleteFileOrDirectory("a", false));  // not empty
    EXPECT_TRUE(DeleteFileOrDirectory("a", true));
    EXPECT_FALSE(IsFileOrDirectoryCreated("a"));
    EXPECT_TRUE(DeleteFileOrDirectory("file", false));
}

TEST_F(FileVFSTests, ReadingWholeFilesAndRanges)
{
    Write("data.bin", "0123456789");
    Write("empty.bin", "");
    char buffer[4] = {};
    // Offset 3 and size 4 select the bytes at indexes 3 to 6, which gives "3456".
    EXPECT_TRUE(ReadFromFile(Path("data.bin").c_str(), buffer, 3, 4));
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_FALSE(ReadFromFile(Path("missing").c_str(), buffer, 0, 4));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(ReadFileToArray(bytes, "data.bin"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    // The array still holds ten bytes from the previous read. A size of 0 afterwards shows that a
    // successful read replaces the contents and doesn't append.
    EXPECT_TRUE(ReadFileToArray(bytes, "empty.bin"));
    EXPECT_EQ(bytes.size(), 0u);
    // Puts one byte in, so that the next check can tell an untouched array from a cleared one.
    bytes.push_back(7);
    EXPECT_FALSE(ReadFileToArray(bytes, "missing"));
    EXPECT_EQ(bytes.size(), 1u);  // unchanged when it cannot be opened
    ASSERT_TRUE(CreateDirectory("folder"));
    EXPECT_FALSE(ReadFileToArray(bytes, "folder"));
}

TEST_F(FileVFSTests, FileClassReadsSeeksAndWrites)
{
    // One object is reused for all the opens below, which also checks that a closed or failed File
    // can be opened again.
    File file;
    EXPECT_FALSE(file.IsValid());
    ASSERT_TRUE(file.Open("out.txt", kWritePermission));
    EXPECT_TRUE(file.IsValid());
    EXPECT_EQ(file.Write("abcdef", 6), 6u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsValid());

    ASSERT_TRUE(file.Open("out.txt", kReadPermission));
    EXPECT_EQ(file.GetFileLength(), 6u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(file.GetPosition(), 2u);
    // Reads from absolute offset 1: eight bytes are asked for and 6 - 1 = 5 remain. The position
    // moves too, ending at 1 + 5 = 6, so this overload doesn't preserve it.
    EXPECT_EQ(file.Read(uint64_t(1), buffer, 8), 5u);
    EXPECT_EQ(std::string(buffer, 5), "bcdef");
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.Read(uint64_t(6), buffer, 4), 0u);  // at the end: nothing, position kept
    EXPECT_EQ(file.GetPosition(), 6u);
    // Three back from the end of six bytes is 6 - 3 = 3; one forward from there is 4.
    EXPECT_TRUE(file.Seek(-3, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_TRUE(file.Seek(1, kFileSeekCurrent));
    EXPECT_EQ(file.GetPosition(), 4u);
    // The target would lie before the start of the file, so the seek is refused.
    EXPECT_FALSE(file.Seek(-100, kFileSeekBegin));
    EXPECT_TRUE(file.Close());

    // Appending keeps the six bytes already written, so the length becomes 6 + 2 = 8.
    ASSERT_TRUE(file.Open("out.txt", kAppendPermission));
    EXPECT_EQ(file.Write("gh", 2), 2u);
    file.Close();
    EXPECT_EQ(GetFileLength("out.txt"), 8u);

    // Read-write access creates a missing file, while read access, tried below, fails on one.
    ASSERT_TRUE(file.Open("created-by-read-write", kReadWritePermission));
    file.Close();
    EXPECT_TRUE(IsFileCreated("created-by-read-write"));
    EXPECT_FALSE(file.Open("missing", kReadPermission));
    EXPECT_FALSE(file.IsValid());
}

// Memory files whose handles report a failed close.
class FailingCloseFileSystem : public MemoryFileSystem
{
public:
    // The test's path begins with this same prefix, so the two have to change together.
    FailingCloseFileSystem() : MemoryFileSystem("failclose:") {}
    // The base class closes the entry first, so nothing is left open; just the reported result is
    // turned into a failure.
    bool Close(FileSystemEntry& entry) override
    {
        MemoryFileSystem::Close(entry);
        return false;
    }
};

TEST_F(FileVFSTests, FailedCloseIsLoggedAndReported)
{
    // Lives on the stack while the global file system points at it, so it must be unmounted before
    // the test ends. The File declared after it is destroyed before it.
    FailingCloseFileSystem handler;
    ASSERT_TRUE(GetVirtualFileSystem()->Mount(&handler));
    File file;
    ASSERT_TRUE(file.Open("failclose:/a", kWritePermission));
    {
        // Starts after the open, so the single expected entry can come from Close alone.
        LogCapture log;
        EXPECT_FALSE(file.Close());
        // An ASSERT, because the next lines index the first entry.
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Closing file failclose:/a", log.Entries()[0].message);
        EXPECT_EQ("Runtime/Utilities/FileVFS", log.Entries()[0].file);
    }
    // A close that fails still gives up the handle; the caller can't try it again.
    EXPECT_FALSE(file.IsValid());
    EXPECT_TRUE(GetVirtualFileSystem()->Unmount(&handler));
}

TEST_F(FileVFSTests, RetriedOpenWaitsFourTimes)
{
    File file;
    // A monotonic clock, so that changes to the system time can't disturb the measured wait.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open("never-there", kReadPermission, kFileFlagRetryOpen));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.75);
    EXPECT_LT(seconds, 3.0);

    // The same missing path without the retry flag must fail almost at once, which ties the delay
    // above to the flag.
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open("never-there", kReadPermission, 0));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
}

TEST_F(FileVFSTests, FolderContentsNaming)
{
    ASSERT_TRUE(CreateDirectoryRecursive("top/sub", true));
    Write("top/b.txt", "b");
    Write("top/a.txt", "a");

    FolderContents relative;
    ASSERT_TRUE(GetFolderContentsAtPath("top", relative, kNameRelativeToCurrentDirectory));
    // Entries come in name order, not creation order: sub was made first and b.txt before a.txt.
    // Directories are listed beside files.
    EXPECT_EQ(std::vector<core::string>(relative.begin(), relative.end()),
        (std::vector<core::string>{core::string("top/a.txt"), core::string("top/b.txt"), core::string("top/sub")}));

    FolderContents toBase;
    std::string base = Path("top");
    // The base is absolute while the folder is given as a relative name, so the prefix is matched
    // against the full path.
    GetFolderContentsAtPath("top", toBase, kNameRelativeToBase, base.c_str());
    EXPECT_EQ(S(*toBase.begin()), "a.txt");
    GetFolderContentsAtPath("top", toBase, kNameRelativeToBase, "/elsewhere");  // prefix absent: whole paths
    // The list isn't cleared between calls: three stripped names from the first call plus three
    // whole paths from the second make 6.
    EXPECT_EQ(toBase.size(), 6u);

    FolderContents full;
    GetFolderContentsAtPath("top", full, kNameFullPath);
    EXPECT_EQ(S(*full.begin()), Path("top/a.txt"));
}

TEST_F(FileVFSTests, DataPaths)
{
    // The player's local handler answers with the bundle folder it is given.
    SetBundlePath(Path("App").c_str());
    EXPECT_EQ(S(GetApplicationPath()), Path("App"));
    EXPECT_EQ(S(GetApplicationFolder()), Path("App"));
    EXPECT_EQ(S(GetDataFolder()), Path("App/Data"));
    EXPECT_EQ(S(GetStreamingAssetsPath()), Path("App/Data/Raw"));
    SetBundlePath(nullptr);

    // Kept as copies, so the old values survive the calls that replace them and can be restored at
    // the end.
    core::string previousDocuments = GetUserDocumentsFolder();
    core::string previousCaches = GetUserCachesFolder();
    SetUserFolders(Path("docs/deep").c_str(), Path("caches").c_str());
    EXPECT_EQ(S(GetPersistentDataPath()), Path("docs/deep"));
    // The test never made this directory or its parent docs; both came into being through the
    // calls above.
    EXPECT_TRUE(IsDirectoryCreated(Path("docs/deep").c_str()));
    EXPECT_EQ(S(GetTemporaryCachePath()), Path("caches"));
    // A regular file standing where a parent directory is needed makes blocker/docs impossible to
    // create, whatever the permissions of the user running the test.
    Write("blocker", "");
    SetUserFolders(Path("blocker/docs").c_str(), "");
    EXPECT_EQ(S(GetPersistentDataPath()), "");  // cannot be created
    EXPECT_EQ(S(GetTemporaryCachePath()), "");  // unavailable
    SetUserFolders(previousDocuments.c_str(), previousCaches.c_str());
}
