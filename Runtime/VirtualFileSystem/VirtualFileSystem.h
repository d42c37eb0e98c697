// The process-wide virtual file system: finds the handler that owns a path and makes paths
// absolute. The local file system serves every path no mounted handler claims.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler;
class HandlerChain;
class MemoryFileSystem;

// The archive file system that serves the player data archive registers how it is made and how
// it mounts an archive; until then InstallPlayerData cannot mount one. The handler is allocated
// under label File and deleted by the virtual file system.
struct PlayerDataArchiveHooks
{
    FileSystemHandler* (*create)(const core::string& dataFolder);
    bool (*mount)(FileSystemHandler* handler, const core::string& archivePath);
};
void SetPlayerDataArchiveHooks(const PlayerDataArchiveHooks* hooks);

class VirtualFileSystem
{
public:
    VirtualFileSystem();
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

    // The handler that owns the path: the last mounted one that claims it, else the root handler.
    FileSystemHandler* FindHandler(const char* path);
    // Adds or removes a handler; the file system does not own it.
    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);

    bool IsAbsolutePath(const char* path);
    core::string ToAbsolutePath(const char* path);
    // ToAbsolutePath written into buffer (see WritePathText): its length, capacity or more when
    // it did not fit.
    size_t WriteAbsolutePath(const char* path, char* buffer, size_t capacity);
    bool Enumerate(const char* path, FileEntryInfoList& listing, bool recursive, int32_t flags);

    // Mounts the archive at archivePath behind the device's files: silent false when the archive
    // does not exist; logs and answers false when it exists but cannot be mounted.
    bool InstallPlayerData(const core::string& dataFolder, const core::string& archivePath);

    core::string GetApplicationPath();
    core::string GetApplicationFolder();
    core::string GetLastErrorDescription();

    LocalFileSystemHandler* GetLocalFileSystem() { return m_Local; }
    // The "mem:/" file system; not mounted.
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryFileSystem; }
    FileSystemHandler* GetPlayerDataHandler() { return m_PlayerData; }
    FileSystemHandler* GetRootHandler();

private:
    FileSystemHandler* m_Root;
    LocalFileSystemHandler* m_Local;
    FileSystemHandler* m_PlayerData;
    HandlerChain* m_Chain;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
};

// Creates the global file system (label File); called once at start-up before any file is opened.
void CreateVirtualFileSystem();
void DestroyVirtualFileSystem();
// Null before creation and after destruction.
VirtualFileSystem* GetVirtualFileSystem();

// The process-wide current directory (cut to 1039 bytes); empty until set.
core::string GetCurrentDirectory();
// The current directory's own text, valid until the next SetCurrentDirectory.
const char* GetCurrentDirectoryText();
// Returns the previous current directory.
core::string SetCurrentDirectory(const char* path);
// The current directory did not fit and holds a cut form that names another folder.
bool IsCurrentDirectoryCut();
