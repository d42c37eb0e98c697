/*
 * Builds the data paths from the application folder and the user folders; the two writable ones
 * pass through PrepareDataFolder, which makes sure they exist.
 */
#include "Runtime/File/DataPaths.h"

#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Utilities/PathNameUtility.h"

core::string GetDataFolder()
{
    return AppendPathName(GetApplicationFolder().view(), "Data");
}

core::string GetStreamingAssetsPath()
{
    return AppendPathName(GetDataFolder().view(), "Raw");
}

core::string PrepareDataFolder(const core::string& folder)
{
    if (folder.empty())
        return core::string();
    // Existence is asked up to four times, without a pause, before creation is tried.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (IsDirectoryCreated(folder.c_str()))
            return folder;
    return CreateDirectoryRecursive(folder.c_str(), true) ? folder : core::string();
}

core::string GetPersistentDataPath()
{
    return PrepareDataFolder(GetUserDocumentsFolder());
}

core::string GetTemporaryCachePath()
{
    return PrepareDataFolder(GetUserCachesFolder());
}
