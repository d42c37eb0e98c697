/*
 * Runs the POSIX local file system against real files in the fixture's folder, through accessors,
 * entries and the virtual file system. Most setups use plain system calls such as mkdir, symlink,
 * chmod and flock, so the code under test is compared with a state it did not make itself. A
 * failed call is checked by its return value and often by the error left on the entry. The current
 * directory is shared between tests, so a test that points it at an unusable path puts the old one
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/File/FileVFS.h"
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/VirtualFileSystem/Tests/VirtualFileSystemFixture.h"
#include "Testing/LogCapture.h"

namespace
{
    class LocalFileSystemTests : public VirtualFileSystemFixture
    {
    protected:
        // Cuts the fixture folder and its slash off each path, so the path given must be that
        // folder or lie beneath it. The names are sorted because a directory is read in no fixed
        // order; expected lists must be in byte order, with "." before letters.
        std::vector<std::string> List(const std::string& path, bool recursive, int32_t flags)
        {
            FileEntryInfoList listing(kMemTempAlloc);
            EXPECT_TRUE(GetVirtualFileSystem()->Enumerate(path.c_str(), listing, recursive, flags));
            std::vector<std::string> names;
            for (const FileEntryInfo& info : listing)
                names.push_back(std::string(info.path).substr(m_Folder.Path().size() + 1));
            std::sort(names.begin(), names.end());
            return names;
        }
        // The cast is unchecked and holds only while the fixture's local handler is the POSIX one.
        LocalFileSystemPosix& Local() { return *static_cast<LocalFileSystemPosix*>(Vfs().GetLocalFileSystem()); }
    };

    // A handler that claims paths beginning with "mem:".
    class ClaimingHandler : public LocalFileSystemPosix
    {
    public:
        // rfind from position 0 can match only at the start, so "x/mem:" is not claimed. The null
        // check comes first because a std::string cannot be built from null.
        bool IsPathOwned(const char* path) override { return path && std::string(path).rfind("mem:", 0) == 0; }
        bool IsAbsolutePath(const char* path) override { return IsPathOwned(path); }
        bool IsLocalFileSystem(const char*) override { return false; }
        const char* Name() override { return "Claiming"; }
    };
}

TEST_F(LocalFileSystemTests, AccessorModesAndErrors)
{
    std::string path = m_Folder / "f.bin";
    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath(path.c_str(), kWritePermission));
    uint64_t written = 0;
    EXPECT_TRUE(writer.Write(3, "abc", &written));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(writer.Close());

    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath(path.c_str(), kReadPermission));
    char buffer[8];
    uint64_t read = 0;
    // Eight bytes are asked for at position 1 of a 3-byte file: the 2 that remain are a success,
    // not an error. The plain Read after it gets nothing, so ReadAt also moves the position, here
    // to the end.
    EXPECT_TRUE(reader.ReadAt(1, 8, buffer, &read));
    EXPECT_EQ(read, 2u);
    EXPECT_FALSE(reader.Read(8, buffer, &read));  // end of file
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(reader.Size(), 3u);
    EXPECT_TRUE(reader.Seek(0, 0));  // origin 0 seeks from the beginning
    EXPECT_EQ(reader.Position(), 0u);
    reader.Close();

    FileAccessor missing;
    EXPECT_FALSE(missing.OpenPath((m_Folder / "none").c_str(), kReadPermission));
    EXPECT_EQ(missing.GetEntry().error, kFileSystemErrorNotFound);
    // A failed open still counts as open, so the error stays readable on the entry and Close
    // succeeds. Closing an accessor that was never opened succeeds too.
    EXPECT_TRUE(missing.IsOpen());
    EXPECT_TRUE(missing.Close());

    FileAccessor never;
    EXPECT_TRUE(never.Close());

    FileSystemEntry dir((m_Folder / "d").c_str());
    EXPECT_TRUE(dir.CreateDirectory());
    EXPECT_FALSE(dir.CreateDirectory());
    // An existing directory is a failure with its own error, so a caller that only needs the
    // directory to be there has to look at the error as well as the result.
    EXPECT_EQ(dir.error, kFileSystemErrorAlreadyExists);
    EXPECT_TRUE(dir.DirectoryExists());
}

// A bundle data file replaced by a FIFO, a folder or a device: every reader is refused at once,
// with the file named, and writing still opens as before.
TEST_F(LocalFileSystemTests, ReadersRefuseWhatIsNotARegularFileAtOnce)
{
    const std::string fifo = m_Folder / "globalgamemanagers";
    // Opening a FIFO only for reading normally waits until a writer appears, so a reader that
    // opened before checking would hang. The watch makes the FIFO and reports at the end whether
    // such a wait took place.
    FifoOpenWatch watch(fifo);
    ASSERT_TRUE(watch.Made());
    const std::string folder = m_Folder / "level0";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // A plain open would not sort these out: a folder can be opened for reading, and /dev/null
    // opens and reads as empty. The kind of file has to be checked.
    for (const std::string& path : {fifo, folder, std::string("/dev/null")})
    {
        SCOPED_TRACE(path);
        const std::string refused = "'" + path + "' is not a regular file; it is not read";
        LogCapture capture;
        FileAccessor accessor;
        EXPECT_FALSE(accessor.OpenPath(path.c_str(), kReadPermission));
        EXPECT_EQ(accessor.GetEntry().error, kFileSystemErrorFailed);
        EXPECT_TRUE(accessor.Close());
        // Comparing the whole list also proves that the refusal is logged once and that Close adds
        // nothing.
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{refused});

        capture.Clear();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_FALSE(ReadFileToArray(bytes, path.c_str()));
        char buffer[4];
        EXPECT_FALSE(ReadFromFile(path.c_str(), buffer, 0, sizeof(buffer)));
        OpenFileCache cache;
        EXPECT_EQ(cache.OpenFile(path.c_str()), nullptr);
        // The array read, the buffer read and the cache each log one refusal, in call order; the
        // cache then adds its own line, which makes four.
        EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{refused, refused, refused, "Could not open file " + path + " for read"}));
    }
    EXPECT_FALSE(watch.Released()) << "a reader waited in open on the FIFO";

    // Writing keeps its modes: a FIFO opened for reading and writing never waits for a peer.
    FileAccessor both;
    ASSERT_TRUE(both.OpenPath(fifo.c_str(), kReadWritePermission));
    uint64_t written = 0;
    EXPECT_TRUE(both.Write(2, "ok", &written));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(both.Close());
}

TEST_F(LocalFileSystemTests, TooLongPathBindsNothing)
{
    std::string longPath = m_Folder.Path() + "/" + std::string(1100, 'x');
    FileSystemEntry entry(longPath.c_str());
    // The entry is left without an owner instead of being bound to a shortened path, which could
    // name another file. Calls on such an entry must cope with the null owner and return false.
    EXPECT_EQ(entry.owner, nullptr);
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.Exists());
    FileAccessor accessor;
    EXPECT_FALSE(accessor.OpenPath(longPath.c_str(), kWritePermission));
    // Nothing was created under a cut name either.
    EXPECT_EQ(List(m_Folder.Path(), false, 0), std::vector<std::string>{});
}

TEST_F(LocalFileSystemTests, EnumerationFlags)
{
    ASSERT_EQ(mkdir((m_Folder / "sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_Folder / ".hiddendir").c_str(), 0755), 0);
    Write("a.txt", "12345");
    Write(".hidden", "1");
    Write("x.TMP", "12");
    Write("backup~", "");
    Write("sub/b.txt", "123");

    const std::string root = m_Folder.Path();
    EXPECT_EQ(List(root, false, 0),
        (std::vector<std::string>{".hidden", ".hiddendir", "a.txt", "backup~", "sub", "x.TMP"}));
    // Only names with a leading dot go. "backup~" and "x.TMP" stay, since temporary files have a
    // flag of their own.
    EXPECT_EQ(List(root, true, kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories),
        (std::vector<std::string>{"a.txt", "backup~", "sub", "sub/b.txt", "x.TMP"}));
    // Hidden entries answer to their own flags: skipping files still lists the file ".hidden", and
    // skipping directories below still lists ".hiddendir". To get rid of those as well, a caller
    // must add the hidden flags.
    EXPECT_EQ(List(root, false, kEnumerateSkipFiles), (std::vector<std::string>{".hidden", ".hiddendir", "sub"}));
    EXPECT_EQ(List(root, false, kEnumerateSkipDirectories),
        (std::vector<std::string>{".hidden", ".hiddendir", "a.txt", "backup~", "x.TMP"}));
    // Between them the two flags drop the dot names, "backup~" and "x.TMP", so an extension in
    // upper case counts as temporary too.
    EXPECT_EQ(List(root, false, kEnumerateSkipHiddenAndVersionControl | kEnumerateSkipTemporaryFiles),
        (std::vector<std::string>{"a.txt", "sub"}));

    FileSystemEntry entry(root.c_str());
    FileEntryInfoList listing(kMemTempAlloc);
    uint64_t total = 0;
    // With the size-only flag the listing stays empty and only the total is filled.
    EXPECT_TRUE(entry.owner->Enumerate(entry, listing, true, &total, kEnumerateSizeOnly));
    EXPECT_EQ(listing.size(), 0u);
    // In order: a.txt, .hidden, x.TMP and sub/b.txt, 11 bytes together. "backup~" is empty,
    // directories add nothing, and b.txt counts only because the call is recursive.
    EXPECT_EQ(total, 5u + 1u + 2u + 3u);

    FileEntryInfoList none(kMemTempAlloc);
    // A missing folder is a failure, not an empty listing.
    EXPECT_FALSE(GetVirtualFileSystem()->Enumerate((root + "/missing").c_str(), none, false, 0));
}

TEST_F(LocalFileSystemTests, DeleteKeepsTargetsOfLinks)
{
    ASSERT_EQ(mkdir((m_Folder / "target").c_str(), 0755), 0);
    Write("target/keep.txt", "k");
    ASSERT_EQ(mkdir((m_Folder / "tree").c_str(), 0755), 0);
    // The link leads out of the tree to a sibling folder. A recursive delete that followed it
    // would remove keep.txt; it has to remove the link itself.
    ASSERT_EQ(symlink((m_Folder / "target").c_str(), (m_Folder / "tree/link").c_str()), 0);
    Write("tree/file", "f");

    FileSystemEntry tree((m_Folder / "tree").c_str());
    // Without the recursive flag a folder with contents is refused, and the tree is still there
    // for the next call.
    EXPECT_FALSE(tree.Delete(false));
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(tree.Exists());
    FileSystemEntry kept((m_Folder / "target/keep.txt").c_str());
    EXPECT_TRUE(kept.Exists());
}

TEST_F(LocalFileSystemTests, ListingMarksLinksAndKeepsTheirTargetsKind)
{
    ASSERT_EQ(mkdir((m_Folder / "dir").c_str(), 0755), 0);
    Write("file", "f");
    ASSERT_EQ(symlink((m_Folder / "dir").c_str(), (m_Folder / "toDir").c_str()), 0);
    ASSERT_EQ(symlink((m_Folder / "file").c_str(), (m_Folder / "toFile").c_str()), 0);
    ASSERT_EQ(symlink((m_Folder / "missing").c_str(), (m_Folder / "dangling").c_str()), 0);

    FileEntryInfoList listing(kMemTempAlloc);
    ASSERT_TRUE(GetVirtualFileSystem()->Enumerate(m_Folder.Path().c_str(), listing, false, 0));
    struct Kind
    {
        // dated means that the listing gave a date other than the default one.
        bool directory, link, dated;
    };
    std::map<std::string, Kind> kinds;
    for (const FileEntryInfo& info : listing)
        kinds[std::string(info.path).substr(m_Folder.Path().size() + 1)] = Kind{info.isDirectory, info.isSymLink,
            info.modificationDate != DateTime()};
    ASSERT_EQ(kinds.size(), 5u);
    // A link takes its directory flag and its date from its target. The dangling link has no
    // target to ask, so it is listed as a link that is no directory and has no date.
    const struct
    {
        const char* name;
        Kind kind;
    } expected[] = {{"dir", {true, false, true}}, {"file", {false, false, true}}, {"toDir", {true, true, true}},
        {"toFile", {false, true, true}}, {"dangling", {false, true, false}}};
    for (const auto& e : expected)
    {
        // A name missing from the listing would be inserted here with all flags false. Each
        // expected row has at least one true flag, so that still fails.
        const Kind& k = kinds[e.name];
        EXPECT_EQ(k.directory, e.kind.directory) << e.name;
        EXPECT_EQ(k.link, e.kind.link) << e.name;
        EXPECT_EQ(k.dated, e.kind.dated) << e.name;
    }
}

TEST_F(LocalFileSystemTests, InUseWhileExclusivelyLocked)
{
    Write("locked", "x");
    std::string path = m_Folder / "locked";
    FileSystemEntry entry(path.c_str());
    EXPECT_FALSE(entry.IsLocked());
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file description, not to the process, so a lock taken through this
    // descriptor conflicts with the entry's own attempt even within one process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(entry.IsLocked());
    FileSystemEntry folder(m_Folder.Path().c_str());
    // A folder counts as locked while a file in it is.
    EXPECT_TRUE(folder.IsLocked());
    // Closing the only descriptor drops the lock; no explicit unlock is needed.
    close(fd);
    EXPECT_FALSE(entry.IsLocked());
}

TEST_F(LocalFileSystemTests, HandlersAndAbsolutePaths)
{
    VirtualFileSystem& vfs = *GetVirtualFileSystem();
    ClaimingHandler claiming;
    EXPECT_FALSE(vfs.Mount(nullptr));
    // The handler lives on the stack, so it has to be unmounted before the test ends. A null
    // handler, a second mount and a second unmount are each refused.
    EXPECT_TRUE(vfs.Mount(&claiming));
    EXPECT_FALSE(vfs.Mount(&claiming));
    EXPECT_EQ(vfs.FindHandler("mem:/x"), &claiming);
    EXPECT_STREQ(vfs.FindHandler("/x")->Name(), "Local");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("mem:/x").c_str()), "mem:/x");
    EXPECT_TRUE(vfs.IsAbsolutePath("mem:/x"));
    EXPECT_TRUE(vfs.Unmount(&claiming));
    EXPECT_FALSE(vfs.Unmount(&claiming));

    // The call returns the directory it replaces, which is kept so that it can be restored at the
    // end.
    core::string previous = SetCurrentDirectory("/base/dir");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("rel/file").c_str()), "/base/dir/rel/file");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("/abs").c_str()), "/abs");
    // "~" is the home folder followed directly by the rest; nothing is inserted.
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("~/x").c_str()), m_Home + "/x");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("~x").c_str()), m_Home + "x");
    // An empty path gives the current directory itself, with no slash added.
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("").c_str()), "/base/dir");
    // A current directory too long to store is cut for display; relative paths against it bind nothing.
    std::string cutFolder = m_Folder.Path() + "/" + std::string(200, 'c');
    ASSERT_EQ(mkdir(cutFolder.c_str(), 0755), 0);
    // Builds 1039 characters, the real folder's path padded with slashes, and then one "x".
    // Storing 1039 cuts just the "x", so what remains names the existing folder. Unless the cut is
    // remembered, a relative path would create its file in that wrong folder.
    SetCurrentDirectory((std::string(1039, '/').replace(0, cutFolder.size(), cutFolder) + "x").c_str());
    EXPECT_EQ(GetCurrentDirectory().size(), 1039u);
    EXPECT_TRUE(IsCurrentDirectoryCut());
    for (const char* relative : {"", "f"})
    {
        FileSystemEntry entry(vfs.ToAbsolutePath(relative).c_str());
        EXPECT_EQ(entry.owner, nullptr) << relative;
        EXPECT_FALSE(entry.CreateFile());
    }
    // The folder exists, so the entries above were refused because of the cut and not because a
    // directory was missing.
    EXPECT_TRUE(FileSystemEntry(cutFolder.c_str()).DirectoryExists());
    // Storing a path that fits also clears the cut mark.
    SetCurrentDirectory(previous.c_str());
    EXPECT_FALSE(IsCurrentDirectoryCut());
}

TEST_F(LocalFileSystemTests, OpenModesCreateTruncateAndAppend)
{
    std::string path = Path("m.txt");
    {
        // Each accessor lives in its own block, so it is gone before the file is opened again or
        // read back.
        FileAccessor f;
        ASSERT_TRUE(f.OpenPath(path.c_str(), kReadWritePermission));  // missing: created empty
        EXPECT_EQ(f.Size(), 0u);
        uint64_t written = 0;
        EXPECT_TRUE(f.Write(6, "abcdef", &written));
        // Two back from the end of 6 bytes is position 4, so the read below returns "ef".
        EXPECT_TRUE(f.Seek(-2, kFileSeekEnd));
        char c[2];
        uint64_t read = 0;
        EXPECT_TRUE(f.Read(2, c, &read));
        EXPECT_EQ(std::string(c, 2), "ef");
    }
    {
        FileAccessor f;
        ASSERT_TRUE(f.OpenPath(path.c_str(), kAppendPermission));
        // Append mode starts at the end of the existing 6 bytes, so "gh" lands after "abcdef".
        EXPECT_EQ(f.Position(), 6u);
        uint64_t written = 0;
        EXPECT_TRUE(f.Write(2, "gh", &written));
        EXPECT_FALSE(f.Read(1, &written, &written));  // write-only
    }
    EXPECT_EQ(ReadAll(path), "abcdefgh");
    {
        FileAccessor f;
        // Opening for writing empties the file even though nothing is written.
        ASSERT_TRUE(f.OpenPath(path.c_str(), kWritePermission));
    }
    EXPECT_EQ(ReadAll(path), "");

    // A relative path is made absolute by the caller through the current directory.
    SetCurrentDirectory(m_Folder.Path().c_str());
    FileAccessor relative;
    EXPECT_TRUE(relative.OpenPath(Vfs().ToAbsolutePath("m.txt").c_str(), kReadPermission));
}

TEST_F(LocalFileSystemTests, SecondExclusiveLockFailsAtOnce)
{
    std::string path = Path("lockfile");
    FileSystemEntry first(path.c_str());
    FileAccessor holder;
    ASSERT_TRUE(first.Lock(kFileLockExclusive, &holder));  // creates the missing file
    EXPECT_TRUE(first.Exists());
    EXPECT_EQ(first.file, nullptr);  // the descriptor moved to the accessor

    FileSystemEntry second(path.c_str());
    // The second entry opens the file for itself, so it conflicts with the first lock. While an
    // exclusive lock is held, a shared one is refused too, and neither call waits.
    EXPECT_FALSE(second.Lock(kFileLockExclusive));
    EXPECT_FALSE(second.Lock(kFileLockShared));
    // A refused lock must leave no descriptor behind on the entry.
    EXPECT_EQ(second.file, nullptr);
    EXPECT_TRUE(second.IsLocked());

    // The accessor took over the descriptor, so closing it is what releases the lock.
    EXPECT_TRUE(holder.Close());
    EXPECT_FALSE(second.IsLocked());
    // Without an accessor the descriptor stays on the entry, so each shared lock has to be
    // released through the entry that took it.
    ASSERT_TRUE(second.Lock(kFileLockShared));
    FileSystemEntry third(path.c_str());
    EXPECT_TRUE(third.Lock(kFileLockShared));
    EXPECT_TRUE(second.owner->Lock(second, kFileLockRelease));
    EXPECT_TRUE(third.owner->Lock(third, kFileLockRelease));
    EXPECT_FALSE(third.owner->Lock(third, kFileLockRelease));  // nothing held
}

TEST_F(LocalFileSystemTests, CopyMoveAndAttributes)
{
    std::string big(150000, '\0');
    // Multiplying by 7 runs through all 256 byte values before repeating; 37 * 7 = 259, for
    // example, is stored as 3. A zeroed or slightly shifted stretch in the copy would therefore
    // show.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    Write("big", big);
    // Neither 0640 nor the 0600 below is what a new file gets under the common umask of 022
    // (0644), so an equal mode means that it was copied.
    ASSERT_EQ(chmod(Path("big").c_str(), 0640), 0);
    Write("empty", "");
    ASSERT_EQ(chmod(Path("empty").c_str(), 0600), 0);

    FileSystemEntry from(Path("big").c_str());
    FileSystemEntry to(Path("copy").c_str());
    ASSERT_TRUE(from.owner->Copy(from, to));
    EXPECT_EQ(ReadAll(Path("copy")), big);
    struct stat st;
    ASSERT_EQ(stat(Path("copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    FileSystemEntry empty(Path("empty").c_str());
    FileSystemEntry emptyCopy(Path("emptycopy").c_str());
    // Having no bytes to copy must still create the target, with the source's mode.
    ASSERT_TRUE(empty.owner->Copy(empty, emptyCopy));
    ASSERT_EQ(stat(Path("emptycopy").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Onto itself, directly or through a link: refused, and the bytes are kept.
    ASSERT_EQ(symlink(Path("big").c_str(), Path("biglink").c_str()), 0);
    FileSystemEntry link(Path("biglink").c_str());
    // Opening the target for writing would empty the source before it was read. The link case
    // shows that comparing path texts is not enough; both must be recognised as the same file.
    EXPECT_FALSE(from.owner->Copy(from, from));
    EXPECT_FALSE(from.owner->Copy(from, link));
    // This error is on the target entry, while a missing source below is reported on the source
    // entry.
    EXPECT_EQ(link.error, kFileSystemErrorFailed);
    EXPECT_EQ(ReadAll(Path("big")), big);

    FileSystemEntry missing(Path("missing").c_str());
    EXPECT_FALSE(missing.owner->Copy(missing, to));
    EXPECT_EQ(missing.error, kFileSystemErrorNotFound);

    FileSystemEntry moved(Path("moved").c_str());
    ASSERT_TRUE(to.owner->Move(to, moved));
    // The source entry keeps its old path after a move, so it now names nothing, and a second move
    // fails without harming the moved file.
    EXPECT_FALSE(to.Exists());
    EXPECT_EQ(moved.Size(), big.size());
    EXPECT_FALSE(to.owner->Move(to, moved));
    EXPECT_EQ(to.error, kFileSystemErrorNotFound);

    EXPECT_FALSE(moved.owner->IsReadOnly(moved));
    EXPECT_TRUE(moved.owner->SetReadOnly(moved, true));
    EXPECT_TRUE(moved.owner->IsReadOnly(moved));
    ASSERT_EQ(stat(Path("moved").c_str(), &st), 0);
    // Read-only clears the write bits of owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(moved.owner->SetReadOnly(moved, false));
    EXPECT_FALSE(moved.owner->IsReadOnly(moved));

    // A whole number of seconds comes back unchanged from the file system, and it lies far enough
    // in the past for Touch to give a later time.
    DateTime date = DateTime::FromUnixSeconds(1000000000);
    EXPECT_TRUE(moved.owner->SetModificationDate(moved, date));
    EXPECT_EQ(moved.owner->GetModificationDate(moved), date);
    EXPECT_TRUE(moved.owner->Touch(moved));
    EXPECT_LT(date, moved.owner->GetModificationDate(moved));
    EXPECT_EQ(missing.owner->GetModificationDate(missing), DateTime());

    core::string filePath;
    // Offset starts at 1 so that the 0 expected below can only have come from the call.
    uint64_t offset = 1, size = 0;
    EXPECT_TRUE(moved.GetFilePathAndOffset(filePath, offset, size));
    EXPECT_EQ(std::string(filePath.c_str()), Path("moved"));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, big.size());
    EXPECT_FALSE(missing.GetFilePathAndOffset(filePath, offset, size));
    EXPECT_TRUE(moved.owner->ReservedQueryB(moved, 0));
    EXPECT_FALSE(moved.owner->ReservedQueryB(moved, 1));
    EXPECT_TRUE(moved.owner->ReservedInfo(moved).IsZero());
}

TEST_F(LocalFileSystemTests, ResolvePathThroughLinks)
{
    ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
    Write("real/f", "x");
    ASSERT_EQ(symlink(Path("real").c_str(), Path("alias").c_str()), 0);
    // The path passes through the link, "..", and "." on purpose; all three have to be gone from
    // the result.
    FileSystemEntry entry(Path("alias/../real/./f").c_str());
    FileSystemEntry resolved;
    ASSERT_TRUE(entry.owner->ResolvePath(entry, resolved));
    char expected[PATH_MAX];
    // The expected text is resolved as well, since the fixture folder may itself lie behind a
    // link.
    ASSERT_NE(realpath(Path("real/f").c_str(), expected), nullptr);
    EXPECT_STREQ(resolved.Path(), expected);
    // The result entry starts out empty, and resolving binds it to an owner as well as a path.
    EXPECT_EQ(resolved.owner, entry.owner);
    FileSystemEntry missing(Path("nothing").c_str());
    EXPECT_FALSE(missing.owner->ResolvePath(missing, resolved));

    FileSystemEntry link(Path("alias").c_str());
    // The link test looks at the link itself, while the directory test follows it to the target.
    EXPECT_TRUE(link.owner->IsSymLink(link));
    EXPECT_TRUE(link.DirectoryExists());
}

TEST_F(LocalFileSystemTests, ParentDirectoryAndFileName)
{
    LocalFileSystemPosix& local = Local();
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    };
    // Trailing slashes are ignored, and backslashes come back as slashes. "/a" is found with an
    // empty parent, whereas "/" and "name" have none, so callers must go by the return value and
    // not by an empty string.
    const Case cases[] = {
        {"/a/b/c", true, "/a/b"},
        {"/a/b/c//", true, "/a/b"},
        {"/a", true, ""},
        {"/", false, ""},
        {"name", false, ""},
        {"a\\b\\c", true, "a/b"},
    };
    for (const Case& c : cases)
    {
        core::string parent;
        EXPECT_EQ(local.GetParentDirectory(c.path, parent), c.found) << c.path;
        if (c.found)
        {
            EXPECT_EQ(std::string(parent.c_str()), c.parent) << c.path;
        }
    }
    EXPECT_STREQ(local.GetFileName("/a/b.txt"), "b.txt");
    EXPECT_STREQ(local.GetFileName("a\\b.txt"), "b.txt");
    EXPECT_STREQ(local.GetFileName("plain"), "plain");
}

// Paths longer than an entry holds: the listing marks them cut, descending still reaches the
// real directories, and a recursive delete removes them by their full text.
TEST_F(LocalFileSystemTests, PathsTooLongForAnEntry)
{
    std::string top = Path("top");
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    // A directory a little short of the limit, holding a long name and a file named like its cut form.
    std::string parent = top;
    // One level adds 151 characters, a slash and 150 letters. The loop stops before a level would
    // come within 60 of the limit, which leaves room for the names below.
    while (parent.size() + 151 < kMaxFileSystemPath - 60)
    {
        parent += "/" + std::string(150, 'p');
        ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    }
    // With its slash the long name ends 11 characters past the limit. The cut name ends at limit -
    // 1, just what fits before the terminator, so it is a real file at the very path the long one
    // is cut to. A delete that used cut paths would confuse the two.
    std::string longName = std::string(kMaxFileSystemPath + 10 - parent.size(), 'n');
    std::string cutName = longName.substr(0, kMaxFileSystemPath - 1 - parent.size() - 1);
    for (const std::string& name : {longName, cutName})
    {
        FILE* g = std::fopen((parent + "/" + name).c_str(), "wb");
        ASSERT_NE(g, nullptr);
        std::fclose(g);
    }
    // Directories past the limit, with a file at the bottom.
    std::string deep = parent;
    // Each level adds 201 characters, so one or two directories cross the limit, depending on the
    // start: from limit - 70 one is enough, from limit - 200 it takes two.
    while (deep.size() < kMaxFileSystemPath + 100)
    {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    std::string deepFile = deep + "/file";
    FILE* f = std::fopen(deepFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    FileEntryInfoList listing(kMemTempAlloc);
    ASSERT_TRUE(Vfs().Enumerate(top.c_str(), listing, true, 0));
    size_t cut = 0;
    bool sawDeepFile = false;
    for (const FileEntryInfo& info : listing)
    {
        EXPECT_LT(std::strlen(info.path), kMaxFileSystemPath);
        cut += info.isPathCut;
        // A cut path is only the beginning of the real one, hence the prefix test. Directories are
        // left out because an over-long one on the way down is cut to the same text.
        sawDeepFile = sawDeepFile || (info.isPathCut && !info.isDirectory && deepFile.starts_with(info.path));
    }
    EXPECT_TRUE(sawDeepFile);
    EXPECT_GE(cut, 3u);  // the deepest directory, its file and the long name

    FileSystemEntry entry(top.c_str());
    // The check also looks inside folders, and children with over-long paths must not be taken for
    // locked ones.
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_TRUE(entry.Delete(true));
    EXPECT_FALSE(entry.Exists());
}

TEST_F(LocalFileSystemTests, UserConfigFolderUnderHome)
{
    LocalFileSystemPosix local;
    LogCapture capture;
    std::string expected = m_Home + "/.config/ludex3d";
    // The parent must exist for the single mkdir.
    ASSERT_EQ(mkdir((m_Home + "/.config").c_str(), 0755), 0);
    EXPECT_EQ(std::string(local.GetUserConfigFolder().c_str()), expected);
    // The folder is made by the first request, which logs it. After the clear, later requests find
    // it in place and log nothing, not even for making Caches.
    EXPECT_EQ(capture.ConsoleText(), "Creating user config folder: " + expected + "\n");
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    // The folder is open to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    capture.Clear();
    EXPECT_EQ(std::string(local.GetLibraryFolder().c_str()), expected);
    EXPECT_EQ(std::string(local.GetCachesFolder().c_str()), expected + "/Caches");
    EXPECT_EQ(capture.ConsoleText(), "");
    EXPECT_TRUE(FileSystemEntry((expected + "/Caches").c_str()).DirectoryExists());

    uint64_t bytes = 0;
    EXPECT_TRUE(local.GetAvailableDiskSpace(m_Folder.Path().c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(local.GetAvailableDiskSpace(Path("none").c_str(), bytes));
    // errno 2 is ENOENT, for the missing path. The text is searched for instead of compared whole,
    // so other output around it does not matter.
    EXPECT_NE(capture.ConsoleText().find("statvfs failed with errno=2; path was " + Path("none") + "\n"),
        std::string::npos);
}
