/*
 * Presents several handlers as one file system, with later additions taking precedence. Questions
 * about an existing file, such as its size or date, go to the member that Owner finds, the last
 * added one in which the entry exists. Most other operations give Any a lambda that makes the same
 * call on one member. Where an answer is not a bool, the loop runs here and takes a null, zero or
 * unchanged result to mean that the member has none. Enumerate differs in asking every member.
 */
#include "Runtime/VirtualFileSystem/HandlerChain.h"

HandlerChain::HandlerChain() : m_Members(kMemDynamicArray) {}

void HandlerChain::AddHandler(FileSystemHandler* handler)
{
    // Null is dropped here, so the loops can use each member without a test.
    if (handler)
        m_Members.push_back(handler);
}

FileSystemHandler* HandlerChain::Owner(FileSystemEntry& entry)
{
    // The index is tested before it is decremented, so three members are visited as 2, 1, 0 and an
    // empty chain is not entered; an unsigned index could not be tested for being below zero.
    for (size_t i = m_Members.size(); i-- > 0;)
        if (m_Members[i]->Exists(entry))
            return m_Members[i];
    return nullptr;
}

bool HandlerChain::Open(FileSystemEntry& entry, int32_t mode, int32_t flags)
{
    // Owner would not do here: a write mode may create the file, and no member has it yet.
    return Any([&](FileSystemHandler* h) { return h->Open(entry, mode, flags); });
}

uint64_t HandlerChain::Size(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    // A file that no member has gives 0, the same as an empty file.
    return owner ? owner->Size(entry) : 0;
}

bool HandlerChain::IsPathOwned(const char* path)
{
    return Any([&](FileSystemHandler* h) { return h->IsPathOwned(path); });
}

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    std::string_view given(path ? path : "");
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        core::string result = m_Members[i]->ToAbsolutePath(path);
        // A member that returns the text unchanged counts as having no answer. If the last member
        // gives back "a.txt" and the one before it "/data/a.txt", the second is returned. Null is
        // treated as empty for this comparison, but the members still receive the null.
        if (result.view() != given)
            return result;
    }
    return core::string(given);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    return Any([&](FileSystemHandler* h) { return h->IsAbsolutePath(path); });
}

bool HandlerChain::GetParentDirectory(const char* path, core::string& parent)
{
    return Any([&](FileSystemHandler* h) { return h->GetParentDirectory(path, parent); });
}

const char* HandlerChain::GetFileName(const char* path)
{
    for (size_t i = m_Members.size(); i-- > 0;)
        if (const char* name = m_Members[i]->GetFileName(path))
            return name;
    return nullptr;
}

bool HandlerChain::IsDirectory(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    // Asking the owner alone keeps a lower member's directory from answering for a higher member's
    // file of the same path.
    return owner && owner->IsDirectory(entry);
}

bool HandlerChain::IsAttribute4Set(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner && owner->IsAttribute4Set(entry);
}

bool HandlerChain::IsSymLink(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner && owner->IsSymLink(entry);
}

DateTime HandlerChain::GetModificationDate(FileSystemEntry& entry)
{
    FileSystemHandler* owner = Owner(entry);
    return owner ? owner->GetModificationDate(entry) : DateTime();
}

bool HandlerChain::IsLocked(FileSystemEntry& entry)
{
    return Any([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}

bool HandlerChain::ReservedQueryA(FileSystemEntry& entry, int32_t value)
{
    return Any([&](FileSystemHandler* h) { return h->ReservedQueryA(entry, value); });
}

bool HandlerChain::SetAttributes(FileSystemEntry& entry, int32_t mask, int32_t values)
{
    return Any([&](FileSystemHandler* h) { return h->SetAttributes(entry, mask, values); });
}

bool HandlerChain::CreateFile(FileSystemEntry& entry)
{
    return Any([&](FileSystemHandler* h) { return h->CreateFile(entry); });
}

bool HandlerChain::CreateDirectory(FileSystemEntry& entry)
{
    return Any([&](FileSystemHandler* h) { return h->CreateDirectory(entry); });
}

bool HandlerChain::Delete(FileSystemEntry& entry, bool recursive)
{
    return Any([&](FileSystemHandler* h) { return h->Delete(entry, recursive); });
}

bool HandlerChain::ResolvePath(FileSystemEntry& entry, FileSystemEntry& resolved)
{
    return Any([&](FileSystemHandler* h) { return h->ResolvePath(entry, resolved); });
}

bool HandlerChain::Lock(FileSystemEntry& entry, int32_t lockMode)
{
    return Any([&](FileSystemHandler* h) { return h->Lock(entry, lockMode); });
}

bool HandlerChain::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    // Both entries go to the same member, so one handler has to deal with source and target;
    // nothing here carries bytes from one member to another.
    return Any([&](FileSystemHandler* h) { return h->Copy(from, to); });
}

bool HandlerChain::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    return Any([&](FileSystemHandler* h) { return h->Move(from, to); });
}

FileSystemReservedInfo HandlerChain::ReservedInfo(FileSystemEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        FileSystemReservedInfo info = m_Members[i]->ReservedInfo(entry);
        // All three fields zero is the handler default and means no answer; a single non-zero
        // field, such as c = 5, is enough to end the search.
        if (!info.IsZero())
            return info;
    }
    return FileSystemReservedInfo();
}

bool HandlerChain::ReservedQueryB(FileSystemEntry& entry, int32_t flags)
{
    return Any([&](FileSystemHandler* h) { return h->ReservedQueryB(entry, flags); });
}

bool HandlerChain::GetFilePathAndOffset(FileSystemEntry& entry, core::string& filePath, uint64_t& offset,
    uint64_t& size)
{
    return Any([&](FileSystemHandler* h) { return h->GetFilePathAndOffset(entry, filePath, offset, size); });
}

bool HandlerChain::Enumerate(FileSystemEntry& entry, FileEntryInfoList& listing, bool recursive, uint64_t* total,
    int32_t flags)
{
    bool any = false;
    for (size_t i = m_Members.size(); i-- > 0;)
        any = m_Members[i]->Enumerate(entry, listing, recursive, total, flags) || any;
    return any;
}

bool HandlerChain::Exists(FileSystemEntry& entry)
{
    // Asks the same question as Owner, for callers that need only the yes or no.
    return Any([&](FileSystemHandler* h) { return h->Exists(entry); });
}
