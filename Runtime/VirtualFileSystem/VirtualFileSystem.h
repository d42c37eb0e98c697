// The process-wide virtual file system: finds the handler that owns a path and makes paths
// absolute. The local file system serves every path no mounted handler claims.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler;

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
    bool Enumerate(const char* path, FileEntryInfoList& listing, bool recursive, int32_t flags);

    core::string GetApplicationPath();
    core::string GetApplicationFolder();
    core::string GetLastErrorDescription();

    LocalFileSystemHandler* GetLocalFileSystem() { return m_Local; }

private:
    FileSystemHandler* m_Root;
    LocalFileSystemHandler* m_Local;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteSpinLock m_Lock;
};

// Creates the global file system (label File); called once at start-up before any file is opened.
void CreateVirtualFileSystem();
void DestroyVirtualFileSystem();
// Null before creation and after destruction.
VirtualFileSystem* GetVirtualFileSystem();

// The process-wide current directory (cut to 1039 bytes); empty until set.
core::string GetCurrentDirectory();
// Returns the previous current directory.
core::string SetCurrentDirectory(const char* path);
