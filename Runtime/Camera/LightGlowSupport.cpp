/*
 * Provides the colour, job, quad-basis and transform-tracking helpers for glow quads. The up
 * vector from GetGlowUpReference suits GetCameraFacingAxes, whose first cross product vanishes
 * when up and view direction line up. The tracking class keeps two dispatch handles that Register
 * fills; MoveInterest ignores a system without a handle, so Register has to run first.
 */
#include "Runtime/Camera/LightGlowSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

ColorRGBA32 GlowColorToLinear(ColorRGBA32 color)
{
    // A channel of 128 becomes 0.502, decodes to about 0.216 and is stored as 55.
    for (int i = 0; i < 3; ++i)
        color[i] = NormalizedToByte(GammaToLinearSpace(color[i] / 255.0f));
    return color;
}

void RunGlowJobs(void (*function)(void* userData, unsigned index), void* userData, int count)
{
    if (count <= 0)
        return;
    if (!JobQueueExists())
    {
        for (int i = 0; i < count; ++i)
            function(userData, unsigned(i));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, function, userData, count);
    // The jobs use the caller's userData pointer, so it must stay valid until this wait returns.
    SyncFence(fence);
}

Vector3f GetGlowUpReference(const Vector3f& centre, const Vector3f& eye)
{
    const Vector3f toEye = eye - centre;
    const Vector3f y(0.0f, 1.0f, 0.0f);
    // The left side is the squared length times the squared sine of the angle to y, so sines up to
    // about 1e-6 count as parallel at any distance. An eye at the centre also ends up here.
    if (SqrMagnitude(Cross(toEye, y)) <= 1e-12f * std::max(SqrMagnitude(toEye), 1e-30f))
        return Vector3f(1.0f, 0.0f, 0.0f);
    return y;
}

void GetCameraFacingAxes(const Vector3f& centre, const Vector3f& eye, const Vector3f& up, Vector3f& axisX,
    Vector3f& axisY)
{
    Vector3f forward = eye - centre;
    const float length = Magnitude(forward);
    forward = length > 1e-20f ? forward / length : Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f x = Cross(up, forward);
    const float xLength = Magnitude(x);
    x = xLength > 1e-20f ? x / xLength : Vector3f(1.0f, 0.0f, 0.0f);
    axisX = x;
    // Perpendicular unit inputs give a unit result without normalising: forward +z and x +x yield
    // +y.
    axisY = Cross(forward, x);
}

void LightTransformReplacementSystems::Register(const char* nameFormat,
    void (*dispatchCallback)(const TransformAccess*, uint32_t))
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    for (int i = 0; i < 2; ++i)
    {
        // A handle that is already held is kept, so a repeated call does not register that system
        // twice.
        if (m_Handles[i] >= 0)
            continue;
        char name[96];
        std::snprintf(name, sizeof(name), nameFormat, i);
        m_Handles[i] = dispatch.RegisterSystem(name, kHierarchyEventTransformReplaced, dispatchCallback);
    }
}

void LightTransformReplacementSystems::Unregister()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    for (int32_t& handle : m_Handles)
        if (handle >= 0)
            dispatch.UnregisterSystem(handle);
}

void LightTransformReplacementSystems::MoveInterest(int32_t system, Transform* from, Transform* to) const
{
    if (system < 0 || system > 1 || m_Handles[system] < 0 || from == to)
        return;
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    for (Transform* transform : {from, to})
    {
        if (transform == nullptr)
            continue;
        const TransformAccess access = transform->GetTransformAccess();
        // The last argument is false for the old transform and true for the new one.
        if (access.hierarchy != nullptr)
            dispatch.SetSystemInterested(*access.hierarchy, access.index, m_Handles[system], transform == to);
    }
}

void LightTransformReplacementSystems::ForEachReplacedLight(const TransformAccess* accesses, uint32_t count,
    ReplacedCallback replaced)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->owners[accesses[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr)
            replaced(*light, *transform);
    }
}
