/*
 * Builds short-lived renderers from a matrix, bounds and a material, and keeps them in a list that
 * owns them. A renderer is set up first, because Add copies its layer, shadow mode and world box
 * into the list's arrays; AddAsRenderNode later turns it into a node of a render queue. The list's
 * renderer, node and bounds arrays run in parallel, so one index names the same renderer in all
 * three. Renderers leave through Resize, which destroys them from the tail, or on being refused by
 * a locked list.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // One NaN or infinite component in the centre or the extents is enough to fail.
    bool IsFiniteBounds(const AABB& bounds)
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) &&
            std::isfinite(e.y) && std::isfinite(e.z);
    }

    // Bit 2: odd negative scale; the other bits tell no scale, uniform or non-uniform scale.
    uint32_t ClassifyMatrix(const Matrix4x4f& m)
    {
        // The lengths compared are squared, so no root is needed. Scale (2,2,2) gives 4,4,4 and
        // type 1; (1,2,1) gives 1,4,1 and type 2; the mirror (-1,1,1) gives 1,1,1 and a negative
        // triple product, so type 4.
        const float kTolerance = 1e-5f;
        const Vector3f x(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
        const Vector3f y(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
        const Vector3f z(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        const float sx = Dot(x, x), sy = Dot(y, y), sz = Dot(z, z);
        uint32_t type = 0;
        if (std::fabs(sx - sy) > kTolerance || std::fabs(sx - sz) > kTolerance)
            type |= 2;
        else if (std::fabs(sx - 1.0f) > kTolerance)
            type |= 1;
        // The triple product is the determinant of the 3x3 part; it is negative when an odd number
        // of axes is mirrored, which reverses triangle winding.
        if (Dot(Cross(x, y), z) < 0.0f)
            type |= 4;
        return type;
    }

    const char kAddAfterCullingMessage[] =
        "Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as "
        "OnPreRender, called Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in "
        "the frame, to in OnPreCull, for example.";
}

AABB GetInvalidRendererBounds()
{
    // Finite products, so no NaN reaches the plane tests.
    const float most = -std::numeric_limits<float>::max();
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(most, most, most));
}

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Layer(0), m_Material(0)
{
    SetRendererFlagBits(kVisibleBit | kReflectionProbeMask | kLightProbeMask, kVisibleBit);
}

IntermediateRenderer::IntermediateRenderer(int32_t layer, int32_t materialInstanceID, const AABB& worldBounds)
    : BaseRenderer(kRendererIntermediate), m_Layer(layer), m_Material(materialInstanceID)
{
    // There is no matrix here, so the world box serves as the local one too.
    m_TransformInfo.worldAABB = worldBounds;
    m_TransformInfo.localAABB = worldBounds;
    // Drawn as soon as it exists, and without probes.
    SetRendererFlagBits(kVisibleBit | kReflectionProbeMask | kLightProbeMask, kVisibleBit);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID,
    int32_t layer, int32_t shadowCastingMode, bool receiveShadows)
{
    m_Material = materialInstanceID;
    // A negative layer goes to 0 too: culling shifts the mask by the layer.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    // The mode is masked to two bits so that a larger value can't spill into neighbouring flags: 5
    // is stored as 1.
    const uint32_t flags = (uint32_t(shadowCastingMode & 3) << kShadowCastingShift) |
        (receiveShadows ? uint32_t(kReceiveShadowsBit) : 0u) | uint32_t(kVisibleBit);
    SetRendererFlagBits(kShadowCastingMask | kReceiveShadowsBit | (7u << 9) | kVisibleBit, flags);
    m_TransformInfo.worldMatrix = matrix;
    // With both matrices equal, the renderer shows no movement since the previous frame.
    m_TransformInfo.prevWorldMatrix = matrix;
    m_TransformInfo.transformType = ClassifyMatrix(matrix);
    if (IsFiniteBounds(localBounds))
    {
        m_TransformInfo.localAABB = localBounds;
        const Vector3f& c = localBounds.GetCenter();
        const Vector3f& e = localBounds.GetExtent();
        // The box around the transformed box: absolute matrix entries keep rotated or mirrored
        // axes from cancelling out. A quarter turn about z takes extents (1,2,3) to (2,1,3).
        Vector3f center = matrix.MultiplyPoint3(c);
        Vector3f extent;
        for (int row = 0; row < 3; ++row)
            extent[row] = std::fabs(matrix.Get(row, 0)) * e.x + std::fabs(matrix.Get(row, 1)) * e.y +
                std::fabs(matrix.Get(row, 2)) * e.z;
        m_TransformInfo.worldAABB = AABB(center, extent);
    }
    else
    {
        m_TransformInfo.localAABB = GetInvalidRendererBounds();
        m_TransformInfo.worldAABB = GetInvalidRendererBounds();
    }
}

// Appends one node to the queue and returns its index, which is the last one as long as no helper
// called here adds a further node.
int32_t IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    RenderNode& node = queue.Add();
    FillRenderNodeTransform(*this, queue.GetPreparingLodFade(), node);
    SharedMeshData* geometry = GetSharedGeometry();
    FillRenderNodeGeometry(&geometry, 1, queue, node);
    node.lodMask = 0;
    node.instanceID = 0;
    ClearRenderNodeProbes(node);
    FillRenderNodeMaterials(*this, queue, node);
    // Written after the helper has run, so the node ends up with this renderer's own material.
    node.material = m_Material;
    node.customData = nullptr;
    node.drawCallback = nullptr;
    node.motionVectorDrawCallback = nullptr;
    node.customCallback = nullptr;
    node.cleanup = nullptr;
    node.batchWordA = 0;
    node.batchWordB = 0;
    return int32_t(queue.size() - 1);
}

// The object is gone after this call. The label must be the one it was allocated with; the list
// passes its own.
void IntermediateRenderer::DestroyRenderer(MemLabelId label)
{
    LUDEX_DELETE(this, label);
}

IntermediateRenderers::IntermediateRenderers(MemLabelId label)
    : m_Renderers(label), m_Nodes(label), m_Bounds(label), m_Label(label), m_Lock(0)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Resize(0);
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    if (IsLocked())
    {
        LUDEX_LOG_ERROR("%s", kAddAfterCullingMessage);
        // The caller hands the renderer over; refused, nothing else would ever free it.
        renderer->DestroyRenderer(m_Label);
        return;
    }
    // Value-initialized, so the LOD fields, the removed mark and the will-render flag start at
    // zero.
    SceneNode node{};
    node.renderer = renderer;
    node.layer = renderer->GetLayer();
    node.shadowCastingMode = uint8_t(renderer->GetShadowCastingMode());
    node.dynamicOccludee = 1;
    node.staticIndex = -1;
    m_Renderers.push_back(renderer);
    m_Nodes.push_back(node);
    // A copy taken now: bounds changed on the renderer afterwards don't reach the list.
    m_Bounds.push_back(renderer->GetWritableTransformInfo().worldAABB);
}

void IntermediateRenderers::Resize(size_t n)
{
    // Shrinks but doesn't grow. With five renderers, Resize(3) destroys those at 3 and 4 and keeps
    // 0 to 2; Resize(5) or more does nothing.
    if (n >= m_Renderers.size())
        return;
    for (size_t i = n; i < m_Renderers.size(); ++i)
        m_Renderers[i]->DestroyRenderer(m_Label);
    // The tail's pointers dangle by now, so all three arrays are cut to the same length at once.
    m_Renderers.resize_uninitialized(n);
    m_Nodes.resize_initialized(n);
    m_Bounds.resize_initialized(n);
}
