/*
 * Serves a tree of files and directories held in memory under a root path. The nodes live in one
 * ordered map keyed by lower-cased path relative to the root, so whatever is inside a directory
 * sorts after it with its key as prefix; a node without data is a directory. Open hangs a
 * MemoryFile over the node's data on the entry, transfers go through that handle without the map,
 * and Close deletes it and updates the node's state. Copies share one data object until a side is
 * opened for writing. m_Mutex guards the map and its nodes, and the lookup helpers expect it held.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // The cast checks nothing, so an entry passed to this handler must hold either no file or one
    // that Open put there.
    MemoryFile* OpenFile(FileSystemEntry& entry)
    {
        return static_cast<MemoryFile*>(entry.file);
    }

    // Compares whole path components: "data/a.txt" is under "data", while "data2" and "data"
    // itself are not. The size test comes first so that the index of the '/' is in range. Both
    // arguments must already be lower-cased keys.
    bool IsUnder(std::string_view key, std::string_view directory)
    {
        return key.size() > directory.size() && key.substr(0, directory.size()) == directory &&
            key[directory.size()] == '/';
    }

    std::string_view LastComponent(std::string_view path)
    {
        size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }
}

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root ? root : "", kMemFile)
{
    // Dropped because Enumerate and ToAbsolutePath join the root and a relative path themselves; a
    // root given as "mem/" is kept as "mem".
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    FindOrCreate("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Nodes)
    {
        // Gives up the node's reference only; a handle that is still open keeps the data alive
        // through its own.
        if (item.second->data)
            item.second->data->Release();
        LUDEX_DELETE(item.second, kMemFile);
    }
}

// Cuts the root, the slashes after it and one trailing slash off a path: with the root "mem",
// "mem/Data/Sub/" becomes "Data/Sub". The result points into path and is valid only as long as
// that string. A null path gives an empty view.
std::string_view MemoryFileSystem::RelativeView(const char* path) const
{
    if (!path)
        return std::string_view();
    const char* found = m_Root.empty() ? nullptr : std::strstr(path, m_Root.c_str());
    const char* rest = found ? found + m_Root.size() : path;
    while (*rest == '/')
        ++rest;
    std::string_view relative(rest);
    if (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    return relative;
}

core::string MemoryFileSystem::RelativePath(const char* path) const
{
    return core::string(RelativeView(path), kMemTempAlloc);
}

// Lower-casing makes lookups ignore case for ASCII letters: "Data/A.txt" and "data/a.TXT" share
// the key "data/a.txt". The length stays the same, which Move relies on when it cuts names by
// length.
core::string MemoryFileSystem::Key(const char* path) const
{
    core::string key = RelativePath(path);
    // One writable pointer for the whole key: each indexed write checked the storage again.
    char* chars = key.data();
    for (size_t i = 0, n = key.size(); i < n; ++i)
        chars[i] = ToLowerASCII(chars[i]);
    return key;
}

// Must build exactly the key that Key builds, or nodes would be found by one way and missed by the
// other. A relative path of 256 characters or more takes the slower way through Key.
MemoryFileSystem::Node* MemoryFileSystem::Find(const char* path)
{
    // The key of a path that fits is made on the stack: a lookup costs no allocation.
    const std::string_view relative = RelativeView(path);
    char key[256];
    if (relative.size() >= sizeof(key))
    {
        auto it = m_Nodes.find(Key(path));
        return it == m_Nodes.end() ? nullptr : it->second;
    }
    for (size_t i = 0; i < relative.size(); ++i)
        key[i] = ToLowerASCII(relative[i]);
    auto it = m_Nodes.find(std::string_view(key, relative.size()));
    return it == m_Nodes.end() ? nullptr : it->second;
}

// The directory flag matters only for a new node. An existing one is returned whatever its kind,
// so callers look at its data to tell a file from a directory. Missing parent directories are not
// created.
MemoryFileSystem::Node* MemoryFileSystem::FindOrCreate(const char* path, bool directory)
{
    core::string relative = RelativePath(path);
    core::string key = Key(path);
    auto it = m_Nodes.find(key);
    if (it != m_Nodes.end())
        return it->second;
    Node* node = LUDEX_NEW(Node, kMemFile)();
    // The new data's first reference belongs to the node, and RemoveNode or the destructor gives
    // it back.
    node->data = directory ? nullptr : LUDEX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192, kMemFile);
    node->openState = kClosed;
    node->attributes = 0;
    node->copyOnWrite = false;
    node->name = core::string(kMemFile);
    // The spelling is stored only when it differs from the key, so an all-lower-case path is not
    // kept twice.
    if (!(relative == key))
        node->name.assign(relative.c_str(), relative.size());
    m_Nodes.emplace(core::string(key, kMemFile), node);
    return node;
}

// Invalidates the iterator, so a loop has to step past the node before calling this. Data that has
// been handed to another node must be cleared from this one first, or its reference would be
// released here.
void MemoryFileSystem::RemoveNode(NodeMap::iterator it)
{
    if (it->second->data)
        it->second->data->Release();
    LUDEX_DELETE(it->second, kMemFile);
    m_Nodes.erase(it);
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, int32_t mode, int32_t)
{
    Mutex::AutoLock lock(m_Mutex);
    // Set in advance so that each early return reports a failure; only the end of the method
    // clears it.
    entry.error = kFileSystemErrorFailed;
    Node* node = nullptr;
    if (mode == kReadPermission)
    {
        node = Find(entry.path);
        if (!node || (node->data && node->openState == kOpenForWriting))
            return false;
        node->openState = kOpenForReading;
    }
    else if (mode == kWritePermission || mode == kReadWritePermission || mode == kAppendPermission)
    {
        // The writing modes create a missing file. If the path names a directory, the node that
        // comes back has no data and the open is refused.
        node = FindOrCreate(entry.path, false);
        if (!node->data || node->openState == kOpenForWriting)
            return false;
        // The data may be shared with a copy of this file, so the node gets its own before the
        // handle is made. Without this, the truncation below or any later write would change the
        // other file too.
        if (node->copyOnWrite)
        {
            MemoryFileData* copy = node->data->Clone();
            node->data->Release();
            node->data = copy;
            node->copyOnWrite = false;
        }
        node->openState = kOpenForWriting;
    }
    else
        return false;

    MemoryFile* file = LUDEX_NEW(MemoryFile, kMemFile)(kMemFile, node->data, mode);
    // Only plain write mode empties the file. Read-write keeps the content and starts at position
    // 0, while append keeps it and starts at the end.
    if (mode == kWritePermission)
        file->SetLength(0);
    else if (mode == kAppendPermission && !file->Seek(0, kFileSeekEnd))
        file->Close();
    if (!file->IsOpen())
    {
        LUDEX_DELETE(file, kMemFile);
        return false;
    }
    entry.file = file;
    entry.owner = this;
    entry.accessor = this;
    entry.error = kFileSystemErrorNone;
    return true;
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    // Deleting the handle drops its reference to the data, which has to happen before the
    // reference count is tested below.
    if (MemoryFile* file = OpenFile(entry))
        LUDEX_DELETE(file, kMemFile);
    entry.file = nullptr;
    entry.error = kFileSystemErrorNone;
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    // A count of 1 means that only the node still holds the data, so no handle is left on it. A
    // directory has no data to count and is reset at once.
    if (node && (!node->data || node->data->RefCount() == 1))
        node->openState = kClosed;
    return true;
}

// Works on the open handle alone, so the map's mutex is not taken; the data object locks itself.
// Without a handle the call fails and reports 0 bytes.
bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    MemoryFile* file = OpenFile(entry);
    if (!file)
    {
        if (read)
            *read = 0;
        return false;
    }
    return file->ReadAt(position, size, buffer, read);
}

bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    MemoryFile* file = OpenFile(entry);
    if (!file)
    {
        if (read)
            *read = 0;
        return false;
    }
    return file->Read(size, buffer, read);
}

bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
    uint64_t* written)
{
    MemoryFile* file = OpenFile(entry);
    if (!file)
    {
        if (written)
            *written = 0;
        return false;
    }
    return file->WriteAt(position, size, data, written);
}

bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    MemoryFile* file = OpenFile(entry);
    if (!file)
    {
        if (written)
            *written = 0;
        return false;
    }
    return file->Write(size, data, written);
}

bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int32_t origin)
{
    MemoryFile* file = OpenFile(entry);
    return file && file->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Position(FileSystemEntry& entry)
{
    MemoryFile* file = OpenFile(entry);
    return file ? file->Position() : 0;
}

bool MemoryFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    MemoryFile* file = OpenFile(entry);
    return file && file->SetLength(length);
}

uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    // An open handle answers for its own data, which also works after its node has been deleted.
    // Otherwise the path is looked up, and a directory or a missing node gives 0.
    if (MemoryFile* file = OpenFile(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    return node && node->data ? node->data->Size() : 0;
}

bool MemoryFileSystem::IsPathOwned(const char* path)
{
    return path && !m_Root.empty() && std::strstr(path, m_Root.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Root.view(), path ? path : "");
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    if (!path)
        return false;
    // The parent is filled in even when the result is false; the result tells whether a node
    // exists for it.
    parent = RemoveLastPathComponent(path);
    Mutex::AutoLock lock(m_Mutex);
    return Find(parent.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetFileName(const char* path)
{
    return FileNameOfPath(path);
}

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    return node && !node->data;
}

bool MemoryFileSystem::IsAttribute4Set(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    return node && (node->attributes & kFileAttribute4);
}

DateTime MemoryFileSystem::GetModificationDate(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    return node ? node->modificationDate : DateTime();
}

bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    // Being open for reading does not count as locked.
    return node && node->data && node->openState == kOpenForWriting;
}

bool MemoryFileSystem::SetAttributes(FileSystemEntry& entry, int32_t mask, int32_t values)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.path);
    if (!node)
        return false;
    // Clears the bits in mask, then sets those in values: attributes 5 with mask 4 and values 0
    // become 1.
    node->attributes = (node->attributes & ~mask) | values;
    return true;
}

bool MemoryFileSystem::CreateFile(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (Find(entry.path))
        return false;
    FindOrCreate(entry.path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (Find(entry.path))
    {
        entry.error = kFileSystemErrorAlreadyExists;
        return false;
    }
    FindOrCreate(entry.path, true);
    entry.error = kFileSystemErrorNone;
    return true;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string key = Key(entry.path);
    // An empty key is the root directory, which cannot be deleted.
    if (key.empty())
        return false;
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    // A file is removed even while it is open. The handle's own reference keeps the bytes usable
    // until it is closed.
    if (it->second->data)
    {
        RemoveNode(it);
        return true;
    }
    // Keys that share a prefix lie next to each other, so the scan can stop at the first one
    // without it. It must step over siblings rather than stop: '.' sorts before '/', so "data.txt"
    // comes between "data" and "data/a.txt".
    auto next = std::next(it);
    while (next != m_Nodes.end() && next->first.starts_with(key.view()))
    {
        if (!IsUnder(next->first.view(), key.view()))
        {
            ++next;  // a sibling whose name merely begins with the directory's
            continue;
        }
        // Without recursive, the first node found inside ends the call before anything has been
        // removed.
        if (!recursive)
            return false;
        // Steps on before the removal, which invalidates the iterator to the removed node.
        auto inside = next++;
        RemoveNode(inside);
    }
    RemoveNode(it);
    return true;
}

bool MemoryFileSystem::Lock(FileSystemEntry&, int32_t)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileSystemEntry&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

// Takes constant time whatever the file's size: no bytes are copied here, and both nodes end up
// holding the same data object. Directories cannot be copied.
bool MemoryFileSystem::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* source = Find(from.path);
    if (!source || !source->data || source->openState == kOpenForWriting)
        return false;
    Node* existing = Find(to.path);
    // Onto itself, onto a directory (whose contents would lose their parent) or onto a file open
    // for writing (whose writer would write into data no node holds, and keep it locked): refused.
    if (existing == source || (existing && (!existing->data || existing->openState == kOpenForWriting)))
        return false;
    // Created as a directory, that is without data, because a fresh data object would be replaced
    // straight away.
    Node* destination = FindOrCreate(to.path, true);
    // If an earlier copy already made both nodes share this data, the source's own reference keeps
    // it alive through this release.
    if (destination->data)
        destination->data->Release();
    source->data->Retain();
    destination->data = source->data;
    // Both sides copy before their next write, so neither sees the other's changes.
    destination->copyOnWrite = true;
    source->copyOnWrite = true;
    return true;
}

// Renames a file, or a directory with everything under it, by handing each node's data to a node
// under the new path. All checks come before the first change, so a refused move leaves the tree
// as it was. An existing file at the destination is replaced; an existing directory is refused.
bool MemoryFileSystem::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string sourceKey = Key(from.path);
    if (sourceKey.empty())
        return false;
    auto sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end())
        return false;
    Node* existing = Find(to.path);
    if (existing && (!existing->data || existing == sourceIt->second || existing->openState == kOpenForWriting))
        return false;
    // Into its own subtree: the tree would lose the directory it hangs from.
    if (IsUnder(Key(to.path).view(), sourceKey.view()))
        return false;

    // The source first, then everything under it, in key order.
    dynamic_array<core::string> keys(kMemTempAlloc);
    // The keys are copied because the loop below removes and adds nodes while it works through
    // them.
    keys.push_back(core::string(sourceKey, kMemTempAlloc));
    if (!sourceIt->second->data)
        for (auto it = std::next(sourceIt); it != m_Nodes.end() && it->first.starts_with(sourceKey.view()); ++it)
            if (IsUnder(it->first.view(), sourceKey.view()))
                keys.push_back(core::string(it->first, kMemTempAlloc));
    // One file open for writing anywhere in the subtree refuses the whole move.
    for (const core::string& key : keys)
    {
        Node* node = m_Nodes.find(key)->second;
        if (node->data && node->openState == kOpenForWriting)
            return false;
    }

    // Measured before the loop, whose first pass removes the source's node.
    const size_t sourceLength = DisplayName(*sourceIt).size();
    // The destination's own trailing "/" goes, as in its key: "dst/" + "/file" would make a key no path reaches.
    std::string_view destination(to.path);
    if (!destination.empty() && destination.back() == '/')
        destination.remove_suffix(1);
    for (const core::string& key : keys)
    {
        auto oldIt = m_Nodes.find(key);
        Node* old = oldIt->second;
        // Moving "Data" to "Backup" cuts 4 characters: "Data" leaves an empty suffix and becomes
        // "Backup", and "Data/A.txt" leaves "/A.txt" and becomes "Backup/A.txt". Cutting the
        // display name, not the key, keeps the upper-case letters.
        core::string suffix(DisplayName(*oldIt).view().substr(sourceLength), kMemTempAlloc);
        ConvertBackslashesToSlashes(suffix);
        core::string newPath(destination, kMemTempAlloc);
        newPath += suffix;
        Node* target = Find(newPath.c_str());
        if (target == old)
            continue;
        if (target)
        {
            // The replaced file's data loses this node's reference; a reader that still has it
            // open keeps its own.
            if (target->data)
                target->data->Release();
            target->data = nullptr;
            target->copyOnWrite = false;
        }
        else
            target = FindOrCreate(newPath.c_str(), true);
        // The reference moves along with the pointer, so there is no Retain. The old node's
        // pointer is cleared below so that RemoveNode does not release it.
        target->data = old->data;
        target->modificationDate = old->modificationDate;
        target->attributes = old->attributes;
        target->copyOnWrite = old->copyOnWrite;
        old->data = nullptr;  // handed over
        RemoveNode(oldIt);
    }
    return true;
}

// Lists what lies inside the directory, not the directory itself, and fails only when the path has
// no node. Found entries are added to what listing already holds.
bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t*,
    int32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    const bool absolute = IsAbsolutePath(entry.path);
    core::string key = Key(entry.path);
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    core::string display(kMemTempAlloc);
    for (++it; it != m_Nodes.end(); ++it)
    {
        std::string_view k = it->first.view();
        std::string_view relative = k;
        if (!key.empty())
        {
            // The first key without the prefix ends the directory's range; one that has the prefix
            // but lies outside the directory, such as "data.txt" for "data", is merely passed
            // over.
            if (!k.starts_with(key.view()))
                break;
            if (!IsUnder(k, key.view()))
                continue;
            relative = k.substr(key.size() + 1);
        }
        // For the directory "data", the key "data/sub/a.txt" leaves "sub/a.txt"; the slash in it
        // shows a deeper level.
        if (!recursive && relative.find('/') != std::string_view::npos)
            continue;
        const Node* node = it->second;
        const bool isDirectory = node->data == nullptr;
        if ((flags & kEnumerateSkipFiles) && !isDirectory)
            continue;
        if ((flags & kEnumerateSkipDirectories) && isDirectory)
            continue;
        std::string_view name = LastComponent(DisplayName(*it).view());
        // Leaves out names such as ".git", "CVS" in any case and "notes.txt~".
        if ((flags & kEnumerateSkipHiddenAndVersionControl) && !name.empty() &&
            (name[0] == '.' || (name.size() == 3 && StrNICmp(name.data(), "cvs", 3) == 0) || name.back() == '~'))
            continue;
        if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory &&
            EndsWithCaseInsensitive(name.data(), name.size(), ".tmp", 4))
            continue;

        display.clear();
        // The paths take the form of the request. With the root "mem", asking for "mem/Data" lists
        // "mem/Data/A.txt", and asking for "Data" lists "Data/A.txt", which is relative to the
        // root and not to the directory.
        if (absolute)
        {
            display = m_Root;
            display.push_back('/');
        }
        display += DisplayName(*it).view();
        FileEntryInfo& info = listing.emplace_back();
        CopyStringTruncated(info.path, display.c_str(), sizeof(info.path), display.size());
        // A path exactly as long as the buffer counts as cut too, since the terminator needs one
        // byte.
        info.isPathCut = display.size() >= sizeof(info.path);
        info.isDirectory = isDirectory;
        info.modificationDate = node->modificationDate;
        info.isSymLink = false;
        info.isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // True for directories as well as files.
    return Find(entry.path) != nullptr;
}
