/*
 * Serves the nodes of mounted archives as read-only files. Mounting puts an archive's nodes into
 * one sorted table keyed by prefix and node path; a lookup strips the mount point or an archive's
 * folder from the path and searches that table. An opened file then reads through the archive's
 * reader, which reference counts keep alive. Mounts and table lookups share one mutex, which must
 * be free whenever a reader opens its archive file. Hooks installed during static initialization
 * let the player data archive be created and mounted.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

// ---------------------------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    // Only the reference is taken here. The matching acquisition of the archive file is made by
    // ArchiveFileSystem::Open after construction.
    m_Reader->AddRef();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Close()
{
    // A null reader marks the file as closed, so the destructor can follow an explicit Close
    // without releasing twice.
    if (m_Reader)
    {
        // The archive file is given up first, because dropping the last reference ends the reader.
        m_Reader->ReleaseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    uint64_t got = 0;
    if (read)
        *read = 0;
    // A position equal to the size is accepted and reads zero bytes; a larger one fails, which
    // also keeps the subtraction below from wrapping.
    if (!m_Reader || position > m_Node->size)
        return false;
    // In a 100-byte node, a read of 50 bytes at position 80 is cut to 20.
    size = std::min(size, m_Node->size - position);
    const bool ok = m_Reader->Read(m_Node->offset + position, size, buffer, &got);
    // Positioned reads move the file position too: after those 20 bytes, Read goes on at 100. A
    // failed read leaves it at the requested position.
    m_Position = ok ? position + got : position;
    if (read)
        *read = ok ? got : 0;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, size, buffer, read);
}

bool ArchiveReadFile::Seek(int64_t offset, int32_t origin)
{
    // Negative offsets work through unsigned wrap-around: from position 20, -5 gives 15, while -30
    // wraps to a huge value that the range check refuses.
    uint64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = uint64_t(offset); break;
        case kFileSeekCurrent: target = m_Position + uint64_t(offset); break;
        // Offsets from the end count backwards, so 10 in a 100-byte node lands on 90.
        case kFileSeekEnd: target = m_Node->size - uint64_t(offset); break;
        default: return false;
    }
    if (target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}

// ---------------------------------------------------------------------------------------------
// ArchiveFileSystem

namespace
{
    bool StartsWith(const char* path, const core::string& prefix)
    {
        // An empty prefix matches nothing. Otherwise an empty mount point would claim every path.
        return !prefix.empty() && std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
    }
}

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* mountPoint)
    : m_Label(label), m_MountPoint(mountPoint ? mountPoint : "", label), m_Archives(label)
{
    // ToAbsolutePath adds its own slash and StripPath removes the one after the mount point, so
    // the stored text must not end with it.
    if (!m_MountPoint.empty() && m_MountPoint.c_str()[m_MountPoint.size() - 1] == '/')
        m_MountPoint.resize(m_MountPoint.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // The tables go first because they point at readers and nodes that the releases below can
    // destroy.
    m_Files.clear();
    m_ArchivesByPath.clear();
    for (ArchiveStorageReader* reader : m_Archives)
        reader->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* prefix)
{
    // The reader's first reference passes to m_Archives when the mount succeeds and is released on
    // each failing path.
    ArchiveStorageReader* reader = LUDEX_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    FileSystemEntry entry(archivePath);
    if (reader->Initialize(entry, 0, true, true) != 0)
    {
        reader->Release();
        return false;
    }
    reader->SetPrefix(core::string(prefix ? prefix : ""));

    bool mounted = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        const core::string path(archivePath);
        // The archive is read before the lock is taken, so a repeated path is noticed only here;
        // the new reader is then dropped and the table stays as it was.
        if (m_ArchivesByPath.find(path) == m_ArchivesByPath.end())
        {
            m_ArchivesByPath.insert(path, reader);
            reader->SetArchiveDirectory(RemoveLastPathComponent(path.view()));
            m_Archives.push_back(reader);
            for (const ArchiveNode& node : reader->GetNodes())
            {
                // The prefix is joined as it stands: "level/" and "a.txt" give "level/a.txt", with
                // no slash added.
                core::string key = reader->GetPrefix() + node.path;
                // The table keeps the node's address, so the reader's node list must not be
                // rebuilt while the archive is mounted.
                m_Files[key] = FileRef{reader, &node};
            }
            mounted = true;
        }
    }
    // Outside the file system's lock: a reader opening its archive file takes its own lock first
    // and then, through the handler chain, the file system's.
    reader->ReleaseFile();
    if (!mounted)
        reader->Release();
    return mounted;
}

bool ArchiveFileSystem::OwnsPath(const char* path)
{
    if (!path)
        return false;
    // The mount point does not change after construction and needs no lock, but the archive list
    // can grow in another thread.
    if (StartsWith(path, m_MountPoint))
        return true;
    Mutex::AutoLock lock(m_Mutex);
    for (ArchiveStorageReader* reader : m_Archives)
        if (StartsWith(path, reader->GetArchiveDirectory()))
            return true;
    return false;
}

std::string_view ArchiveFileSystem::StripPath(const char* path)
{
    // With the mount point "data", "data/level/a" becomes "level/a". Failing that, the first
    // mounted archive whose folder matches is used, and a path that matches neither is taken as a
    // key already.
    std::string_view rest(path);
    if (StartsWith(path, m_MountPoint))
        rest.remove_prefix(m_MountPoint.size());
    else
    {
        for (ArchiveStorageReader* reader : m_Archives)
            if (StartsWith(path, reader->GetArchiveDirectory()))
            {
                rest.remove_prefix(reader->GetArchiveDirectory().size());
                break;
            }
    }
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    return rest;
}

const ArchiveFileSystem::FileRef* ArchiveFileSystem::Find(const char* path)
{
    FileTable::const_iterator it = m_Files.find(core::string(StripPath(path)));
    return it == m_Files.end() ? nullptr : &it->second;
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    std::string_view rest(path ? path : "");
    // All leading slashes go, so "//a/b" under "data" gives "data/a/b".
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    core::string result(m_MountPoint);
    result += "/";
    result.append(rest.data(), rest.size());
    return result;
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, int32_t mode, int32_t)
{
    if (mode != kReadPermission)
        return false;
    ArchiveReadFile* file = nullptr;
    ArchiveStorageReader* reader = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        const FileRef* ref = Find(entry.path);
        if (!ref)
            return false;
        reader = ref->reader;
        // Building the file under the lock copies the reader and node out of the entry before
        // another mount can replace it.
        file = LUDEX_NEW(ArchiveReadFile, kMemFile)(reader, ref->node);
    }
    // The file holds a reference to the reader. Its archive file is opened outside the file
    // system's lock: that open goes through the handler chain, which asks this file system again.
    if (!reader->AcquireFile(true))
    {
        LUDEX_DELETE(file, kMemFile);
        entry.error = kFileSystemErrorFailed;
        return false;
    }
    entry.owner = this;
    entry.accessor = this;
    entry.file = file;
    return true;
}

bool ArchiveFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->ReadAt(position, size, buffer, read);
}

bool ArchiveFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->Read(size, buffer, read);
}

bool ArchiveFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
    uint64_t* written)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->WriteAt(position, size, data, written);
}

bool ArchiveFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->Write(size, data, written);
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    ArchiveReadFile* file = OpenFile(entry);
    if (!file)
        return false;
    // The destructor closes the file, which gives back the archive file and the reader reference.
    LUDEX_DELETE(file, kMemFile);
    entry.file = nullptr;
    entry.error = kFileSystemErrorNone;
    return true;
}

bool ArchiveFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int32_t origin)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::Position(FileSystemEntry& entry)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file ? file->Position() : 0;
}

uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    // An open file answers from its own node without the lock. Otherwise the path is looked up,
    // and an unknown one has size 0.
    if (ArchiveReadFile* file = OpenFile(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    const FileRef* ref = Find(entry.path);
    return ref ? ref->node->size : 0;
}

bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    // The parent is written even when the result is false. The result tells whether the table has
    // a node for that folder; folders are not inferred from file paths.
    parent = RemoveLastPathComponent(path ? path : "");
    Mutex::AutoLock lock(m_Mutex);
    return Find(parent.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const FileRef* ref = Find(entry.path);
    return ref && (ref->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return Find(entry.path) != nullptr;
}

bool ArchiveFileSystem::GetFilePathAndOffset(FileSystemEntry& entry, core::string& path, uint64_t& offset,
    uint64_t& size)
{
    // The entry is copied so that the reader's own lookup runs after the mutex is released.
    FileRef ref;
    {
        Mutex::AutoLock lock(m_Mutex);
        const FileRef* found = Find(entry.path);
        if (!found)
            return false;
        ref = *found;
    }
    return ref.reader->GetNodeFileLocation(*ref.node, path, offset, size);
}

bool ArchiveFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t*,
    int32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    // When the caller's path lies under the mount point or an archive's folder, the listed names
    // start with the folder of each node's archive; otherwise they are bare keys.
    const bool owned = StartsWith(entry.path, m_MountPoint) ||
        std::any_of(m_Archives.begin(), m_Archives.end(), [&](ArchiveStorageReader* reader) {
            return StartsWith(entry.path, reader->GetArchiveDirectory());
        });
    std::string_view directory = StripPath(entry.path);
    if (!directory.empty() && directory.back() == '/')
        directory.remove_suffix(1);

    // Keys are sorted, so those that begin with the directory's text form one run and the loop can
    // stop at the first that does not.
    FileTable::const_iterator it = m_Files.begin();
    size_t childStart = 0;
    if (!directory.empty())
    {
        // The directory needs a node of its own, and the listing starts after it.
        it = m_Files.find(core::string(directory));
        if (it == m_Files.end())
            return false;
        ++it;
        // Skips the directory's name and its slash: below "a/b", child names start at index 4.
        childStart = directory.size() + 1;
    }
    else if (m_Files.empty())
        return false;

    for (; it != m_Files.end(); ++it)
    {
        const std::string_view key = it->first.view();
        if (!directory.empty() && key.substr(0, directory.size()) != directory)
            break;
        // Another slash means a deeper level: listing "a" keeps "a/b.txt" and skips "a/c/d.txt".
        if (!recursive && key.find('/', childStart) != std::string_view::npos)
            continue;
        const ArchiveNode& node = *it->second.node;
        const bool isDirectory = (node.flags & kArchiveNodeDirectory) != 0;
        core::string name(kMemTempAlloc);
        if (owned)
        {
            name = it->second.reader->GetArchiveDirectory();
            name += "/";
        }
        name.append(key.data(), key.size());
        const char* shortName = FileNameOfPath(name.c_str());
        if (flags != 0)
        {
            if ((flags & kEnumerateSkipDirectories) && isDirectory)
                continue;
            if ((flags & kEnumerateSkipFiles) && !isDirectory)
                continue;
            const size_t shortLength = std::strlen(shortName);
            // This drops names that start with a dot, "cvs" in either case and names that end in
            // "~", for files and directories alike.
            if ((flags & kEnumerateSkipHiddenAndVersionControl) &&
                (shortName[0] == '.' || strcasecmp(shortName, "cvs") == 0 ||
                    (shortLength && shortName[shortLength - 1] == '~')))
                continue;
            if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && shortLength >= 4 &&
                strcasecmp(shortName + shortLength - 4, ".tmp") == 0)
                continue;
        }
        FileEntryInfo info{};
        // One byte is kept for the terminator. A longer name is cut and isPathCut tells the caller
        // so.
        const size_t length = std::min(name.size(), kMaxFileSystemPath - 1);
        std::memcpy(info.path, name.c_str(), length);
        info.path[length] = 0;
        info.isPathCut = length < name.size();
        info.modificationDate = DateTime();
        info.isDirectory = isDirectory;
        listing.push_back(info);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Player data

FileSystemHandler* CreatePlayerDataArchiveFileSystem(const core::string& dataFolder)
{
    return LUDEX_NEW(ArchiveFileSystem, kMemFile)(kMemFile, dataFolder.c_str());
}

bool MountPlayerDataArchive(FileSystemHandler* handler, const core::string& archivePath)
{
    // The cast is unchecked, so the handler must be one made by CreatePlayerDataArchiveFileSystem.
    return static_cast<ArchiveFileSystem*>(handler)->MountArchive(archivePath.c_str());
}

namespace
{
    // The hooks are passed on by address, so they live in static storage. They hold constant
    // function addresses and are ready before the constructor below runs.
    const PlayerDataArchiveHooks kPlayerDataArchiveHooks = {&CreatePlayerDataArchiveFileSystem,
        &MountPlayerDataArchive};

    struct RegisterPlayerDataArchive
    {
        RegisterPlayerDataArchive() { SetPlayerDataArchiveHooks(&kPlayerDataArchiveHooks); }
    } s_RegisterPlayerDataArchive;
}
