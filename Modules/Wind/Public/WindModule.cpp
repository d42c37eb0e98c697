/*
 * Keeps the global wind service behind a pointer that never becomes null: setting null brings back
 * a static do-nothing service, so callers of the getter can use the reference at once. It also
 * links and unlinks zone nodes in a circular list through a sentinel head, in constant time.
 */
#include "Modules/Wind/Public/WindModule.h"

namespace
{
    // Answers as an absent module: no zone, no wind.
    class NullWindModule : public IWind
    {
    public:
        Vector4f ComputeTotalWindForce(const AABB&) override { return Vector4f(0.0f, 0.0f, 0.0f, 0.0f); }
        Vector3f ComputeWindVector(const AABB&, int32_t) override { return Vector3f::zero; }
        // Never linked into: an empty list whose head is in no list.
        WindZoneListNode& GetWindZones() override
        {
            m_NoZones = WindZoneListNode();
            return m_NoZones;
        }
        IWindZone* GetWindZoneInterface(GameObject&) override { return nullptr; }

    private:
        WindZoneListNode m_NoZones;
    };

    NullWindModule s_NullWindModule;
    IWind* g_WindModule = &s_NullWindModule;
}

IWind& GetWindModule()
{
    return *g_WindModule;
}

void SetWindModule(IWind* module)
{
    g_WindModule = module != nullptr ? module : &s_NullWindModule;
}

void WindZoneListNode::InsertBefore(WindZoneListNode& head)
{
    // Unlinking comes first, since this node may itself be head.previous and would otherwise link
    // to itself.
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
