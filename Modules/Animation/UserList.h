// Two-way dependency links between objects: each side keeps a list of links to the other side's
// list, so clearing either side leaves no link behind on the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

class UserList
{
public:
    explicit UserList(Object* owner) : m_Owner(owner) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Appends a link to each list, each pointing at the other.
    void AddUser(UserList& other);
    // Removes every link of this list from its partners, then from itself.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }
    size_t Count() const { return m_Links.size(); }
    bool IsLinkedTo(const UserList& other) const;
    Object* GetOwner() const { return m_Owner; }
    // The owner of the list that link i leads to.
    Object* GetPartnerOwner(size_t i) const { return m_Links[i].partner->m_Owner; }
    // Sends the message to the owner of every partner list, the last link first; links removed by
    // a receiver are not sent to afterwards.
    void SendMessage(const MessageIdentifier& message, MessageArgument& argument);

private:
    struct Link
    {
        UserList* partner;
        uint32_t backIndex;
    };
    // Removes link i, moving the last link into its place.
    void EraseLink(size_t i);

    Object* m_Owner;
    dynamic_array<Link> m_Links{kMemDynamicArray};
};
