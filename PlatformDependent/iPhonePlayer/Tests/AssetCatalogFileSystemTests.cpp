// The data-asset file system: names after the prefix and its slashes, reads and seeks against the
// data's end, read-only opens, and names that would leave the data-asset folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    // Builds a small bundle in a temporary folder and points the global bundle path at it, so that
    // "res:" names resolve to files under bundle/DataAssets. TearDown puts the earlier path back
    // for the tests that follow.
    class AssetCatalogFileSystemTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Bundle = GetBundlePath();
            SetBundlePath((m_Folder / "bundle").c_str());
            // Has to come before the writes: an ofstream creates no folders, and nothing here
            // would report the failed write.
            std::filesystem::create_directories(m_Folder / "bundle/DataAssets/Levels");
            Write("bundle/DataAssets/intro", "0123456789");
            Write("bundle/DataAssets/Levels/one", "level");
            Write("bundle/DataAssets/empty", "");
            // A real file one level above DataAssets. A handler that followed ".." would find it,
            // so the "res:/../secret" case cannot pass merely because the file is absent.
            Write("bundle/secret", "outside");
        }
        void TearDown() override { SetBundlePath(m_Bundle.c_str()); }

        // The temporary stream is flushed and closed at the end of the statement, so the text is
        // on disk when Write returns.
        void Write(const std::string& name, const std::string& text) { std::ofstream(m_Folder / name) << text; }

        TestTempFolder m_Folder;
        std::string m_Bundle;
        AssetCatalogFileSystemHandler m_Handler{"res:"};
    };
}

TEST_F(AssetCatalogFileSystemTest, NamesOwnershipAndExistence)
{
    // The prefix is dropped together with the slashes right after it, be it three, none or one,
    // while slashes inside the name stay.
    EXPECT_EQ("intro", m_Handler.AssetName("res:///intro"));
    EXPECT_EQ("intro", m_Handler.AssetName("res:intro"));
    EXPECT_EQ("Levels/one", m_Handler.AssetName("res:/Levels/one"));
    EXPECT_TRUE(m_Handler.IsPathOwned("res:/x"));
    // The prefix has to match in full and at the very start: "re:" is too short, and "/data/res:x"
    // has it in the middle.
    EXPECT_FALSE(m_Handler.IsPathOwned("re:/x"));
    EXPECT_FALSE(m_Handler.IsPathOwned("/data/res:x"));
    EXPECT_EQ("res:/intro", std::string(m_Handler.ToAbsolutePath("intro").c_str()));
    EXPECT_STREQ("AssetCatalog", m_Handler.Name());

    struct Case
    {
        const char* path;
        bool exists;
        uint64_t size;
    };
    // Some refused names would resolve on disk: "Levels/../intro" leads to intro and "Levels//one"
    // to Levels/one. They are missing because of how they are written, not because the file is.
    const Case cases[] = {
        {"res:///intro", true, 10},
        {"res:/Levels/one", true, 5},
        {"res:/empty", false, 0},  // a data asset without data is missing
        {"res:/none", false, 0},
        {"res:/Levels", false, 0},  // a folder is no data asset
        // Nothing outside the data-asset folder is reachable.
        {"res:/../secret", false, 0},
        {"res:/Levels/../intro", false, 0},
        {"res:/./intro", false, 0},
        {"res:/Levels//one", false, 0},
        {"res:", false, 0},
    };
    for (const Case& c : cases)
    {
        FileSystemEntry entry;
        std::strcpy(entry.path, c.path);
        EXPECT_EQ(c.exists, m_Handler.Exists(entry)) << c.path;
        EXPECT_EQ(c.size, m_Handler.Size(entry)) << c.path;
        EXPECT_EQ(c.exists, m_Handler.Open(entry, kReadPermission, 0)) << c.path;
        // Close succeeds only for an entry that Open accepted, so the same flag answers for both.
        EXPECT_EQ(c.exists, m_Handler.Close(entry)) << c.path;
    }
}

namespace
{
    // Appends standard output to the string behind the opaque pointer, with no separator between
    // messages.
    bool CaptureOutput(plat::OutputStream stream, const char* text, void* output)
    {
        if (stream == plat::kStandardOutput)
            *static_cast<std::string*>(output) += text;
        return true;
    }
}

TEST_F(AssetCatalogFileSystemTest, WithoutTheDataAssetClassEveryAssetIsMissingAndSaysWhy)
{
    std::string output;
    plat::SetOutputHook(&CaptureOutput, &output);
    // The class is switched off just for the two calls. Their results are kept in locals and
    // checked after the class and the hook are put back, since the hook holds the address of a
    // local string.
    plat::Bundle::SetDataAssetClassPresent(false);
    FileSystemEntry entry;
    std::strcpy(entry.path, "res://intro");
    const bool exists = m_Handler.Exists(entry);
    const bool opened = m_Handler.Open(entry, kReadPermission, 0);
    plat::Bundle::SetDataAssetClassPresent(true);
    plat::SetOutputHook(nullptr, nullptr);

    EXPECT_FALSE(exists);
    EXPECT_FALSE(opened);
    // The two literals join into one text: the message comes once from Exists and once from Open,
    // and names the asset without its prefix and slashes.
    EXPECT_EQ("Asset catalog file system is available since iOS9 (path: \"intro\")"
              "Asset catalog file system is available since iOS9 (path: \"intro\")",
        output);
    // The same entry works once the class is back, so the earlier failure is not remembered.
    EXPECT_TRUE(m_Handler.Exists(entry));
}

