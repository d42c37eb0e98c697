/*
 * Holds one global wind service pointer, null until a caller sets one, and the link operations of
 * a circular zone list whose head points at itself once a node has left it empty.
 */
#include "Modules/Wind/Public/IWind.h"

namespace
{
    IWind* s_WindService = nullptr;
}

IWind* GetIWind()
{
    return s_WindService;
}

void SetIWind(IWind* service)
{
    s_WindService = service;
}

void WindZoneListNode::InsertBefore(WindZoneListNode& head)
{
    if (IsInList())
        RemoveFromList();
    if (!head.IsInList())
        head.previous = head.next = &head;
    previous = head.previous;
    next = &head;
    head.previous->next = this;
    head.previous = this;
}

void WindZoneListNode::RemoveFromList()
{
    if (!IsInList())
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}
