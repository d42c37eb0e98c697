/*
 * Keeps both ends of each link in step while entries move. An entry stores its peer and the
 * position of the matching entry there, so an entry that changes place has its new position
 * written into its peer. Messages are then delivered by walking the entries and asking each peer
 * for its owner.
 */
#include "Runtime/BaseClasses/ObjectLinkList.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"

void ObjectLinkNode::Unlink()
{
    if (!m_List)
        return;
    m_List->RemoveAt(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

// Drops this end only. Unlink resets the node afterwards, and Clear discards the other end itself.
void ObjectLinkList::RemoveAt(int32_t position)
{
    const int32_t last = int32_t(m_Entries.size()) - 1;
    if (position < 0 || position > last)
        return;
    if (position != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[position] = moved;
        if (moved.backIndex == -1)
            static_cast<ObjectLinkNode*>(moved.peer)->m_Index = position;
        else
            static_cast<ObjectLinkList*>(moved.peer)->m_Entries[moved.backIndex].backIndex = position;
    }
    m_Entries.pop_back();
}

void ObjectLinkList::Clear()
{
    // Removing the back entry of one peer can move another entry of that peer that points here:
    // its back index is repaired in our array, which the loop has not reached yet.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry entry = m_Entries[i];
        if (entry.backIndex == -1)
        {
            ObjectLinkNode* node = static_cast<ObjectLinkNode*>(entry.peer);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
            static_cast<ObjectLinkList*>(entry.peer)->RemoveAt(entry.backIndex);
    }
    m_Entries.clear_dealloc();
}

void ObjectLinkList::Reserve(size_t count)
{
    m_Entries.reserve(count, true);
}

void ObjectLinkList::AddNode(ObjectLinkNode& node)
{
    node.Unlink();
    node.m_List = this;
    // Read after Unlink, which may have shortened this very list: adding A to [A, B, C] first
    // gives [C, B], so A gets index 2.
    node.m_Index = int32_t(m_Entries.size());
    m_Entries.push_back(Entry{&node, -1});
}

void ObjectLinkList::AddList(ObjectLinkList& other)
{
    if (&other == this)
        return;
    const int32_t countBefore = int32_t(m_Entries.size());
    // Each end stores the index the other is about to get: with 3 entries here and 5 there, this
    // one holds 5 and the other holds 3.
    m_Entries.push_back(Entry{&other, int32_t(other.m_Entries.size())});
    other.m_Entries.push_back(Entry{this, countBefore});
}

bool ObjectLinkList::IsLinkedTo(const ObjectLinkList& other) const
{
    for (const Entry& entry : m_Entries)
        if (entry.backIndex != -1 && entry.peer == &other)
            return true;
    return false;
}

Object* ObjectLinkList::GetPeerOwner(size_t i) const
{
    const Entry& entry = m_Entries[i];
    if (entry.backIndex == -1)
        return static_cast<ObjectLinkNode*>(entry.peer)->GetOwner();
    return static_cast<ObjectLinkList*>(entry.peer)->GetOwner();
}

void ObjectLinkList::SendMessage(const MessageIdentifier& message, MessageArgument& argument,
    const MessageHandler* handler)
{
    const MessageHandler& tables = handler ? *handler : GetMessageHandler();
    size_t k = m_Entries.size();
    while (k > 0)
    {
        const size_t i = k - 1;
        if (Object* owner = GetPeerOwner(i))
            tables.SendMessage(owner, message, argument);
        // If the receiver at i = 4 cuts the list to 2 entries, the walk goes on at index 1.
        k = std::min(i, m_Entries.size());
    }
}

void ObjectLinkList::SendMessage(const MessageIdentifier& message)
{
    MessageArgument empty;
    SendMessage(message, empty);
}
