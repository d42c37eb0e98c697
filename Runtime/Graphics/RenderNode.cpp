#include "Runtime/Graphics/RenderNode.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Label(label)
    , m_Nodes(label)
    , m_Scratch(label)
    , m_Fences(kMemDynamicArray)
    , m_NodeCount(0)
    , m_ExtraNodeCount(0)
    , m_PreparingLodFade(0)
    , m_LightProbeContext(nullptr)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Clear(false);
}

RenderNode& RenderNodeQueue::Add()
{
    if (size_t(m_NodeCount) < m_Nodes.size())
        m_Nodes[size_t(m_NodeCount)] = RenderNode();
    else
        m_Nodes.emplace_back();
    return m_Nodes[size_t(m_NodeCount++)];
}

void RenderNodeQueue::ReleaseNode(RenderNode& node)
{
    if (node.cleanup)
        node.cleanup(node);
    if (node.materials != nullptr)
    {
        for (int32_t i = 0; i < node.materialCount; ++i)
            if (SharedMaterialData* data = node.materials[i].sharedMaterialData)
                data->Release();
        node.materials = nullptr;
    }
}

void RenderNodeQueue::Clear(bool keepMemory)
{
    SyncFences();
    const size_t written = std::min(m_Nodes.size(), size_t(m_NodeCount) + size_t(m_ExtraNodeCount));
    for (size_t i = 0; i < written; ++i)
        ReleaseNode(m_Nodes[i]);
    if (keepMemory)
        m_Nodes.clear();
    else
        m_Nodes.clear_dealloc();
    for (void* block : m_Scratch)
        LUDEX_FREE(m_Label, block);
    m_Scratch.clear();
    m_NodeCount = 0;
    m_ExtraNodeCount = 0;
}

void* RenderNodeQueue::AllocateScratch(size_t bytes)
{
    void* block = LUDEX_MALLOC(m_Label, bytes == 0 ? 1 : bytes);
    m_Scratch.push_back(block);
    return block;
}

void RenderNodeQueue::AddFence(const JobFence& fence)
{
    m_Fences.push_back(fence);
}

void RenderNodeQueue::SyncFences()
{
    for (JobFence& fence : m_Fences)
        SyncFence(fence);
    m_Fences.clear();
}

void RenderNodeQueue::ResizeForPreparation(size_t upperBound)
{
    if (m_Nodes.size() < upperBound)
        m_Nodes.resize_initialized(upperBound);
}

void RenderNodeQueue::SetNodeCount(int32_t count)
{
    m_NodeCount = count;
}
