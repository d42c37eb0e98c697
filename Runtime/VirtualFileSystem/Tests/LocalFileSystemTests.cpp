#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    class LocalFileSystemTests : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Created = GetVirtualFileSystem() == nullptr;
            if (m_Created)
                CreateVirtualFileSystem();
        }
        void TearDown() override
        {
            if (m_Created)
                DestroyVirtualFileSystem();
        }
        void Write(const std::string& name, const std::string& text)
        {
            FILE* f = std::fopen((m_Folder / name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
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

        TestTempFolder m_Folder;
        bool m_Created = false;
    };

    // A handler that claims paths beginning with "mem:".
    class ClaimingHandler : public LocalFileSystemPosix
    {
    public:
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
    EXPECT_TRUE(missing.IsOpen());
    EXPECT_TRUE(missing.Close());

    FileAccessor never;
    EXPECT_TRUE(never.Close());

    FileSystemEntry dir((m_Folder / "d").c_str());
    EXPECT_TRUE(dir.CreateDirectory());
    EXPECT_FALSE(dir.CreateDirectory());
    EXPECT_EQ(dir.error, kFileSystemErrorAlreadyExists);
    EXPECT_TRUE(dir.DirectoryExists());
}

TEST_F(LocalFileSystemTests, TooLongPathBindsNothing)
{
    std::string longPath = m_Folder.Path() + "/" + std::string(1100, 'x');
    FileSystemEntry entry(longPath.c_str());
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
    EXPECT_EQ(List(root, false, 0), (std::vector<std::string>{".hidden", ".hiddendir", "a.txt", "backup~", "sub", "x.TMP"}));
    EXPECT_EQ(List(root, true, kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories),
              (std::vector<std::string>{"a.txt", "backup~", "sub", "sub/b.txt", "x.TMP"}));
    EXPECT_EQ(List(root, false, kEnumerateSkipFiles), (std::vector<std::string>{".hidden", ".hiddendir", "sub"}));
    EXPECT_EQ(List(root, false, kEnumerateSkipDirectories), (std::vector<std::string>{".hidden", ".hiddendir", "a.txt", "backup~", "x.TMP"}));
    EXPECT_EQ(List(root, false, kEnumerateSkipHiddenAndVersionControl | kEnumerateSkipTemporaryFiles),
              (std::vector<std::string>{"a.txt", "sub"}));

    FileSystemEntry entry(root.c_str());
    FileEntryInfoList listing(kMemTempAlloc);
    uint64_t total = 0;
    EXPECT_TRUE(entry.owner->Enumerate(entry, listing, true, &total, kEnumerateSizeOnly));
    EXPECT_EQ(listing.size(), 0u);
    EXPECT_EQ(total, 5u + 1u + 2u + 3u);

    FileEntryInfoList none(kMemTempAlloc);
    EXPECT_FALSE(GetVirtualFileSystem()->Enumerate((root + "/missing").c_str(), none, false, 0));
}

TEST_F(LocalFileSystemTests, DeleteKeepsTargetsOfLinks)
{
    ASSERT_EQ(mkdir((m_Folder / "target").c_str(), 0755), 0);
    Write("target/keep.txt", "k");
    ASSERT_EQ(mkdir((m_Folder / "tree").c_str(), 0755), 0);
    ASSERT_EQ(symlink((m_Folder / "target").c_str(), (m_Folder / "tree/link").c_str()), 0);
    Write("tree/file", "f");

    FileSystemEntry tree((m_Folder / "tree").c_str());
    EXPECT_FALSE(tree.Delete(false));
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(tree.Exists());
    FileSystemEntry kept((m_Folder / "target/keep.txt").c_str());
    EXPECT_TRUE(kept.Exists());
}

TEST_F(LocalFileSystemTests, InUseWhileExclusivelyLocked)
{
    Write("locked", "x");
    std::string path = m_Folder / "locked";
    FileSystemEntry entry(path.c_str());
    EXPECT_FALSE(entry.IsLocked());
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(entry.IsLocked());
    FileSystemEntry folder(m_Folder.Path().c_str());
    EXPECT_TRUE(folder.IsLocked());
    close(fd);
    EXPECT_FALSE(entry.IsLocked());
}

TEST_F(LocalFileSystemTests, HandlersAndAbsolutePaths)
{
    VirtualFileSystem& vfs = *GetVirtualFileSystem();
    ClaimingHandler claiming;
    EXPECT_FALSE(vfs.Mount(nullptr));
    EXPECT_TRUE(vfs.Mount(&claiming));
    EXPECT_FALSE(vfs.Mount(&claiming));
    EXPECT_EQ(vfs.FindHandler("mem:/x"), &claiming);
    EXPECT_STREQ(vfs.FindHandler("/x")->Name(), "Local");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("mem:/x").c_str()), "mem:/x");
    EXPECT_TRUE(vfs.IsAbsolutePath("mem:/x"));
    EXPECT_TRUE(vfs.Unmount(&claiming));
    EXPECT_FALSE(vfs.Unmount(&claiming));

    core::string previous = SetCurrentDirectory("/base/dir");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("rel/file").c_str()), "/base/dir/rel/file");
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("/abs").c_str()), "/abs");
    std::string home = static_cast<LocalFileSystemPosix*>(vfs.GetLocalFileSystem())->GetHomeFolder().c_str();
    EXPECT_EQ(std::string(vfs.ToAbsolutePath("~/x").c_str()), home + "/x");
    SetCurrentDirectory(std::string(1100, 'd').c_str());
    EXPECT_EQ(GetCurrentDirectory().size(), 1039u);
    SetCurrentDirectory(previous.c_str());
}
