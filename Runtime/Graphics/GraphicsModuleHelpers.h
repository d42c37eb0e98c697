// Small helpers of the graphics module used across the renderer: scene-object enumeration for
// lightmapping, barycentric coordinates, the matrix stacks of immediate-mode drawing and the
// "_EmissionColor" property id.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;

// Appends every live renderer that was not loaded from a file (subclasses included).
void CollectSceneRenderers(dynamic_array<BaseRenderer*>& out);

// The barycentric coordinates (u, v, w) of p in the triangle a, b, c, computed in the plane that
// drops the normal's largest component. A degenerate triangle gives infinities or NaN.
Vector3f ComputeBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);

// Up to 16 matrices; a new stack holds one identity matrix.
struct MatrixStack
{
    enum
    {
        kCapacity = 16
    };
    Matrix4x4f matrices[kCapacity];
    int32_t depth;

    MatrixStack();
};

// The nine stacks the module creates at start-up: three, then a group of six.
enum
{
    kImmediateMatrixStackCount = 9
};
MatrixStack& GetImmediateMatrixStack(int index);

// The id of "_EmissionColor", resolved when the module starts.
const FastPropertyName& GetEmissionColorPropertyName();
