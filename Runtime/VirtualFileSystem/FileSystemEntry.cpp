/*
 * Binds paths to file system handlers and forwards file operations to them. Set stores a path with
 * forward slashes and lets the handler found by the virtual file system fill in owner and
 * accessor; path operations then go through owner, and operations on file contents through
 * accessor. A FileAccessor works on its own copy of an entry, whose file field holds the open
 * handle. IFileAdapter lets an IFile stand behind the same accessor calls without a path or an
 * owner. An entry bound to nothing answers false, 0 or null.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

const char* FileNameOfPath(const char* path)
{
    if (!path)
        return nullptr;
    // A forward slash wins even if a backslash comes later: "a/b\c" gives "b\c", and "dir/" gives
    // an empty string. The result points into path and lives no longer than it.
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

size_t WritePathText(std::string_view text, char* buffer, size_t capacity)
{
    // Strictly less, to leave room for the terminator: 4 characters need a capacity of 5.
    if (text.size() < capacity)
    {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = 0;
    }
    return text.size();
}

FileSystemEntry::FileSystemEntry() : owner(nullptr), accessor(nullptr), file(nullptr), error(0)
{
    path[0] = 0;
}

FileSystemEntry::FileSystemEntry(const char* p) : FileSystemEntry()
{
    Set(p);
}

// The copy is bound to the same handler but does not share the open handle: file starts null and
// error 0. InitEntry runs again so that the handler can set up the new entry as it did the first.
FileSystemEntry::FileSystemEntry(const FileSystemEntry& other) : FileSystemEntry()
{
    std::memcpy(path, other.path, sizeof(path));
    owner = other.owner;
    accessor = other.accessor;
    if (owner)
        owner->InitEntry(*this);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    // Without this test, Release would clear the owner and accessor that are about to be copied.
    if (this == &other)
        return *this;
    // Runs while path and owner are still the old ones, so the old handler sees the entry it set
    // up.
    Release();
    std::memcpy(path, other.path, sizeof(path));
    owner = other.owner;
    accessor = other.accessor;
    file = nullptr;
    error = 0;
    if (owner)
        owner->InitEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    Release();
}

// Unbinds the entry from its handler. The path, file and error stay, so callers that reuse the
// entry reset those themselves.
void FileSystemEntry::Release()
{
    if (owner)
        owner->ReleaseEntry(*this);
    owner = nullptr;
    accessor = nullptr;
}

void FileSystemEntry::Set(const char* p)
{
    Release();
    file = nullptr;
    error = 0;
    size_t length = p ? std::strlen(p) : 0;
    // The terminator needs a byte too, so 1039 characters fit and 1040 do not.
    if (length >= sizeof(path))
    {
        // Too long to store: bound to nothing, so every operation fails.
        path[0] = 0;
        error = kFileSystemErrorFailed;
        return;
    }
    std::memcpy(path, p, length);
    path[length] = 0;
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    // Before the virtual file system exists the path is stored but stays unbound.
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    if (vfs)
        vfs->FindHandler(p)->InitEntry(*this);
}

void FileSystemEntry::SetAbsolute(const char* p)
{
    VirtualFileSystem* vfs = GetVirtualFileSystem();
    if (!vfs)
    {
        Set(p ? p : "");
        return;
    }
    char absolute[kMaxFileSystemPath];
    // A result below the buffer size means the whole path was written, the same convention as
    // WritePathText.
    if (vfs->WriteAbsolutePath(p, absolute, sizeof(absolute)) < sizeof(absolute))
        Set(absolute);
    else
        Set(vfs->ToAbsolutePath(p).c_str());  // too long to hold: Set refuses it
}

bool FileSystemEntry::Exists() const
{
    // Handlers take a non-const entry because they may record an error in it, hence the cast.
    return owner && owner->Exists(const_cast<FileSystemEntry&>(*this));
}
bool FileSystemEntry::IsDirectory() const
{
    return owner && owner->IsDirectory(const_cast<FileSystemEntry&>(*this));
}
bool FileSystemEntry::CreateFile()
{
    return owner && owner->CreateFile(*this);
}
bool FileSystemEntry::CreateDirectory()
{
    return owner && owner->CreateDirectory(*this);
}
bool FileSystemEntry::Delete(bool recursive)
{
    return owner && owner->Delete(*this, recursive);
}
bool FileSystemEntry::SetAttributes(int32_t mask, int32_t values)
{
    return owner && owner->SetAttributes(*this, mask, values);
}
bool FileSystemEntry::IsLocked()
{
    return owner && owner->IsLocked(*this);
}
uint64_t FileSystemEntry::Size()
{
    // Asks accessor, not owner, so it also works for an entry made from an IFile, which has no
    // owner.
    return accessor ? accessor->Size(*this) : 0;
}

bool FileSystemEntry::GetFilePathAndOffset(core::string& filePath, uint64_t& offset, uint64_t& size)
{
    return owner && owner->GetFilePathAndOffset(*this, filePath, offset, size);
}

bool FileSystemEntry::Lock(int32_t lockMode, FileAccessor* out)
{
    if (!owner || !owner->Lock(*this, lockMode))
        return false;
    if (out)
    {
        // Whatever out had open is closed first, or its handle would be lost when the entry is
        // replaced.
        if (out->m_IsOpen && out->m_Entry.accessor)
            out->m_Entry.accessor->Close(out->m_Entry);
        out->m_Entry = *this;
        // Assigning an entry leaves file null, so the handle is handed over separately. It is then
        // cleared here, which leaves out as the one holder of the descriptor and its lock.
        out->m_Entry.file = file;
        out->m_IsOpen = true;
        file = nullptr;
    }
    return true;
}

// Opens nothing itself: the IFile must already be open, and mode and flags are ignored. The call
// attaches the file to the entry, and until then the reads, writes and seeks below fail.
bool IFileAdapter::Open(FileSystemEntry& entry, int32_t, int32_t)
{
    if (!m_File || !m_File->IsOpen())
    {
        entry.error = kFileSystemErrorFailed;
        return false;
    }
    entry.file = m_File;
    entry.error = kFileSystemErrorNone;
    return true;
}

namespace
{
    IFile* AdaptedFile(FileSystemEntry& entry)
    {
        // The cast is valid because Open stored this field from an IFile pointer.
        return static_cast<IFile*>(entry.file);
    }
}

bool IFileAdapter::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    IFile* f = AdaptedFile(entry);
    if (!f)
    {
        // The count is zeroed on failure so that the caller does not go on with an old value.
        if (read)
            *read = 0;
        return false;
    }
    return f->ReadAt(position, size, buffer, read);
}

bool IFileAdapter::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read)
{
    IFile* f = AdaptedFile(entry);
    if (!f)
    {
        if (read)
            *read = 0;
        return false;
    }
    return f->Read(size, buffer, read);
}

bool IFileAdapter::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
    uint64_t* written)
{
    IFile* f = AdaptedFile(entry);
    if (!f)
    {
        if (written)
            *written = 0;
        return false;
    }
    return f->WriteAt(position, size, data, written);
}

bool IFileAdapter::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written)
{
    IFile* f = AdaptedFile(entry);
    if (!f)
    {
        if (written)
            *written = 0;
        return false;
    }
    return f->Write(size, data, written);
}

bool IFileAdapter::Close(FileSystemEntry& entry)
{
    bool result = true;
    // A file that is not owned is left open and undeleted, and the result is then true.
    if (m_OwnsFile && m_File)
    {
        result = m_File->Close();
        LUDEX_DELETE(m_File, m_Label);
    }
    entry.file = nullptr;
    // The adapter is about to delete itself, so the entry must forget it. This also keeps the
    // FileAccessor destructor from calling Close on a deleted adapter, as m_IsOpen is still set at
    // that point.
    entry.accessor = nullptr;
    LUDEX_DELETE(this, m_Label);
    return result;
}

bool IFileAdapter::Seek(FileSystemEntry& entry, int64_t offset, int32_t origin)
{
    IFile* f = AdaptedFile(entry);
    return f && f->Seek(offset, origin);
}

uint64_t IFileAdapter::Position(FileSystemEntry& entry)
{
    IFile* f = AdaptedFile(entry);
    return f ? f->Position() : 0;
}

bool IFileAdapter::SetLength(FileSystemEntry& entry, uint64_t length)
{
    IFile* f = AdaptedFile(entry);
    return f && f->SetLength(length);
}

uint64_t IFileAdapter::Size(FileSystemEntry& entry)
{
    IFile* f = AdaptedFile(entry);
    if (f)
        return f->Size();
    // An entry can be asked for its size before Open has attached the file, so the adapter falls
    // back on its own pointer.
    return m_File && m_File->IsOpen() ? m_File->Size() : 0;
}

FileSystemEntry CreateFileSystemEntryFromIFile(MemLabelId label, IFile* file, bool ownsFile)
{
    FileSystemEntry entry;
    // Copies of this entry share the one adapter. With no owner set, destroying an entry does not
    // touch it; Close is what deletes it.
    entry.accessor = LUDEX_NEW(IFileAdapter, label)(file, label, ownsFile);
    return entry;
}

FileAccessor::FileAccessor() : m_IsOpen(false) {}

FileAccessor::~FileAccessor()
{
    // Close leaves m_IsOpen set, so a handler can be called here again for an entry it has already
    // closed and must accept that.
    if (m_IsOpen && m_Entry.accessor)
        m_Entry.accessor->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, int32_t mode, int32_t flags)
{
    if (m_IsOpen && m_Entry.accessor)
        m_Entry.accessor->Close(m_Entry);
    m_Entry = entry;
    // Needed when entry is this accessor's own GetEntry: self-assignment returns early and would
    // keep the old handle.
    m_Entry.file = nullptr;
    // Set before the handler is asked, so a failed open is still followed by a Close.
    m_IsOpen = true;
    if (!m_Entry.accessor)
    {
        m_Entry.error = kFileSystemErrorFailed;
        return false;
    }
    return m_Entry.accessor->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, int32_t mode, int32_t flags)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* read)
{
    if (!m_Entry.accessor)
    {
        if (read)
            *read = 0;
        return false;
    }
    return m_Entry.accessor->Read(m_Entry, size, buffer, read);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (!m_Entry.accessor)
    {
        if (read)
            *read = 0;
        return false;
    }
    return m_Entry.accessor->ReadAt(m_Entry, position, size, buffer, read);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* written)
{
    if (!m_Entry.accessor)
    {
        if (written)
            *written = 0;
        return false;
    }
    return m_Entry.accessor->Write(m_Entry, size, data, written);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    if (!m_Entry.accessor)
    {
        if (written)
            *written = 0;
        return false;
    }
    return m_Entry.accessor->WriteAt(m_Entry, position, size, data, written);
}

bool FileAccessor::Seek(int64_t offset, int32_t origin)
{
    return m_Entry.accessor && m_Entry.accessor->Seek(m_Entry, offset, origin);
}
uint64_t FileAccessor::Position()
{
    return m_Entry.accessor ? m_Entry.accessor->Position(m_Entry) : 0;
}
uint64_t FileAccessor::Size()
{
    return m_Entry.accessor ? m_Entry.accessor->Size(m_Entry) : 0;
}
const void* FileAccessor::MapReadOnly(uint64_t size)
{
    // Mapping needs an open file, while unmapping checks only the view and the accessor, because a
    // view may outlive the close.
    return m_IsOpen && m_Entry.accessor ? m_Entry.accessor->MapReadOnly(m_Entry, size) : nullptr;
}
void FileAccessor::UnmapReadOnly(const void* view, uint64_t size)
{
    if (view && m_Entry.accessor)
        m_Entry.accessor->UnmapReadOnly(view, size);
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    // False when Open found no accessor, or when an adapter has already been closed and cleared
    // it.
    return m_Entry.accessor && m_Entry.accessor->Close(m_Entry);
}
