/*
 * Tests how the virtual file system chooses the handler for a path: chains of handlers, player
 * data archives laid over a disk folder, mounted handlers, and paths that are too long or have to
 * be made absolute. Where a disk folder and a memory file system hold the same path, their
 * contents differ, so a size or text shows which one answered. Mounts and archive hooks outlast a
 * single call, so tests unmount what they mounted and the fixture clears the hooks after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/Tests/VirtualFileSystemFixture.h"
#include "Testing/LogCapture.h"

namespace
{
    class VirtualFileSystemTests : public VirtualFileSystemFixture
    {
    protected:
        void TearDown() override
        {
            SetPlayerDataArchiveHooks(nullptr);
            VirtualFileSystemFixture::TearDown();
        }
        static void PutMemoryFile(MemoryFileSystem& fs, const std::string& path, const std::string& text)
        {
            FileSystemEntry entry;
            std::strcpy(entry.path, path.c_str());
            fs.InitEntry(entry);
            ASSERT_TRUE(fs.Open(entry, kWritePermission, 0));
            uint64_t written = 0;
            fs.Write(entry, text.size(), text.data(), &written);
            fs.Close(entry);
        }
        // The given handler initializes the entry, whatever handler the virtual file system would
        // find for the path.
        static FileSystemEntry Bound(FileSystemHandler& handler, const std::string& path)
        {
            FileSystemEntry entry;
            std::strcpy(entry.path, path.c_str());
            handler.InitEntry(entry);
            return entry;
        }
    };

    // Stand-in for the archive file system: a memory file system rooted at the data folder whose
    // mount puts one file in it, or fails for archives named "broken".
    FileSystemHandler* CreateStandIn(const core::string& dataFolder)
    {
        return LUDEX_NEW(MemoryFileSystem, kMemFile)(dataFolder.c_str());
    }
    // Puts "globalgamemanagers" with the 7 bytes "archive" under the handler's root. The archive
    // file itself is not read; its path only decides whether the mount fails.
    bool MountStandIn(FileSystemHandler* handler, const core::string& archivePath)
    {
        if (std::strstr(archivePath.c_str(), "broken"))
            return false;
        // The cast is valid because CreateStandIn makes a MemoryFileSystem, and both functions are
        // handed over together in kStandInHooks.
        MemoryFileSystem* fs = static_cast<MemoryFileSystem*>(handler);
        FileSystemEntry entry;
        std::snprintf(entry.path, sizeof(entry.path), "%s/globalgamemanagers", fs->GetRoot().c_str());
        fs->InitEntry(entry);
        if (!fs->Open(entry, kWritePermission, 0))
            return false;
        uint64_t written = 0;
        fs->Write(entry, 7, "archive", &written);
        return fs->Close(entry);
    }
    const PlayerDataArchiveHooks kStandInHooks = {CreateStandIn, MountStandIn};

    // Handlers of this class share the root "claim:", so they compete for the same paths and Name
    // tells which one answered. The name's text is not copied and must outlive the handler.
    class VfsClaimingHandler : public MemoryFileSystem
    {
    public:
        explicit VfsClaimingHandler(const char* name) : MemoryFileSystem("claim:"), m_Name(name) {}
        const char* Name() override { return m_Name; }
        const char* m_Name;
    };
}

TEST_F(VirtualFileSystemTests, ChainAsksTheMemberAddedLastFirst)
{
    Write("both", "disk");
    Write("diskonly", "D");
    // Rooted at the disk folder, so Path("both") names a file in each: 4 bytes on disk, 7 in
    // memory.
    MemoryFileSystem memory(m_Folder.Path().c_str());
    PutMemoryFile(memory, Path("both"), "memory!");

    HandlerChain chain;
    FileSystemEntry unbound = Bound(chain, Path("both"));
    EXPECT_FALSE(chain.Exists(unbound));  // no members yet
    EXPECT_EQ(std::string(chain.ToAbsolutePath("rel").c_str()), "rel");
    chain.AddHandler(Vfs().GetLocalFileSystem());
    chain.AddHandler(&memory);
    EXPECT_EQ(chain.MemberCount(), 2u);

    FileSystemEntry both = Bound(chain, Path("both"));
    FileSystemEntry diskOnly = Bound(chain, Path("diskonly"));
    EXPECT_EQ(both.owner, &chain);
    EXPECT_TRUE(chain.Exists(diskOnly));
    EXPECT_EQ(chain.Size(diskOnly), 1u);
    EXPECT_EQ(chain.Size(both), 7u);
    EXPECT_FALSE(chain.IsDirectory(both));

    FileAccessor reader;
    ASSERT_TRUE(reader.Open(both, kReadPermission));
    EXPECT_EQ(reader.GetEntry().owner, &memory);  // bound to the member that opened it
    char text[8] = {};
    uint64_t read = 0;
    EXPECT_TRUE(reader.Read(7, text, &read));
    EXPECT_STREQ(text, "memory!");
    FileAccessor disk;
    ASSERT_TRUE(disk.Open(diskOnly, kReadPermission));  // the memory member fails, the local one opens
    EXPECT_EQ(disk.GetEntry().owner, Vfs().GetLocalFileSystem());

    // An entry never opened reaches the fixed answers.
    EXPECT_FALSE(chain.Read(both, 1, text, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(chain.Close(both));
    EXPECT_STREQ(chain.Name(), "Chain");
    EXPECT_FALSE(chain.IsLocalFileSystem(Path("both").c_str()));

    // The memory member answers first, because its result differs from the input.
    SetCurrentDirectory("/elsewhere");
    EXPECT_EQ(std::string(chain.ToAbsolutePath("rel").c_str()), Path("rel"));
    EXPECT_STREQ(chain.GetFileName("a/b"), "b");

    // A folder known to both members lists both sets.
    FileSystemEntry folder = Bound(chain, m_Folder.Path());
    FileEntryInfoList listing(kMemTempAlloc);
    uint64_t total = 0;
    EXPECT_TRUE(chain.Enumerate(folder, listing, false, &total, 0));
    size_t bothCount = 0;
    for (const FileEntryInfo& info : listing)
        bothCount += std::string(info.path) == Path("both");
    // Three entries: "both" once from each member and "diskonly" from the disk. The chain does not
    // merge duplicates.
    EXPECT_EQ(listing.size(), 3u);
    EXPECT_EQ(bothCount, 2u);

    EXPECT_TRUE(chain.Delete(both, false));  // the memory copy goes first
    // With the memory copy deleted, the same path now reaches the 4 bytes on disk.
    EXPECT_EQ(chain.Size(both), 4u);
    EXPECT_TRUE(chain.DeleteRecursive(both));
    EXPECT_FALSE(chain.Exists(both));
    // Both copies are gone by now, and deleting nothing counts as a failure.
    EXPECT_FALSE(chain.DeleteRecursive(both));
}

TEST_F(VirtualFileSystemTests, InstallingPlayerData)
{
    SetPlayerDataArchiveHooks(nullptr);  // as before an archive file system registers itself
    Write("globalgamemanagers", "disk copy");
    Write("level0", "disk level");
    const core::string dataFolder(m_Folder.Path().c_str());
    const core::string archive(Path("data.ludex3d").c_str());

    LogCapture capture;
    // The archive file does not exist yet, so installing fails without a message and the local
    // handler stays in charge.
    EXPECT_FALSE(Vfs().InstallPlayerData(dataFolder, archive));
    EXPECT_EQ(capture.ConsoleText(), "");
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_STREQ(Vfs().FindHandler("/x")->Name(), "Local");

    Write("data.ludex3d", "archive bytes");
    EXPECT_FALSE(Vfs().InstallPlayerData(dataFolder, archive));  // nothing can mount it yet
    EXPECT_EQ(capture.ConsoleText(),
        "Loading player data from " + Path("data.ludex3d") + "\n" +
            "Failed to install Player data archive: " + Path("data.ludex3d") + "!\n");
    EXPECT_STREQ(Vfs().FindHandler("/x")->Name(), "Local");

    SetPlayerDataArchiveHooks(&kStandInHooks);
    capture.Clear();
    EXPECT_TRUE(Vfs().InstallPlayerData(dataFolder, archive));
    EXPECT_EQ(capture.ConsoleText(), "Loading player data from " + Path("data.ludex3d") + "\n");
    // Success puts a chain in the root handler's place, so even a file found only on disk is
    // answered through it.
    EXPECT_STREQ(Vfs().FindHandler(Path("level0").c_str())->Name(), "Chain");
    EXPECT_EQ(ReadAll(Path("globalgamemanagers")), "archive");  // the archive before the disk
    EXPECT_EQ(ReadAll(Path("level0")), "disk level");

    FileSystemHandler* playerData = Vfs().GetPlayerDataHandler();
    // The file has to exist to get past the silent failure for a missing archive; its name then
    // makes MountStandIn fail.
    Write("broken.ludex3d", "");
    capture.Clear();
    EXPECT_FALSE(Vfs().InstallPlayerData(dataFolder, core::string(Path("broken.ludex3d").c_str())));
    EXPECT_EQ(capture.ConsoleText(),
        "Loading player data from " + Path("broken.ludex3d") + "\n" +
            "Failed to install Player data archive: " + Path("broken.ludex3d") + "!\n");
    EXPECT_EQ(Vfs().GetPlayerDataHandler(), playerData);  // reused, and the chain stays
    EXPECT_STREQ(Vfs().GetRootHandler()->Name(), "Chain");
}

TEST_F(VirtualFileSystemTests, MountedHandlersAndTheMemoryFileSystem)
{
    VfsClaimingHandler first("first");
    VfsClaimingHandler second("second");
    EXPECT_TRUE(Vfs().Mount(&first));
    EXPECT_TRUE(Vfs().Mount(&second));
    // Both claim the path, and the one mounted last wins until it is unmounted.
    EXPECT_STREQ(Vfs().FindHandler("claim:/x")->Name(), "second");
    EXPECT_TRUE(Vfs().Unmount(&second));
    EXPECT_STREQ(Vfs().FindHandler("claim:/x")->Name(), "first");
    // Both handlers are local objects, so they must be unmounted before the test ends and destroys
    // them.
    EXPECT_TRUE(Vfs().Unmount(&first));

    MemoryFileSystem* memory = Vfs().GetMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::string(memory->GetRoot().c_str()), "mem:");
    EXPECT_STREQ(Vfs().FindHandler("mem:/x")->Name(), "Local");  // created, not mounted
    ASSERT_TRUE(Vfs().Mount(memory));
    EXPECT_EQ(std::string(Vfs().ToAbsolutePath("mem:/Saves/x").c_str()), "mem:/Saves/x");
    FileSystemEntry saves("mem:/Saves");
    ASSERT_TRUE(saves.CreateDirectory());
    {
        // The block ends the writer's life, which closes the file before it is read below.
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("mem:/Saves/Slot1", kWritePermission));
        uint64_t written = 0;
        EXPECT_TRUE(writer.Write(4, "save", &written));
    }
    EXPECT_EQ(ReadAll("mem:/saves/SLOT1"), "save");
    FileEntryInfoList listing(kMemTempAlloc);
    EXPECT_TRUE(Vfs().Enumerate("mem:/saves", listing, false, 0));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_STREQ(listing[0].path, "mem:/Saves/Slot1");
    EXPECT_TRUE(Vfs().Unmount(memory));
}

// A path too long to store binds to nothing: every operation fails with error 14, and the file
// that the cut path would name is left alone.
TEST_F(VirtualFileSystemTests, PathTooLongFailsEveryOperation)
{
    std::string cutPath = m_Folder.Path();
    // Each turn adds 201 bytes, a slash and a folder of 200 letters, and creates it. The path is
    // split into folders because a single name is commonly limited to 255 bytes, and the margin of
    // 100 leaves room for the file name.
    while (cutPath.size() + 201 < kMaxFileSystemPath - 100)
    {
        cutPath += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(cutPath.c_str(), 0755), 0);
    }
    cutPath += "/";
    // Fills the path up to kMaxFileSystemPath - 1, the longest text that leaves room for the
    // terminating zero.
    cutPath += std::string(kMaxFileSystemPath - 1 - cutPath.size(), 'c');
    ASSERT_EQ(cutPath.size(), kMaxFileSystemPath - 1);
    FILE* f = std::fopen(cutPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
    FileSystemEntry fits(cutPath.c_str());
    EXPECT_TRUE(fits.Exists());  // 1039 bytes still fit

    // The first path starts with the full name of the existing file, so cutting it at the limit
    // would hit that file; the second uses the "mem:/" prefix.
    for (const std::string& longPath :
        {cutPath + "-longer", std::string("mem:/") + std::string(kMaxFileSystemPath, 'm')})
    {
        FileSystemEntry entry(longPath.c_str());
        EXPECT_EQ(entry.owner, nullptr);
        EXPECT_EQ(entry.error, kFileSystemErrorFailed);
        EXPECT_FALSE(entry.Exists());
        EXPECT_FALSE(entry.IsDirectory());
        EXPECT_FALSE(entry.CreateFile());
        EXPECT_FALSE(entry.CreateDirectory());
        EXPECT_FALSE(entry.Delete(true));
        EXPECT_FALSE(entry.SetAttributes(1, 1));
        EXPECT_FALSE(entry.IsLocked());
        EXPECT_FALSE(entry.Lock(kFileLockExclusive));
        EXPECT_EQ(entry.Size(), 0u);
        core::string filePath;
        uint64_t offset = 0, size = 0;
        EXPECT_FALSE(entry.GetFilePathAndOffset(filePath, offset, size));
        // Copying the entry must carry the missing owner along.
        FileSystemEntry copied(entry);
        EXPECT_EQ(copied.owner, nullptr);

        FileAccessor writer;
        EXPECT_FALSE(writer.OpenPath(longPath.c_str(), kWritePermission));
        EXPECT_EQ(writer.GetEntry().error, kFileSystemErrorFailed);
        uint64_t written = 0;
        EXPECT_FALSE(writer.Write(3, "bad", &written));
        FileEntryInfoList listing(kMemTempAlloc);
        EXPECT_FALSE(Vfs().Enumerate(longPath.c_str(), listing, true, 0));
    }
    // An open for writing on the cut path would have emptied the file or put "bad" into it.
    EXPECT_EQ(ReadAll(cutPath), "keep");
}

// The absolute path written into a buffer is the string form, for every kind of path and current
// directory; one that does not fit reports its length and the entry bound from it is refused.
TEST_F(VirtualFileSystemTests, WrittenAbsolutePathMatchesTheStringForm)
{
    // Mounted so that the "mem:/" path and the "mem:/scene" directory have a handler to claim
    // them.
    ASSERT_TRUE(Vfs().Mount(Vfs().GetMemoryFileSystem()));
    const std::string longName(kMaxFileSystemPath, 'n');
    const char* const directories[] = {"/data/folder", "/data/folder/", "/", "", "mem:/scene", "relative/dir"};
    const char* const paths[] = {"level0", "sub/level1", "/abs/file", "mem:/x/y", "~/home-file", "", "./dot", "a\\b",
        longName.c_str()};
    for (const char* directory : directories)
    {
        SetCurrentDirectory(directory);
        for (const char* path : paths)
        {
            // Names the failing pair in the output; only 20 characters are kept because one path
            // is kMaxFileSystemPath long.
            SCOPED_TRACE(std::string(directory) + " + " + std::string(path).substr(0, 20));
            const core::string expected = Vfs().ToAbsolutePath(path);
            char buffer[kMaxFileSystemPath];
            const size_t length = Vfs().WriteAbsolutePath(path, buffer, sizeof(buffer));
            EXPECT_EQ(length, expected.size());
            // The returned length leaves out the terminating zero, so a length equal to the buffer
            // size does not fit.
            if (length < sizeof(buffer))
            {
                EXPECT_STREQ(buffer, expected.c_str());
            }
            // Seven characters fit here with the zero. "/abs/file" has 9, so the call returns 9
            // and leaves "unused" in place; it does not write a shortened path.
            char small[8] = "unused";
            EXPECT_EQ(Vfs().WriteAbsolutePath(path, small, sizeof(small)), expected.size());
            if (expected.size() >= sizeof(small))
            {
                EXPECT_STREQ(small, "unused");
            }

            FileSystemEntry fromString(expected.c_str());
            FileSystemEntry written;
            // Binding through SetAbsolute must agree with binding from the string in path, owner
            // and error, including the path that is refused for its length.
            written.SetAbsolute(path);
            EXPECT_STREQ(written.path, fromString.path);
            EXPECT_EQ(written.owner, fromString.owner);
            EXPECT_EQ(written.error, fromString.error);
        }
    }
    // Without a path the length is 0, and a null buffer of size 0 is accepted.
    EXPECT_EQ(Vfs().WriteAbsolutePath(nullptr, nullptr, 0), 0u);
    EXPECT_TRUE(Vfs().Unmount(Vfs().GetMemoryFileSystem()));
}
