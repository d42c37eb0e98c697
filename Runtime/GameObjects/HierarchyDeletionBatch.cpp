/*
 * Holds raw pointers until room runs out, Flush is called or the destructor runs, so a queued
 * object must stay alive until then.
 */
#include "Runtime/GameObjects/HierarchyDeletionBatch.h"

#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"

void (*HierarchyDeletionBatch::s_WillDeleteHook)(Object* object) = nullptr;

HierarchyDeletionBatch::HierarchyDeletionBatch(size_t count)
    : m_Objects(kMemTempAlloc), m_Capacity(count < kMaxBatchSize ? count : kMaxBatchSize)
{
    m_Objects.reserve(m_Capacity);
}

void HierarchyDeletionBatch::Add(Object* object)
{
    if (object == nullptr)
        return;
    // With a count of 10, the eleventh object flushes the first ten and raises the room to 256; a
    // count of 0 does so at the first object.
    if (m_Objects.size() >= m_Capacity)
    {
        Flush();
        m_Capacity = kMaxBatchSize;
        m_Objects.reserve(m_Capacity);
    }
    m_Objects.push_back(object);
}

void HierarchyDeletionBatch::Flush()
{
    for (Object* object : m_Objects)
    {
        if (s_WillDeleteHook != nullptr)
            s_WillDeleteHook(object);
        // A component leaves its game object's list first, so the components destroyed after it
        // never see a freed neighbour.
        if (Component* component = dynamic_ludex_cast<Component>(object))
            if (GameObject* owner = component->GetGameObjectPtr())
            {
                // Looked up afresh because earlier removals shift the positions.
                const int index = owner->GetComponentIndex(component);
                if (index >= 0)
                    owner->RemoveComponentAtIndex(index);
            }
        Object::DestroyObject(object);
    }
    // Without this, the destructor's Flush would destroy the same objects again.
    m_Objects.clear();
}
