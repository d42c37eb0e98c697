// Several handlers presented as one. Members are asked from the last added to the first, so the
// player data archive (added after the local file system) is looked in before the device's files.
#pragma once

#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain();

    // Members are not owned and never removed.
    void AddHandler(FileSystemHandler* handler);

    // An entry opened through the chain is bound to the member that opened it, so these reach
    // the chain only for an entry that was never opened.
    bool Open(FileSystemEntry& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t* read) override { return NothingRead(read); }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t* read) override { return NothingRead(read); }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t* written) override
    {
        return NothingRead(written);
    }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t* written) override { return NothingRead(written); }
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, int32_t) override { return false; }
    uint64_t Position(FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool IsPathOwned(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* Name() override { return "Chain"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsAttribute4Set(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry& entry) override;
    DateTime GetModificationDate(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool ReservedQueryA(FileSystemEntry& entry, int32_t value) override;
    bool SetAttributes(FileSystemEntry& entry, int32_t mask, int32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileSystemEntry& entry) override { return Delete(entry, true); }
    bool ResolvePath(FileSystemEntry& entry, FileSystemEntry& resolved) override;
    bool Lock(FileSystemEntry& entry, int32_t lockMode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    FileSystemReservedInfo ReservedInfo(FileSystemEntry& entry) override;
    bool ReservedQueryB(FileSystemEntry& entry, int32_t flags) override;
    bool GetFilePathAndOffset(FileSystemEntry& entry, core::string& filePath, uint64_t& offset,
        uint64_t& size) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total,
        int32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;
    bool IsLocalFileSystem(const char*) override { return false; }

    size_t MemberCount() const { return m_Members.size(); }

private:
    static bool NothingRead(uint64_t* count)
    {
        if (count)
            *count = 0;
        return false;
    }
    // The first member, from the last added, that knows the entry.
    FileSystemHandler* Owner(FileSystemEntry& entry);

    template<typename F>
    bool Any(F call)
    {
        for (size_t i = m_Members.size(); i-- > 0;)
            if (call(m_Members[i]))
                return true;
        return false;
    }

    dynamic_array<FileSystemHandler*> m_Members;
};
