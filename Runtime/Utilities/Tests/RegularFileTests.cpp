// Whole-file writes: a regular file or nothing is replaced through a fresh temporary file; what
// else stands at the path, or at the temporary path, is never opened or written through.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Utilities/RegularFile.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"

namespace
{
    // A file that cannot be opened also reads back as an empty string.
    std::string RegularFileReadBack(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void RegularFilePut(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, so the bytes are flushed
        // and the file closed before the caller goes on.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Uses lstat, so a symbolic link reports itself and not its target. The result is 0 when
    // nothing can be found at the path, which is how the tests check that no temporary file stays
    // behind.
    mode_t RegularFileTypeAt(const std::string& path)
    {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
    }
}

TEST(WriteRegularFile, ReplacesOrCreatesARegularFileWhole)
{
    TestTempFolder folder;
    const std::string path = folder / "feed.txt";
    std::string error;
    ASSERT_TRUE(WriteRegularFile(path.c_str(), "first", 5, error)) << error;
    EXPECT_EQ("first", RegularFileReadBack(path));
    // A length of zero still replaces the file; the five old bytes must not survive.
    ASSERT_TRUE(WriteRegularFile(path.c_str(), "", 0, error)) << error;
    EXPECT_EQ("", RegularFileReadBack(path));
    EXPECT_EQ(0u, RegularFileTypeAt(path + ".tmp"));

    // A missing folder is the system's error, with errno kept.
    EXPECT_FALSE(WriteRegularFile((folder / "none/feed.txt").c_str(), "x", 1, error));
    // Checked straight after the call, as later library calls may overwrite errno.
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("No such file or directory", error);
}

TEST(WriteRegularFile, RefusesWhatIsNotARegularFileWithoutOpeningIt)
{
    TestTempFolder folder;
    const std::string victim = folder / "preferences";
    RegularFilePut(victim, "keep");
    const std::string link = folder / "link.txt";
    // The link leads to a regular file, so a type check that followed links would accept it and
    // overwrite the victim.
    ASSERT_EQ(0, ::symlink(victim.c_str(), link.c_str()));
    const std::string directory = folder / "folder.txt";
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0700));
    const std::string fifo = folder / "fifo.txt";
    // Opening a FIFO for writing normally blocks until a reader comes, so a writer that opened
    // first and checked later would hang here.
    FifoOpenWatch watch(fifo);
    ASSERT_TRUE(watch.Made());
    // The device accepts any write, so only a check of the file type can make this call fail.
    const std::string device = "/dev/null";

    for (const std::string& path : {fifo, link, directory, device})
    {
        SCOPED_TRACE(path);
        // The type is taken before and after, because a refusal must also leave the object
        // standing and not swap it for a regular file.
        const mode_t before = RegularFileTypeAt(path);
        std::string error;
        EXPECT_FALSE(WriteRegularFile(path.c_str(), "feed", 4, error));
        EXPECT_EQ("not a regular file", error);
        EXPECT_EQ(before, RegularFileTypeAt(path));
    }
    EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
    EXPECT_EQ("keep", RegularFileReadBack(victim));
}

// A left-over temporary path that is a link or a FIFO is replaced, not written through or waited on.
TEST(WriteRegularFile, TemporaryPathIsMadeAfresh)
{
    TestTempFolder folder;
    const std::string victim = folder / "preferences";
    RegularFilePut(victim, "keep");
    const std::string linked = folder / "a.txt";
    // The temporary name is the target path with ".tmp" added. A write that followed this link
    // would put "feed" into the victim.
    ASSERT_EQ(0, ::symlink(victim.c_str(), (linked + ".tmp").c_str()));
    const std::string piped = folder / "b.txt";
    FifoOpenWatch watch(piped + ".tmp");
    ASSERT_TRUE(watch.Made());

    for (const std::string& path : {linked, piped})
    {
        SCOPED_TRACE(path);
        std::string error;
        ASSERT_TRUE(WriteRegularFile(path.c_str(), "feed", 4, error)) << error;
        // The target did not exist before, so its content can only have come through the new
        // temporary file.
        EXPECT_EQ("feed", RegularFileReadBack(path));
        // Neither the old link or FIFO nor the new temporary file may remain once the write has
        // succeeded.
        EXPECT_EQ(0u, RegularFileTypeAt(path + ".tmp"));
    }
    EXPECT_FALSE(watch.Released()) << "blocked opening the FIFO";
    EXPECT_EQ("keep", RegularFileReadBack(victim));
}
