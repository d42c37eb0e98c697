/*
 * Keeps the documents, caches and library folders as process-wide strings. They are worked out
 * from the environment on first use, or replaced by the setters. The getters and SetUserFolders
 * take one mutex, call Resolve and then touch the strings; SetUserDataFolder derives all three
 * from one root and passes them on.
 */
#include "PlatformDependent/iPhoneFiles/UserFolders.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // Guards the three pointers and their strings. The getters return copies made under the lock,
    // so no caller keeps a reference into them.
    Mutex s_UserFoldersMutex;
    core::string* s_Documents = nullptr;
    core::string* s_UserCaches = nullptr;
    core::string* s_UserLibrary = nullptr;

    core::string XdgFolder(const char* variable, const char* homeRelative)
    {
        const char* base = getenv(variable);
        // Only an absolute path counts; otherwise HOME is used. With XDG_CACHE_HOME unset and HOME
        // at /home/u, the result is /home/u/.cache/ludex3d.
        if (base && base[0] == '/')
            return AppendPathName(base, "ludex3d");
        const char* home = getenv("HOME");
        if (!home || !*home)
            return core::string();
        return AppendPathName(AppendPathName(home, homeRelative).view(), "ludex3d");
    }

    // The caller must hold the mutex. A string that exists is kept, so later changes to the
    // environment have no effect.
    void Resolve()
    {
        if (!s_Documents)
            s_Documents = new core::string(XdgFolder("XDG_DATA_HOME", ".local/share"));
        if (!s_UserCaches)
            s_UserCaches = new core::string(XdgFolder("XDG_CACHE_HOME", ".cache"));
        if (!s_UserLibrary)
            s_UserLibrary = new core::string(XdgFolder("XDG_CONFIG_HOME", ".config"));
    }
}

core::string GetUserDocumentsFolder()
{
    Mutex::AutoLock lock(s_UserFoldersMutex);
    Resolve();
    return *s_Documents;
}

core::string GetUserCachesFolder()
{
    Mutex::AutoLock lock(s_UserFoldersMutex);
    Resolve();
    return *s_UserCaches;
}

core::string GetUserLibraryFolder()
{
    Mutex::AutoLock lock(s_UserFoldersMutex);
    Resolve();
    return *s_UserLibrary;
}

void SetUserFolders(const char* documents, const char* caches, const char* library)
{
    Mutex::AutoLock lock(s_UserFoldersMutex);
    // Creates the strings before they are assigned, and gives the library its default when none is
    // passed.
    Resolve();
    *s_Documents = documents ? documents : "";
    *s_UserCaches = caches ? caches : "";
    if (library)
        *s_UserLibrary = library;
}

core::string PathFromWorkingFolder(const char* path)
{
    core::string given(path ? path : "");
    char working[PATH_MAX];
    if (given.empty() || given[0] == '/' || getcwd(working, sizeof(working)) == nullptr)
        return given;
    std::string_view relative = given.view();
    // Repeated prefixes go too: "././run" in /w gives /w/run, while "../run" keeps its dots.
    while (relative.substr(0, 2) == "./")
        relative.remove_prefix(2);
    return AppendPathName(working, relative);
}

void SetUserDataFolder(const char* folder)
{
    const core::string root = PathFromWorkingFolder(folder);
    if (root.empty())
    {
        // The library is passed as "" and not left out, since a null would keep the old one.
        SetUserFolders("", "", "");
        return;
    }
    core::string library = AppendPathName(root.view(), "Library");
    SetUserFolders(AppendPathName(root.view(), "Documents").c_str(), AppendPathName(library.view(), "Caches").c_str(),
        library.c_str());
}
