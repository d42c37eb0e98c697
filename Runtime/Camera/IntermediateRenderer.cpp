#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"

IntermediateRenderer::IntermediateRenderer(int32_t layer, int32_t materialInstanceID, const AABB& worldBounds)
    : BaseRenderer(kRendererIntermediate), m_Layer(layer), m_Material(materialInstanceID)
{
    m_TransformInfo.worldAABB = worldBounds;
    m_TransformInfo.localAABB = worldBounds;
    // Drawn as soon as it exists, and without probes.
    SetRendererFlagBits(kVisibleBit | kReflectionProbeMask | kLightProbeMask, kVisibleBit);
}

IntermediateRenderers::IntermediateRenderers(MemLabelId label) : m_Renderers(label), m_Bounds(label), m_Label(label) {}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    m_Renderers.push_back(renderer);
    m_Bounds.push_back(renderer->GetWritableTransformInfo().worldAABB);
}

void IntermediateRenderers::Clear(size_t startIndex)
{
    if (startIndex >= m_Renderers.size())
        return;
    for (size_t i = startIndex; i < m_Renderers.size(); ++i)
        LUDEX_DELETE(m_Renderers[i], m_Label);
    m_Renderers.resize_uninitialized(startIndex);
    m_Bounds.resize_initialized(startIndex);
}
