// The records renderers read of reflection probes: each probe's published record and box, the
// camera's visible-probe entries, and the per-renderer record of the two probes it blends.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ReflectionProbeBounds
{
    Vector3f center;
    Vector3f halfExtents;
};

// One probe as published for rendering.
struct ReflectionProbeRenderRecord
{
    int32_t texture = 0;
    Vector4f decodeValues;
    Vector3f boxOffset;
    float blendDistance = 0.0f;
    Matrix4x4f transform = Matrix4x4f::identity;
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    bool boxProjection = false;
    bool isAnchor = false;
    int32_t probeInstanceID = 0;
    uint64_t sceneMask = ~uint64_t(0);
    uint32_t cullingMask = ~0u;
};

// An element of a camera's visible-probe list.
struct CameraReflectionProbe
{
    ReflectionProbeRenderRecord record;
    ReflectionProbeBounds bounds;
    // The probe's index in the probe data set.
    int64_t probeIndex = -1;
    bool visible = false;
};

// One probe of a renderer's record; w of `position` is the box-projection flag (1 or 0).
struct ReflectionProbeEntry
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    int32_t textureID = 0;
    Vector4f hdrDecode;
    Vector4f position;
};

// A renderer's two probes and the weight of the first; compared byte for byte.
struct ReflectionProbeRecord
{
    ReflectionProbeEntry probes[2];
    float blendFactor = 1.0f;
};

// Compared byte for byte: no padding.
static_assert(sizeof(ReflectionProbeEntry) == 15 * sizeof(float));
static_assert(sizeof(ReflectionProbeRecord) == 31 * sizeof(float));
