/*
 * Checks the paths that LocalFileSystemiPhone and the folder functions report for a given bundle
 * path and user data folder, and the extended attribute that SetAttributes leaves on a real file.
 * The bundle path and the user folders are process-wide, so the first test sets them, compares the
 * results and then puts them back. The second test drives one file through a table of attribute
 * changes, each starting from the state the row before it left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

namespace
{
    const char* const kAttribute = "user.com.apple.MobileBackup";

    std::string S(const core::string& s)
    {
        return s.c_str();
    }

    FileSystemEntry Bound(FileSystemHandler& handler, const std::string& path)
    {
        FileSystemEntry entry;
        std::strcpy(entry.path, path.c_str());
        handler.InitEntry(entry);
        return entry;
    }

    // -1 when the attribute is absent, else its first byte.
    int BackupAttribute(const std::string& path)
    {
        // The buffer holds one byte, so a longer value makes getxattr fail with ERANGE and reads
        // as -1, as does an empty value, for which it returns 0.
        char value = 0;
        return getxattr(path.c_str(), kAttribute, &value, 1) == 1 ? value : -1;
    }
}

TEST(ApplicationFolders, BundleAndUserFolders)
{
    TestTempFolder folder;
    LocalFileSystemiPhone local;

    // With no bundle path set, the folder of the running executable is expected: "/a/b/tests"
    // gives "/a/b".
    SetBundlePath(nullptr);
    // readlink writes no terminator; the zeroed buffer and the size less one keep the text
    // terminated.
    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    std::string exe(executable);
    EXPECT_EQ(std::string(GetBundlePath()), exe.substr(0, exe.rfind('/')));

    SetBundlePath((folder / "Game.app").c_str());
    EXPECT_EQ(S(local.GetApplicationPath()), folder / "Game.app");
    EXPECT_EQ(S(local.GetApplicationFolder()), folder / "Game.app");
    EXPECT_EQ(S(local.GetApplicationContentsPath()), folder / "Game.app");
    EXPECT_EQ(S(local.GetDataFolder()), folder / "Game.app/Data");
    EXPECT_EQ(S(local.GetManagedFolder()), folder / "Game.app/Data/Managed");
    SetBundlePath(nullptr);

    // Taken before anything is replaced, as the last line of the test restores from these copies.
    core::string documents = GetUserDocumentsFolder();
    core::string caches = GetUserCachesFolder();
    core::string library = GetUserLibraryFolder();
    SetUserDataFolder((folder / "user").c_str());
    EXPECT_EQ(S(GetUserDocumentsFolder()), folder / "user/Documents");
    EXPECT_EQ(std::string(GetLibraryDirectoryPath()), folder / "user/Library");
    EXPECT_EQ(std::string(GetCachesDirectoryPath()), folder / "user/Library/Caches");
    EXPECT_EQ(S(local.GetLibraryFolder()), folder / "user/Library");
    EXPECT_EQ(S(local.GetCachesFolder()), folder / "user/Library/Caches");
    // A relative data folder is the working folder's, not the bundle's Data folder's.
    char working[4096] = {};
    ASSERT_NE(getcwd(working, sizeof(working)), nullptr);
    // The bundle is set to another place first, so a path resolved against its Data folder would
    // differ from the expected one.
    SetBundlePath((folder / "Game.app").c_str());
    SetUserDataFolder("./run/user");
    EXPECT_EQ(S(GetUserDocumentsFolder()), std::string(working) + "/run/user/Documents");
    EXPECT_EQ(std::string(GetLibraryDirectoryPath()), std::string(working) + "/run/user/Library");
    SetBundlePath(nullptr);
    // An empty folder empties the library path too, instead of leaving the previous one.
    SetUserDataFolder("");
    EXPECT_EQ(std::string(GetLibraryDirectoryPath()), "");
    SetUserFolders(documents.c_str(), caches.c_str(), library.c_str());
}

TEST(ApplicationFolders, BackupAttributeFollowsValuesOneAndEight)
{
    TestTempFolder folder;
    std::string path = folder / "save.dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    LocalFileSystemiPhone local;
    FileSystemEntry entry = Bound(local, path);
    struct Case
    {
        int32_t mask;
        int32_t values;
        bool result;
        int attribute;
    };
    const Case cases[] = {
        {1, 1, true, 1},    // excluded
        {2, 0, true, 1},    // other bits: nothing changes
        {1, 0, true, 1},    // value 1 cleared without mask bit 8: nothing changes
        {8, 0, true, -1},   // mask bit 8 alone: removed
        {8, 0, false, -1},  // removing an absent attribute fails
        {9, 8, true, 1},
        {9, 0, true, -1},
    };
    // The order of the rows matters: the fifth fails only because the fourth has already removed
    // the attribute.
    for (const Case& c : cases)
    {
        EXPECT_EQ(local.SetAttributes(entry, c.mask, c.values), c.result) << c.mask << " " << c.values;
        EXPECT_EQ(BackupAttribute(path), c.attribute) << c.mask << " " << c.values;
    }

    FileSystemEntry missing = Bound(local, folder / "missing");
    EXPECT_FALSE(local.SetAttributes(missing, 1, 1));
    // Mask 2 touches neither bit 1 nor bit 8, so the call succeeds even for a path that does not
    // exist.
    EXPECT_TRUE(ApplyBackupAttributes((folder / "missing").c_str(), 2, 2));

    // The portable handler accepts every attribute and changes nothing.
    LocalFileSystemPosix posix;
    FileSystemEntry plain = Bound(posix, path);
    EXPECT_TRUE(posix.SetAttributes(plain, 1, 1));
    // This relies on the last row of the table having removed the attribute.
    EXPECT_EQ(BackupAttribute(path), -1);
}
