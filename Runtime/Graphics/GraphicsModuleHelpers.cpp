/*
 * Gathers unrelated helpers, of which the matrix stacks and the emission property id are shared
 * state. That state is set up by a callback registered with the runtime's start-up, so the stacks
 * and the id are to be used only after it has run.
 */
#include "Runtime/Graphics/GraphicsModuleHelpers.h"

#include <cmath>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

void CollectSceneRenderers(dynamic_array<BaseRenderer*>& out)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Renderer>(), objects);
    // Results are appended, so whatever the caller already had in the array stays. The cast relies
    // on the search having been made for Renderer.
    for (Object* object : objects)
        if (!object->IsPersistent())
            out.push_back(static_cast<Renderer*>(object));
}

namespace
{
    // Twice the signed area of the triangle p, q, r in a plane.
    float SignedArea2D(float px, float py, float qx, float qy, float rx, float ry)
    {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    }
}

Vector3f ComputeBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    const float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    float areaU, areaV, r;
    // Dropping the largest component keeps the projected triangle as big as possible, so the
    // divisor r stays away from zero.
    if (ax >= ay && ax >= az)
    {
        areaU = SignedArea2D(p.y, p.z, b.y, b.z, c.y, c.z);
        areaV = SignedArea2D(p.y, p.z, c.y, c.z, a.y, a.z);
        r = nx;
    }
    else if (ay >= az)
    {
        areaU = SignedArea2D(p.x, p.z, b.x, b.z, c.x, c.z);
        areaV = SignedArea2D(p.x, p.z, c.x, c.z, a.x, a.z);
        // Projecting onto x and z in that order reverses the winding, hence the minus sign.
        r = -ny;
    }
    else
    {
        areaU = SignedArea2D(p.x, p.y, b.x, b.y, c.x, c.y);
        areaV = SignedArea2D(p.x, p.y, c.x, c.y, a.x, a.y);
        r = nz;
    }
    // For a (0,0,0), b (1,0,0), c (0,1,0) and p (0.25,0.25,0), r is 1 and the areas are 0.5 and
    // 0.25, giving (0.5, 0.25, 0.25).
    const float u = areaU / r;
    const float v = areaV / r;
    return Vector3f(u, v, 1.0f - u - v);
}

MatrixStack::MatrixStack() : depth(1)
{
    matrices[0] = Matrix4x4f(Matrix4x4f::IdentityTag());
}

namespace
{
    MatrixStack s_ImmediateStacks[3];
    MatrixStack s_ImmediateStackGroup[kImmediateMatrixStackCount - 3];
    FastPropertyName s_EmissionColor;

    void InitializeGraphicsModuleHelpers(void*)
    {
        for (MatrixStack& stack : s_ImmediateStacks)
            stack = MatrixStack();
        for (MatrixStack& stack : s_ImmediateStackGroup)
            stack = MatrixStack();
        s_EmissionColor.Init("_EmissionColor");
    }

    RegisterRuntimeInitializeAndCleanup s_GraphicsModuleHelpersRegistration(InitializeGraphicsModuleHelpers, nullptr);
}

MatrixStack& GetImmediateMatrixStack(int index)
{
    // Out-of-range indices are clamped: -1 gives stack 0, and 9 or more gives entry 5 of the
    // group, the same as index 8.
    if (index < 3)
        return s_ImmediateStacks[index < 0 ? 0 : index];
    return s_ImmediateStackGroup[index >= kImmediateMatrixStackCount ? kImmediateMatrixStackCount - 4 : index - 3];
}

const FastPropertyName& GetEmissionColorPropertyName()
{
    return s_EmissionColor;
}
