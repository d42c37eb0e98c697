// Two-way links between engine objects. An ObjectLinkNode (embedded in an object) sits in at most
// one list; two ObjectLinkLists may link to each other any number of times. Every link is recorded
// at both ends, so either side can drop it in constant time and a message reaches the owners of
// everything a list links to. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/dynamic_array.h"

class MessageHandler;
class Object;
class ObjectLinkList;

class ObjectLinkNode
{
public:
    explicit ObjectLinkNode(Object* owner) : m_Owner(owner) {}
    ObjectLinkNode(const ObjectLinkNode&) = delete;
    ObjectLinkNode& operator=(const ObjectLinkNode&) = delete;
    ~ObjectLinkNode() { Unlink(); }

    // Leaves the list that holds the node; nothing when unlinked.
    void Unlink();

    Object* GetOwner() const { return m_Owner; }
    ObjectLinkList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class ObjectLinkList;
    Object* m_Owner;
    ObjectLinkList* m_List = nullptr;
    int32_t m_Index = -1;
};

class ObjectLinkList
{
public:
    // The peer is an ObjectLinkNode when backIndex is -1, else an ObjectLinkList whose entry at
    // backIndex points back here.
    struct Entry
    {
        void* peer;
        int32_t backIndex;
    };

    explicit ObjectLinkList(Object* owner, MemLabelId label = kMemDynamicArray) : m_Owner(owner), m_Entries(label) {}
    ObjectLinkList(const ObjectLinkList&) = delete;
    ObjectLinkList& operator=(const ObjectLinkList&) = delete;
    ~ObjectLinkList() { Clear(); }

    // Moves the last entry into the gap; the order of the rest is not kept.
    void RemoveAt(int32_t position);
    // Unlinks every peer and frees the storage.
    void Clear();
    // Grows the capacity to exactly the count; never shrinks.
    void Reserve(size_t count);
    // Takes the node from whatever list holds it (its own too: it moves to the end).
    void AddNode(ObjectLinkNode& node);
    // Links the two lists once more; an existing link is not looked for. A list is never linked
    // to itself.
    void AddList(ObjectLinkList& other);
    bool IsLinkedTo(const ObjectLinkList& other) const;
    // Sends the message to the owner of every peer, last entry first. A receiver may unlink
    // entries or clear the list: the walk never reads past the current count.
    // Delivery goes through the given handler tables (the engine's by default).
    void SendMessage(const MessageIdentifier& message, MessageArgument& argument,
        const MessageHandler* handler = nullptr);
    void SendMessage(const MessageIdentifier& message);

    Object* GetOwner() const { return m_Owner; }
    size_t size() const { return m_Entries.size(); }
    size_t capacity() const { return m_Entries.capacity(); }
    const Entry& operator[](size_t i) const { return m_Entries[i]; }
    // The object that embeds the peer of entry i.
    Object* GetPeerOwner(size_t i) const;

private:
    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
};
