/*
 * Works out the user's documents, caches and library folders from the environment on first use and
 * keeps them for the process. Getters and SetUserFolders take the same mutex, resolve what is
 * missing, then copy or replace the strings. SetUserDataFolder only builds paths and leaves the
 * locking to SetUserFolders.
 */
#include "PlatformDependent/iPhonePlayer/UserFolders.h"

#include <cstdlib>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    Mutex s_Mutex;
    // Null means not resolved yet. The strings are never deleted, so they stay usable while static
    // objects are destroyed at exit.
    core::string* s_Documents = nullptr;
    core::string* s_Caches = nullptr;
    core::string* s_Library = nullptr;

    core::string XdgFolder(const char* variable, const char* homeRelative)
    {
        const char* base = getenv(variable);
        // A relative value is ignored: with XDG_CACHE_HOME=tmp and HOME=/home/u the result is
        // /home/u/.cache/ludex3d.
        if (base && base[0] == '/')
            return AppendPathName(base, "ludex3d");
        const char* home = getenv("HOME");
        if (!home || !*home)
            return core::string();
        return AppendPathName(AppendPathName(home, homeRelative).view(), "ludex3d");
    }

    // Call with s_Mutex held. An empty result is kept as well, so later changes to the environment
    // have no effect.
    void Resolve()
    {
        if (!s_Documents)
            s_Documents = new core::string(XdgFolder("XDG_DATA_HOME", ".local/share"));
        if (!s_Caches)
            s_Caches = new core::string(XdgFolder("XDG_CACHE_HOME", ".cache"));
        if (!s_Library)
            s_Library = new core::string(XdgFolder("XDG_CONFIG_HOME", ".config"));
    }
}

core::string GetUserDocumentsFolder()
{
    Mutex::AutoLock lock(s_Mutex);
    Resolve();
    return *s_Documents;
}

core::string GetUserCachesFolder()
{
    Mutex::AutoLock lock(s_Mutex);
    Resolve();
    return *s_Caches;
}

core::string GetUserLibraryFolder()
{
    Mutex::AutoLock lock(s_Mutex);
    Resolve();
    return *s_Library;
}

void SetUserFolders(const char* documents, const char* caches, const char* library)
{
    Mutex::AutoLock lock(s_Mutex);
    // Makes the pointers non-null before they are written through, and gives the library its
    // default when null is passed for it.
    Resolve();
    *s_Documents = documents ? documents : "";
    *s_Caches = caches ? caches : "";
    if (library)
        *s_Library = library;
}

void SetUserDataFolder(const char* folder)
{
    core::string root(folder ? folder : "");
    if (root.empty())
    {
        // Without a root all three become empty; joining would give relative paths instead.
        SetUserFolders("", "", "");
        return;
    }
    // Caches sit inside the library: "/data" gives /data/Documents, /data/Library/Caches and
    // /data/Library.
    core::string library = AppendPathName(root.view(), "Library");
    SetUserFolders(AppendPathName(root.view(), "Documents").c_str(), AppendPathName(library.view(), "Caches").c_str(), library.c_str());
}
