/*
 * Keeps pairs of links between two lists consistent as links are added, moved and dropped. Each
 * link stores the slot of its twin in the partner list, so removal needs no search, but moving a
 * link means updating its twin's backIndex.
 */
#include "Modules/Animation/UserList.h"

#include "Runtime/BaseClasses/MessageHandler.h"

void UserList::AddUser(UserList& other)
{
    if (&other == this)
        return;
    // Both sizes are read before either push. With 2 links here and 5 there, slot 2 here stores 5
    // and slot 5 there stores 2. Repeated calls add further pairs.
    const uint32_t here = uint32_t(m_Links.size());
    const uint32_t there = uint32_t(other.m_Links.size());
    m_Links.push_back(Link{&other, there});
    other.m_Links.push_back(Link{this, here});
}

void UserList::EraseLink(size_t i)
{
    const size_t last = m_Links.size() - 1;
    if (i != last)
    {
        m_Links[i] = m_Links[last];
        // The moved link's partner points back at its new place.
        m_Links[i].partner->m_Links[m_Links[i].backIndex].backIndex = uint32_t(i);
    }
    m_Links.pop_back();
}

void UserList::Clear()
{
    while (!m_Links.empty())
    {
        const Link link = m_Links.back();
        link.partner->EraseLink(link.backIndex);
        m_Links.pop_back();
    }
}

bool UserList::IsLinkedTo(const UserList& other) const
{
    for (const Link& link : m_Links)
        if (link.partner == &other)
            return true;
    return false;
}

void UserList::SendMessage(const MessageIdentifier& message, MessageArgument& argument)
{
    size_t i = m_Links.size();
    while (i > 0)
    {
        --i;
        // A receiver may have removed links: the count is read again after every send.
        if (i >= m_Links.size())
        {
            i = m_Links.size();
            continue;
        }
        if (Object* owner = m_Links[i].partner->m_Owner)
            GetMessageHandler().SendMessage(owner, message, argument);
    }
}
