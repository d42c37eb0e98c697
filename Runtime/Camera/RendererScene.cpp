#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<RendererScene> s_RendererScene(kMemRenderer, 16, "Renderers", "RendererScene");

RendererScene& GetRendererScene()
{
    return *s_RendererScene;
}

RendererScene::RendererScene()
    : m_Nodes(kMemRenderer)
    , m_Bounds(kMemRenderer)
    , m_PendingAdd(kMemRenderer)
    , m_IntermediateRenderers(kMemRenderer)
    , m_Culling(false)
    , m_HasRemoved(false)
{
}

int32_t RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (m_Culling)
    {
        if (!IsPendingAdd(renderer))
            m_PendingAdd.push_back(&renderer);
        return -1;
    }
    const int32_t handle = int32_t(m_Nodes.size());
    SceneNode node{};
    node.renderer = &renderer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    return handle;
}

void RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= int32_t(m_Nodes.size()))
        return;
    if (m_Culling)
    {
        m_Nodes[size_t(handle)].removed = 1;
        m_Nodes[size_t(handle)].renderer = nullptr;
        m_HasRemoved = true;
        return;
    }
    SwapRemove(handle);
}

void RendererScene::SwapRemove(int32_t handle)
{
    const int32_t last = int32_t(m_Nodes.size()) - 1;
    if (handle != last)
    {
        m_Nodes[size_t(handle)] = m_Nodes[size_t(last)];
        m_Bounds[size_t(handle)] = m_Bounds[size_t(last)];
        if (BaseRenderer* moved = m_Nodes[size_t(handle)].renderer)
            moved->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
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

void RendererScene::BeginCulling()
{
    m_Culling = true;
}

void RendererScene::EndCulling()
{
    m_Culling = false;
    if (m_HasRemoved)
    {
        m_HasRemoved = false;
        for (int32_t i = int32_t(m_Nodes.size()) - 1; i >= 0; --i)
            if (m_Nodes[size_t(i)].removed)
                SwapRemove(i);
    }
    // A renderer may leave the list (or queue others) while it registers.
    while (!m_PendingAdd.empty())
    {
        BaseRenderer* renderer = m_PendingAdd.front();
        m_PendingAdd.erase(m_PendingAdd.begin());
        renderer->RefreshSceneState(false);
    }
}
