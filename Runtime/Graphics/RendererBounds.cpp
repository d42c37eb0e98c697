/*
 * Carries the renderer's local box through world space into its own transform's space; the two
 * differ when the renderer draws with a static batch root's matrix.
 */
#include "Runtime/Graphics/RendererBounds.h"

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

bool GetRendererBoundsInLocalSpace(const GameObject& gameObject, AABB& out)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (!renderer)
    {
        out = AABB();
        return false;
    }
    const TransformInfo& info = renderer->GetTransformInfo();
    const Vector3f& extent = info.localAABB.GetExtent();
    // Only three zero extents count as empty; a flat quad still has bounds.
    if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
    {
        out = AABB();
        return false;
    }
    Matrix4x4f toLocal;
    MultiplyMatrices4x4(renderer->GetTransform().GetWorldToLocalMatrix(), info.worldMatrix, toLocal);
    TransformAABB(info.localAABB, toLocal, out);
    return true;
}
