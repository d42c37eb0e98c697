#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<RendererScene> s_RendererScene(kMemRenderer, 16, "Renderers", "RendererScene");

RendererScene& GetRendererScene()
{
    return *s_RendererScene;
}

RendererScene::RendererScene()
    : m_Nodes(kMemRenderer)
    , m_Bounds(kMemRenderer)
    , m_Visibility(kMemRenderer)
    , m_PendingAdd(kMemRenderer)
    , m_PendingRemovals(kMemRenderer)
    , m_IntermediateRenderers(kMemRenderer)
    , m_IterationLock(0)
    , m_StaticCount(0)
{
}

int32_t RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (IsLocked())
    {
        if (!IsPendingAdd(renderer))
            m_PendingAdd.push_back(&renderer);
        return -1;
    }
    const int32_t handle = int32_t(m_Nodes.size());
    SceneNode node{};
    node.renderer = &renderer;
    node.dynamicOccludee = 1;
    node.staticIndex = -1;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= int32_t(m_Nodes.size()))
    {
        LUDEX_LOG_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    BaseRenderer* renderer = node.renderer;
    if (IsLocked())
    {
        // The renderer may be gone before the removal settles: nothing reads it through the node.
        node.removed = 1;
        node.renderer = nullptr;
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    if (handle < m_StaticCount)
    {
        // Baked occlusion data indexes the static slots: keep the slot, empty.
        node.renderer = nullptr;
        m_Visibility[size_t(handle)] = 0;
        return renderer;
    }
    SwapRemove(handle);
    return renderer;
}

void RendererScene::SwapRemove(int32_t handle)
{
    const int32_t last = int32_t(m_Nodes.size()) - 1;
    // An empty last node moves too: dropping it instead would leave the removed node in place.
    if (handle != last)
    {
        m_Nodes[size_t(handle)] = m_Nodes[size_t(last)];
        m_Bounds[size_t(handle)] = m_Bounds[size_t(last)];
        m_Visibility[size_t(handle)] = m_Visibility[size_t(last)];
        if (BaseRenderer* moved = m_Nodes[size_t(handle)].renderer)
            moved->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererScene::RemoveFromPendingAdd(BaseRenderer& renderer)
{
    auto it = std::find(m_PendingAdd.begin(), m_PendingAdd.end(), &renderer);
    if (it != m_PendingAdd.end())
        m_PendingAdd.erase(it);
}

bool RendererScene::IsPendingAdd(const BaseRenderer& renderer) const
{
    return std::find(m_PendingAdd.begin(), m_PendingAdd.end(), &renderer) != m_PendingAdd.end();
}

void RendererScene::SetLocked(bool locked)
{
    m_IterationLock += locked ? 1 : -1;
    m_IntermediateRenderers.SetLocked(locked);
}

void RendererScene::EndCulling()
{
    SetLocked(false);
    if (!IsLocked())
        ApplyPendingChanges();
}

void RendererScene::ApplyPendingChanges()
{
    if (!m_PendingRemovals.empty())
    {
        // Highest first, so that no move touches a handle still to be removed.
        std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
        for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        {
            const int32_t handle = m_PendingRemovals[i];
            if (handle < int32_t(m_Nodes.size()))
                RemoveRenderer(handle);
        }
        m_PendingRemovals.clear();
    }
    // A renderer may leave the list (or queue others) while it registers.
    while (!m_PendingAdd.empty())
    {
        BaseRenderer* renderer = m_PendingAdd.front();
        m_PendingAdd.erase(m_PendingAdd.begin());
        renderer->RefreshSceneState(false);
    }
}

void RendererScene::NotifyVisible(const int32_t* staticIndices, size_t staticCount, const int32_t* dynamicIndices,
    size_t dynamicCount)
{
    const size_t count = m_Visibility.size();
    for (size_t i = 0; i < staticCount; ++i)
        if (size_t(staticIndices[i]) < count)
            m_Visibility[size_t(staticIndices[i])] |= kVisibleNow;
    for (size_t i = 0; i < dynamicCount; ++i)
    {
        const size_t index = size_t(m_StaticCount) + size_t(dynamicIndices[i]);
        if (dynamicIndices[i] >= 0 && index < count)
            m_Visibility[index] |= kVisibleNow;
    }
    // Locked: a message handler that changes the scene only queues its change.
    SetLocked(true);
    for (size_t i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = m_Nodes[i].renderer;
        if (m_Visibility[i] != kVisibleNow || renderer == nullptr || m_Nodes[i].removed)
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        renderer->BecameVisible();
    }
    SetLocked(false);
}

void RendererScene::NotifyInvisibleAndApply()
{
    SetLocked(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        BaseRenderer* renderer = m_Nodes[i].renderer;
        // Visible last frame only; a renderer removed meanwhile was told when it left.
        if ((m_Visibility[i] & (kVisibleNow | kVisibleLastFrame)) == kVisibleLastFrame && renderer != nullptr &&
            !m_Nodes[i].removed && renderer->IsVisibleInScene())
            renderer->BecameInvisible();
    }
    for (uint8_t& bits : m_Visibility)
        bits = uint8_t((bits & kVisibleNow) << 1);
    EndCulling();
}
