/*
 * Exercises ArchiveFileSystem as a file handler over real archives written to a temporary folder.
 * The fixture's Mount builds an archive and mounts it; the tests then go through InitEntry, Open,
 * reads and Close as a caller would, or ask for listings and file locations. They fix which name
 * wins, what is refused and with which error and log text, and how node limits bound seeks and
 * reads. The player data test goes through the global file system instead, with its archive hooks
 * installed first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    // The hooks are passed on by address, so they have static lifetime and outlast the test that
    // installs them.
    const PlayerDataArchiveHooks kArchiveHooks = {&CreatePlayerDataArchiveFileSystem, &MountPlayerDataArchive};

    // Reads a whole file through the handler. A refused open gives "<closed>", which keeps it
    // apart from an empty file or a failed read, both of which give an empty string.
    std::string ReadThrough(FileSystemHandler& handler, const std::string& path)
    {
        FileSystemEntry entry(path.c_str());
        handler.InitEntry(entry);
        if (!handler.Open(entry, kReadPermission, 0))
            return "<closed>";
        std::string data(size_t(handler.Size(entry)), '\0');
        uint64_t read = 0;
        if (!data.empty() && !handler.ReadAt(entry, 0, data.size(), data.data(), &read))
            read = 0;
        data.resize(size_t(read));
        handler.Close(entry);
        return data;
    }
}

class ArchiveFileSystemTests : public ArchiveFixture
{
protected:
    // Builds an archive with 4096-byte blocks, mounts it and returns its path on disk. Since it
    // returns a value it can only use EXPECT, so a failed mount is recorded and the test goes on.
    std::string Mount(ArchiveFileSystem& fs, const std::string& name, const std::vector<ArchiveWriterFile>& files,
        std::vector<int> types = {2})
    {
        ArchiveWriterOptions options;
        options.blockTypes = std::move(types);
        options.blockSize = 4096;
        std::string path = MakeArchive(name, files, options);
        EXPECT_TRUE(fs.MountArchive(path.c_str()));
        return path;
    }
};

TEST_F(ArchiveFileSystemTests, PlayerDataArchiveMountsAheadOfTheDisk)
{
    // Only globalgamemanagers is also put in the archive. Its differing disk copy shows which
    // source answers, while level0 shows that names absent from the archive still reach the disk.
    Write("globalgamemanagers", "disk copy");
    Write("level0", "disk level");
    // 20000 bytes in blocks of 8192 make three blocks, the last of 3616 bytes, as many as
    // blockTypes has entries.
    const std::string managers = ArchiveTestData(20000, 21);
    ArchiveWriterOptions options;
    options.blockSize = 8192;
    options.blockTypes = {0, 2, 1};
    MakeArchive("data.ludex3d", {{"globalgamemanagers", managers, kArchiveNodeSerializedFile}}, options);

    // The hooks must be in place before InstallPlayerData, which needs them to create and mount
    // the archive file system.
    SetPlayerDataArchiveHooks(&kArchiveHooks);
    LogCapture capture;
    ASSERT_TRUE(
        Vfs().InstallPlayerData(core::string(m_Folder.Path().c_str()), core::string(Path("data.ludex3d").c_str())));
    EXPECT_EQ(capture.ConsoleText(), "Loading player data from " + Path("data.ludex3d") + "\n");
    EXPECT_STREQ(Vfs().GetPlayerDataHandler()->Name(), "Archive");
    EXPECT_TRUE(ReadAll(Path("globalgamemanagers")) == managers);  // the archive before the disk
    EXPECT_EQ(ReadAll(Path("level0")), "disk level");

    ArchiveFileSystem& archive = *static_cast<ArchiveFileSystem*>(Vfs().GetPlayerDataHandler());
    // The same node answers to two names: its path in the folder that holds the archive, and its
    // path under the mount point.
    EXPECT_TRUE(ReadThrough(archive, Path("globalgamemanagers")) == managers);
    EXPECT_TRUE(ReadThrough(archive, archive.GetMountPoint().c_str() + std::string("/globalgamemanagers")) == managers);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ArchiveFileSystemTests, MountsLookupsAndRefusals)
{
    // The mount point is given with a trailing slash and reported without it.
    ArchiveFileSystem fs(kMemFile, "/archive/");
    EXPECT_EQ(fs.GetMountPoint(), "/archive");
    const std::string first = Mount(fs, "first.ludex3d", {{"shared", "first", 0}, {"only-first", "1", 0}});
    Mount(fs, "second.ludex3d", {{"shared", "second", 0}});
    EXPECT_EQ(ReadThrough(fs, "/archive/shared"), "second");  // the later mount wins
    // No such file exists on disk; the path works because files in an archive also appear in the
    // folder the archive lies in.
    EXPECT_EQ(ReadThrough(fs, Path("only-first")), "1");
    EXPECT_TRUE(fs.IsPathOwned("/archive/x"));
    EXPECT_TRUE(fs.IsPathOwned(Path("x").c_str()));
    EXPECT_FALSE(fs.IsPathOwned("/elsewhere"));
    EXPECT_EQ(fs.ToAbsolutePath("level0"), "/archive/level0");

    LogCapture capture;
    EXPECT_FALSE(fs.MountArchive(first.c_str()));  // already mounted: silent
    Write("broken.ludex3d", "not an archive");
    EXPECT_FALSE(fs.MountArchive(Path("broken.ludex3d").c_str()));
    EXPECT_FALSE(fs.MountArchive(Path("missing.ludex3d").c_str()));
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string>{"Unable to read header from archive file: " + Path("broken.ludex3d"),
            "Unable to open archive file: " + Path("missing.ludex3d")}));

    // A name in no archive and a request to write are both refused with error left at 0. A real
    // failure, such as an archive file that has vanished, sets kFileSystemErrorFailed instead.
    FileSystemEntry missing("/archive/nothing");
    fs.InitEntry(missing);
    EXPECT_FALSE(fs.Open(missing, kReadPermission, 0));
    EXPECT_EQ(missing.error, 0);
    FileSystemEntry shared("/archive/shared");
    fs.InitEntry(shared);
    EXPECT_FALSE(fs.Open(shared, kWritePermission, 0));
    EXPECT_EQ(shared.error, 0);
    EXPECT_FALSE(fs.CreateFile(shared));
    EXPECT_FALSE(fs.Delete(shared, false));
    EXPECT_EQ(shared.error, 0);
    EXPECT_TRUE(fs.Exists(shared));
    EXPECT_FALSE(fs.Exists(missing));
    // Six bytes is the length of "second"; the hidden "first" would give 5.
    EXPECT_EQ(fs.Size(shared), 6u);
    EXPECT_STREQ(fs.Name(), "Archive");
}

TEST_F(ArchiveFileSystemTests, ReadFileSeeksAndReadsWithinItsNode)
{
    ArchiveFileSystem fs(kMemFile, "/archive");
    const std::string data = ArchiveTestData(100, 3);
    // A second node follows, so the end of "hundred" is not the end of the stream. The reads at
    // the two ends below depend on this.
    Mount(fs, "seek.ludex3d", {{"hundred", data, 0}, {"after", "tail", 0}});
    FileSystemEntry entry("/archive/hundred");
    fs.InitEntry(entry);
    ASSERT_TRUE(fs.Open(entry, kReadPermission, 0));
    // From the end, the offset counts backwards: 100 - 1 gives position 99.
    EXPECT_TRUE(fs.Seek(entry, 1, kFileSeekEnd));
    EXPECT_EQ(fs.Position(entry), 99u);
    // Position 100, the size itself, is refused as a seek target, and a refused seek leaves the
    // position at 99.
    EXPECT_FALSE(fs.Seek(entry, 100, kFileSeekBegin));
    EXPECT_EQ(fs.Position(entry), 99u);
    EXPECT_FALSE(fs.Seek(entry, 0, 4));
    // Starts from 99, as the refused seeks moved nothing, and lands on 90.
    EXPECT_TRUE(fs.Seek(entry, -9, kFileSeekCurrent));
    char buffer[200];
    uint64_t read = 0;
    // Only bytes 90 to 99 are left in the node, so 10 of the 50 asked for arrive. This still
    // counts as success, and the position may reach 100 by reading although not by seeking.
    EXPECT_TRUE(fs.Read(entry, 50, buffer, &read));
    EXPECT_EQ(std::string(buffer, size_t(read)), data.substr(90));
    EXPECT_EQ(fs.Position(entry), 100u);
    EXPECT_TRUE(fs.ReadAt(entry, 100, 10, buffer, &read));  // at the end: nothing (the stream goes on)
    EXPECT_EQ(read, 0u);
    // One byte past the node's end is a failure, where a read exactly at the end succeeded with
    // nothing.
    EXPECT_FALSE(fs.ReadAt(entry, 101, 10, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(fs.Write(entry, 1, buffer, &read));
    EXPECT_TRUE(fs.Close(entry));
    // The entry is no longer open, so a second close reports false.
    EXPECT_FALSE(fs.Close(entry));

    FileSystemEntry last("/archive/after");
    fs.InitEntry(last);
    ASSERT_TRUE(fs.Open(last, kReadPermission, 0));
    // Offset 4 is the end of this node just as 100 was for the first, but here the stream has no
    // more bytes and the read fails.
    EXPECT_FALSE(fs.ReadAt(last, 4, 10, buffer, &read));  // the node ends the stream
    EXPECT_TRUE(fs.Close(last));
}

TEST_F(ArchiveFileSystemTests, ArchiveFileIsOpenOnlyWhileAFileInsideIsOpen)
{
    ArchiveFileSystem fs(kMemFile, "/archive");
    const std::string path = Mount(fs, "open.ludex3d", {{"a", "alpha", 0}});
    FileSystemEntry a("/archive/a");
    fs.InitEntry(a);
    // This open and close shows the archive is usable and then gives up its last user, so the next
    // open has to go back to the file on disk.
    ASSERT_TRUE(fs.Open(a, kReadPermission, 0));
    EXPECT_TRUE(fs.Close(a));

    // Gone from the disk: opening a file inside logs and gives error 14.
    std::remove(path.c_str());
    LogCapture capture;
    EXPECT_FALSE(fs.Open(a, kReadPermission, 0));
    EXPECT_EQ(a.error, kFileSystemErrorFailed);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Unable to open archive file: " + path});
}

TEST_F(ArchiveFileSystemTests, EnumerateListsKeysUnderAFolder)
{
    ArchiveFileSystem fs(kMemFile, "/archive");
    // The entries are deliberately out of order and include hidden, backup and temporary names, so
    // that each listing below shows both sorting and filtering.
    Mount(fs, "list.ludex3d",
        {{"Managed", "", kArchiveNodeDirectory}, {"Managed/Game.dll", "g", 0},
            {"Managed/Sub", "", kArchiveNodeDirectory}, {"Managed/Sub/deep.dll", "d", 0}, {".hidden", "h", 0},
            {"backup~", "b", 0}, {"level0", "l", 0}, {"cache.TMP", "t", 0}});
    // Returns the listed paths in the order Enumerate gave them, and its return value through
    // result when asked.
    auto names = [&](const char* path, bool recursive, int32_t flags, bool* result = nullptr) {
        FileSystemEntry entry(path);
        FileEntryInfoList listing(kMemTempAlloc);
        const bool ok = fs.Enumerate(entry, listing, recursive, nullptr, flags);
        if (result)
            *result = ok;
        std::vector<std::string> list;
        for (const FileEntryInfo& info : listing)
            list.push_back(info.path);
        return list;
    };
    const std::string folder = m_Folder.Path();
    // Paths come back under the folder of the archive, not the mount point, and in byte order,
    // with capital M before small c. The flag drops .hidden and backup~, and without recursion
    // nothing below Managed appears.
    EXPECT_EQ(names("/archive", false, kEnumerateSkipHiddenAndVersionControl),
        (std::vector<std::string>{folder + "/Managed", folder + "/cache.TMP", folder + "/level0"}));
    // The two added flags remove cache.TMP, despite its capitals, and the folder Managed.
    EXPECT_EQ(names("/archive/", false,
                  kEnumerateSkipHiddenAndVersionControl | kEnumerateSkipTemporaryFiles | kEnumerateSkipDirectories),
        (std::vector<std::string>{folder + "/level0"}));
    // A recursive listing includes the subfolder as well as its contents, but not the folder that
    // was asked for.
    EXPECT_EQ(names("/archive/Managed/", true, 0),
        (std::vector<std::string>{folder + "/Managed/Game.dll", folder + "/Managed/Sub",
            folder + "/Managed/Sub/deep.dll"}));
    EXPECT_EQ(names("Managed", false, kEnumerateSkipFiles),
        (std::vector<std::string>{"Managed/Sub"}));  // not owned: keys alone
    // Starts as true so that the false checked below must come from Enumerate, which reports an
    // unknown folder as a failure and not as an empty listing.
    bool ok = true;
    EXPECT_TRUE(names("/archive/Nope", false, 0, &ok).empty());
    EXPECT_FALSE(ok);

    FileSystemEntry managed("/archive/Managed");
    EXPECT_TRUE(fs.IsDirectory(managed));
    core::string parent;
    EXPECT_TRUE(fs.GetParentDirectory("/archive/Managed/Game.dll", parent));
    EXPECT_EQ(parent, "/archive/Managed");
    // The parent of a top-level name would be the mount point itself, and that is reported as no
    // parent.
    EXPECT_FALSE(fs.GetParentDirectory("/archive/Managed", parent));
}

TEST_F(ArchiveFileSystemTests, FilePathAndOffsetOfStoredNodes)
{
    ArchiveFileSystem fs(kMemFile, "/archive");
    // Block type 0 stores the bytes as they are, so they can be found directly in the archive
    // file; the second archive uses type 1, which compresses them.
    const std::string path = Mount(fs, "stored.ludex3d", {{"plain", "plain bytes", 0}}, {0});
    Mount(fs, "packed.ludex3d", {{"packed", ArchiveTestData(5000, 1), 0}}, {1});
    FileSystemEntry plain("/archive/plain");
    core::string file;
    uint64_t offset = 0, size = 0;
    ASSERT_TRUE(fs.GetFilePathAndOffset(plain, file, offset, size));
    EXPECT_EQ(file, path.c_str());
    EXPECT_EQ(size, 11u);
    // Reads the archive with plain file calls to prove that offset counts from the start of the
    // file on disk, headers included, and not from the start of the uncompressed stream.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char bytes[11];
    std::fseek(f, long(offset), SEEK_SET);
    EXPECT_EQ(std::fread(bytes, 1, 11, f), 11u);
    std::fclose(f);
    EXPECT_EQ(std::string(bytes, 11), "plain bytes");
    FileSystemEntry packed("/archive/packed");
    // The bytes of a compressed node are nowhere in the file in readable form, so there is no
    // location to give.
    EXPECT_FALSE(fs.GetFilePathAndOffset(packed, file, offset, size));
}
