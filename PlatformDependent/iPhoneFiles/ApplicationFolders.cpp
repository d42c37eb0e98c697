/*
 * Hands out folder paths from fixed buffers and marks files for backup exclusion with an extended
 * attribute. The bundle path is set by the caller or worked out once from the running executable,
 * while the two user folders are looked up again on each call. One mutex guards the buffers and
 * the flag; the attribute functions share no state.
 */
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>

#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Linux keeps unprivileged extended attributes in the "user." namespace.
    const char* const kStoredBackupAttribute = "user.com.apple.MobileBackup";

    // The returned texts live in fixed buffers, so a pointer stays valid for the process.
    Mutex s_Mutex;
    bool s_BundleKnown = false;
    char s_Bundle[PATH_MAX];
    char s_Caches[PATH_MAX];
    char s_Library[PATH_MAX];

    void Store(char* buffer, const core::string& value)
    {
        CopyStringTruncated(buffer, value.c_str(), PATH_MAX, value.size());
    }
}

const char* GetBundlePath()
{
    Mutex::AutoLock lock(s_Mutex);
    if (!s_BundleKnown)
    {
        char executable[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
        // readlink adds no terminator, hence the byte kept free above. A failure returns -1, which
        // ends the text at index 0 and leaves an empty path.
        executable[length > 0 ? length : 0] = 0;
        Store(s_Bundle, RemoveLastPathComponent(executable));
        s_BundleKnown = true;
    }
    return s_Bundle;
}

void SetBundlePath(const char* path)
{
    Mutex::AutoLock lock(s_Mutex);
    // Null only clears the flag; the next GetBundlePath then works out the executable's folder
    // again.
    s_BundleKnown = path != nullptr;
    if (path)
        Store(s_Bundle, core::string(path));
}

const char* GetCachesDirectoryPath()
{
    Mutex::AutoLock lock(s_Mutex);
    Store(s_Caches, GetUserCachesFolder());
    return s_Caches;
}

const char* GetLibraryDirectoryPath()
{
    Mutex::AutoLock lock(s_Mutex);
    Store(s_Library, GetUserLibraryFolder());
    return s_Library;
}

bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (!path)
        return false;
    if (exclude)
    {
        const char one = 1;
        return setxattr(path, kStoredBackupAttribute, &one, 1, 0) == 0;
    }
    return removexattr(path, kStoredBackupAttribute) == 0;
}

bool ApplyBackupAttributes(const char* path, int32_t mask, int32_t values)
{
    const int32_t backupBits = 1 | 8;
    // Mask 1 with values 0 touches nothing, mask 8 with values 0 removes the attribute, and mask 8
    // with values 1 sets it.
    if ((mask & backupBits) && ((values & backupBits) || (mask & 8)))
        return SetExcludedFromBackup(path, (values & backupBits) != 0);
    return true;
}
