#include "Runtime/Camera/RenderManager.h"

namespace
{
    RenderManager::OnRenderObjectCallback g_OnRenderObjectCallback = nullptr;
}

RenderManager::RenderManager()
{
    m_OnRenderObjects.prev = &m_OnRenderObjects;
    m_OnRenderObjects.next = &m_OnRenderObjects;
}

RenderManager::~RenderManager()
{
    while (m_OnRenderObjects.next != &m_OnRenderObjects)
        static_cast<BehaviourListNode*>(m_OnRenderObjects.next)->RemoveFromList();
}

void RenderManager::AddOnRenderObject(BehaviourListNode& node)
{
    node.RemoveFromList();
    node.prev = m_OnRenderObjects.prev;
    node.next = &m_OnRenderObjects;
    m_OnRenderObjects.prev->next = &node;
    m_OnRenderObjects.prev = &node;
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (g_OnRenderObjectCallback == nullptr)
        return;
    BehaviourListIterator iterator(m_OnRenderObjects);
    while (BehaviourListNode* node = iterator.GetNext())
        g_OnRenderObjectCallback(*node->behaviour);
}

size_t RenderManager::GetOnRenderObjectCount() const
{
    size_t count = 0;
    for (const BehaviourListLink* l = m_OnRenderObjects.next; l != &m_OnRenderObjects; l = l->next)
        ++count;
    return count;
}

void RenderManager::SetOnRenderObjectCallback(OnRenderObjectCallback callback)
{
    g_OnRenderObjectCallback = callback;
}

RenderManager& GetRenderManager()
{
    static RenderManager manager;
    return manager;
}