TEST_F(AssetCatalogFileSystemTest, ReadsAndSeeksStopAtTheEnd)
{
    FileSystemEntry entry;
    std::strcpy(entry.path, "res://intro");
    EXPECT_FALSE(m_Handler.Open(entry, kWritePermission, 0));
    EXPECT_FALSE(m_Handler.Open(entry, kReadWritePermission, 0));
    char buffer[16] = {};
    uint64_t read = 99;
    EXPECT_FALSE(m_Handler.Read(entry, 4, buffer, &read));  // not open
    EXPECT_FALSE(m_Handler.Seek(entry, 0, kFileSeekBegin));
    EXPECT_EQ(0u, m_Handler.Position(entry));

    ASSERT_TRUE(m_Handler.Open(entry, kReadPermission, 0));
    EXPECT_EQ(10u, m_Handler.Size(entry));
    ASSERT_TRUE(m_Handler.Read(entry, 4, buffer, &read));
    EXPECT_EQ(4u, read);
    EXPECT_EQ("0123", std::string(buffer, 4));
    // Asks for 16 bytes at offset 8 of a 10-byte asset and gets the 2 that are left.
    ASSERT_TRUE(m_Handler.ReadAt(entry, 8, 16, buffer, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ("89", std::string(buffer, 2));
    // ReadAt moves the shared position too: 8 plus the 2 bytes read gives 10.
    EXPECT_EQ(10u, m_Handler.Position(entry));
    // Past the end: nothing read, success.
    ASSERT_TRUE(m_Handler.ReadAt(entry, 50, 4, buffer, &read));
    EXPECT_EQ(0u, read);

    struct SeekCase
    {
        int64_t offset;
        int32_t origin;
        bool succeeds;
        uint64_t position;  // after the seek
    };
    // The rows share one position, so their order matters: 3, then 3 + 4 = 7, then 10 - 4 = 6,
    // then 10. From there -1 from the end would be 11 and -11 from the current place would be -1,
    // both outside 0 to 10, so the position stays at 10.
    const SeekCase seeks[] = {
        {3, kFileSeekBegin, true, 3}, {4, kFileSeekCurrent, true, 7},
        {4, kFileSeekEnd, true, 6},                                    // counts back from the end
        {0, kFileSeekEnd, true, 10}, {11, kFileSeekBegin, false, 10},  // past the end: fails, position kept
        {-1, kFileSeekEnd, false, 10}, {-11, kFileSeekCurrent, false, 10},
        {5, 7, true, 0},  // any other origin goes to the start
    };
    for (const SeekCase& s : seeks)
    {
        EXPECT_EQ(s.succeeds, m_Handler.Seek(entry, s.offset, s.origin)) << s.offset << " " << s.origin;
        EXPECT_EQ(s.position, m_Handler.Position(entry)) << s.offset << " " << s.origin;
    }
    EXPECT_FALSE(m_Handler.Write(entry, 1, "x", &read));
    EXPECT_FALSE(m_Handler.SetLength(entry, 1));
    EXPECT_TRUE(m_Handler.Lock(entry, kFileLockExclusive));
    core::string file;
    uint64_t offset = 0, size = 0;
    // An asset has no plain file to hand out; the reason is left in the entry's error, which the
    // Close below resets along with the file handle.
    EXPECT_FALSE(m_Handler.GetFilePathAndOffset(entry, file, offset, size));
    EXPECT_EQ(kFileSystemErrorNotSupported, entry.error);
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(nullptr, entry.file);
    EXPECT_EQ(kFileSystemErrorNone, entry.error);
    EXPECT_FALSE(m_Handler.Close(entry));
}

TEST_F(AssetCatalogFileSystemTest, MountedHandlerServesFileAccessors)
{
    // The virtual file system is shared by the whole process, so the test destroys it only if it
    // also created it.
    const bool created = GetVirtualFileSystem() == nullptr;
    if (created)
        CreateVirtualFileSystem();
    VirtualFileSystem& files = *GetVirtualFileSystem();
    ASSERT_TRUE(files.Mount(&m_Handler));
    {
        // The inner scope ends both accessors before the handler they read through is unmounted.
        FileAccessor reader;
        ASSERT_TRUE(reader.OpenPath("res:///Levels/one", kReadPermission));
        char buffer[8] = {};
        uint64_t read = 0;
        // Asking for 8 bytes of a 5-byte asset succeeds; the count, not the return value, tells
        // how much arrived.
        ASSERT_TRUE(reader.Read(sizeof(buffer), buffer, &read));
        EXPECT_EQ("level", std::string(buffer, size_t(read)));
        reader.Close();
        FileAccessor writer;
        EXPECT_FALSE(writer.OpenPath("res:/intro", kWritePermission));
        writer.Close();
    }
    // The mount was given the address of a fixture member, so it has to end before the fixture is
    // destroyed.
    EXPECT_TRUE(files.Unmount(&m_Handler));
    if (created)
        DestroyVirtualFileSystem();
}
