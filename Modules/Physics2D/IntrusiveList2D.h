// A node of the 2D physics module's intrusive lists: circular, with a sentinel node that has no
// owner. Linking and unlinking allocate nothing.
#pragma once

template<class T>
struct IntrusiveNode2D
{
    IntrusiveNode2D* previous = nullptr;
    IntrusiveNode2D* next = nullptr;
    T* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    // Makes the node an empty list's sentinel.
    void MakeSentinel()
    {
        next = this;
        previous = this;
    }
    bool IsEmptyList() const { return next == this; }
    void InsertBefore(IntrusiveNode2D& where)
    {
        next = &where;
        previous = where.previous;
        where.previous->next = this;
        where.previous = this;
    }
    void RemoveFromList()
    {
        if (!next)
            return;
        previous->next = next;
        next->previous = previous;
        next = nullptr;
        previous = nullptr;
    }
};
