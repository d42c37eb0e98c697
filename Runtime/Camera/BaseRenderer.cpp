#include "Runtime/Camera/BaseRenderer.h"

BaseRenderer::BaseRenderer(RendererType type)
    : m_StaticBatchInfo{0, 0}
    , m_SortingKey(kDefaultSortingKey)
    , m_SortingGroupWord(kNoSortingGroup << 12)
    , m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f}
    , m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f}
    , m_LightmapIndex(kNoLightmap)
    , m_LightmapIndexDynamic(kNoLightmap)
    , m_RendererFlags((uint32_t(type) & kRendererTypeMask) | (1u << kShadowCastingShift) | kReceiveShadowsBit |
          (1u << kMotionVectorShift) | (1u << kReflectionProbeShift) | (1u << kLightProbeShift) | kDynamicOccludeeBit)
    , m_RenderingLayerMask(1)
    , m_RendererPriority(0)
    , m_SceneHandle(-1)
{
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.prevWorldMatrix.SetIdentity();
    m_TransformInfo.transformType = 0;
}
