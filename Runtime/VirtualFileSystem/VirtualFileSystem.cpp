/*
 * Routes file paths to the handler that owns them: handlers mounted later are asked first, and a
 * path none of them claims goes to the root handler. The root starts as the local file system and
 * becomes a chain of the local handler and the player data handler once the latter has been made.
 * After construction the mounted list and the root are used under one read-write lock, while the
 * local handler never changes and is read without it. The process-wide current directory is kept
 * separately in a fixed buffer that has no lock.
 */
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

namespace
{
    VirtualFileSystem* s_VirtualFileSystem = nullptr;
    char s_CurrentDirectory[kMaxFileSystemPath];
    bool s_CurrentDirectoryCut = false;
    const PlayerDataArchiveHooks* s_ArchiveHooks = nullptr;
}

void SetPlayerDataArchiveHooks(const PlayerDataArchiveHooks* hooks)
{
    // Only the pointer is kept, so the table must stay alive for as long as InstallPlayerData may
    // be called.
    s_ArchiveHooks = hooks;
}

VirtualFileSystem::VirtualFileSystem()
    : m_Root(nullptr)
    , m_Local(nullptr)
    , m_PlayerData(nullptr)
    , m_Chain(nullptr)
    , m_MemoryFileSystem(nullptr)
    , m_Mounted(kMemFile)
{
    m_Local = LUDEX_NEW(LocalFileSystemiPhone, kMemFile)();
    m_Root = m_Local;
    m_MemoryFileSystem = LUDEX_NEW(MemoryFileSystem, kMemFile)("mem:/");
}

VirtualFileSystem::~VirtualFileSystem()
{
    LUDEX_DELETE(m_MemoryFileSystem, kMemFile);
    LUDEX_DELETE(m_PlayerData, kMemFile);
    LUDEX_DELETE(m_Local, kMemFile);
    LUDEX_DELETE(m_Chain, kMemFile);
}

FileSystemHandler* VirtualFileSystem::GetRootHandler()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Root;
}

bool VirtualFileSystem::InstallPlayerData(const core::string& dataFolder, const core::string& archivePath)
{
    {
        FileSystemEntry archive(archivePath.c_str());
        if (!archive.owner || !archive.owner->Exists(archive))
            return false;
    }
    ConsolePrintf("Loading player data from %s\n", archivePath.c_str());
    // Read once, so the checks, the create call and the mount call use the same table even if
    // other hooks are registered meanwhile.
    const PlayerDataArchiveHooks* hooks = s_ArchiveHooks;
    FileSystemHandler* playerData = nullptr;
    if (hooks && hooks->create && hooks->mount)
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        // A later install reuses the first handler: its archive is mounted into that one and its
        // dataFolder goes unused.
        if (!m_PlayerData)
        {
            m_PlayerData = hooks->create(dataFolder);
            if (m_PlayerData)
            {
                m_Chain = LUDEX_NEW(HandlerChain, kMemFile)();
                m_Chain->AddHandler(m_Local);
                m_Chain->AddHandler(m_PlayerData);
                m_Root = m_Chain;
            }
        }
        playerData = m_PlayerData;
    }
    // A non-null playerData comes only from the branch above, so hooks is non-null here. The mount
    // hook runs after the write lock is released and can look up paths without waiting on this
    // call. A failed mount leaves the handler and the chain in place for the next attempt.
    if (!playerData || !hooks->mount(playerData, archivePath))
    {
        ConsolePrintf("Failed to install Player data archive: %s!\n", archivePath.c_str());
        return false;
    }
    return true;
}

FileSystemHandler* VirtualFileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // The test comes before the decrement, so the unsigned index cannot wrap: two handlers are
    // visited as 1, then 0, and an empty list not at all.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->IsPathOwned(path))
            return m_Mounted[i];
    return m_Root;
}

bool VirtualFileSystem::Mount(FileSystemHandler* handler)
{
    if (!handler)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Refusing duplicates keeps a handler in the list at most once, which lets Unmount stop at its
    // first match.
    for (FileSystemHandler* h : m_Mounted)
        if (h == handler)
            return false;
    m_Mounted.push_back(handler);
    return true;
}

bool VirtualFileSystem::Unmount(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
        if (m_Mounted[i] == handler)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    return false;
}

bool VirtualFileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
    }
    return m_Local->IsAbsolutePath(path);
}

core::string VirtualFileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return core::string(path ? path : "");
            if (m_Mounted[i]->IsLocalFileSystem(path))
                return m_Mounted[i]->ToAbsolutePath(path);
        }
    }
    return m_Local->ToAbsolutePath(path);
}

// Takes the same decisions as ToAbsolutePath, and the two must stay in step. The temporary string
// behind view() lives until WritePathText has returned.
size_t VirtualFileSystem::WriteAbsolutePath(const char* path, char* buffer, size_t capacity)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return WritePathText(path ? path : "", buffer, capacity);
            if (m_Mounted[i]->IsLocalFileSystem(path))
                return WritePathText(m_Mounted[i]->ToAbsolutePath(path).view(), buffer, capacity);
        }
    }
    // The constructor makes the local handler, always a POSIX one.
    return static_cast<LocalFileSystemPosix*>(m_Local)->WriteAbsolutePath(path, buffer, capacity);
}

bool VirtualFileSystem::Enumerate(const char* path, FileEntryInfoList& listing, bool recursive, int32_t flags)
{
    FileSystemHandler* handler = FindHandler(path);
    FileSystemEntry entry;
    size_t length = path ? std::strlen(path) : 0;
    if (length >= kMaxFileSystemPath)
        return false;
    std::memcpy(entry.path, path, length);
    entry.path[length] = 0;
    // The listing goes through the owner that InitEntry leaves in the entry, which need not be the
    // handler found above.
    handler->InitEntry(entry);
    uint64_t total = 0;
    return entry.owner && entry.owner->Enumerate(entry, listing, recursive, &total, flags);
}

core::string VirtualFileSystem::GetApplicationPath()
{
    return m_Local->GetApplicationPath();
}
core::string VirtualFileSystem::GetApplicationFolder()
{
    return m_Local->GetApplicationFolder();
}
core::string VirtualFileSystem::GetLastErrorDescription()
{
    return m_Local->GetLastErrorDescription();
}

void CreateVirtualFileSystem()
{
    if (!s_VirtualFileSystem)
        s_VirtualFileSystem = LUDEX_NEW(VirtualFileSystem, kMemFile)();
}

void DestroyVirtualFileSystem()
{
    LUDEX_DELETE(s_VirtualFileSystem, kMemFile);
    s_VirtualFileSystem = nullptr;
}

VirtualFileSystem* GetVirtualFileSystem()
{
    return s_VirtualFileSystem;
}

core::string GetCurrentDirectory()
{
    return core::string(s_CurrentDirectory);
}

const char* GetCurrentDirectoryText()
{
    return s_CurrentDirectory;
}

core::string SetCurrentDirectory(const char* path)
{
    core::string previous(s_CurrentDirectory, kMemTempAlloc);
    size_t length = path ? std::strlen(path) : 0;
    CopyStringTruncated(s_CurrentDirectory, path ? path : "", sizeof(s_CurrentDirectory), length);
    // The terminator needs one byte of the 1040: a path of 1039 bytes fits, one of 1040 loses its
    // last byte and sets the flag. Null empties the directory and clears the flag.
    s_CurrentDirectoryCut = length >= sizeof(s_CurrentDirectory);
    return previous;
}

bool IsCurrentDirectoryCut()
{
    return s_CurrentDirectoryCut;
}
