// The shadow fade values the shaders read: the culling sphere's offset, the fade centre and type, and
// the shadow data vector.
#include "Runtime/Camera/ShadowCulling.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"

float GetShadowCullingSphereOffset(bool orthographic, float fieldOfView, float value)
{
    // At 60 degrees this gives 0.4 * (1 - 60 / 180), about 0.267, and it falls to 0 at 180. An
    // orthographic camera ignores the angle and gets the given value back.
    return orthographic ? value : 0.4f * std::min(1.0f - fieldOfView / 180.0f, 1.0f);
}

void GetShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& out, float& shadowDistance, float& fadeDistance)
{
    const Vector3f& c = data.cullingSphereCenter;
    out = Vector4f(c.x, c.y, c.z, data.useCullingSphere ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    fadeDistance = data.useCullingSphere ? data.cullingSphereRadius : data.shadowDistance;
}

Vector4f CalculateShadowFadeData(const Camera& camera, const ShadowCullData& data, Vector4f& centerAndType)
{
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    GetShadowFadeCenterAndType(data, centerAndType, shadowDistance, fadeDistance);
    Vector4f fade(0, 0, 0, 0);
    CalculateLightShadowData(camera, fade, 1.0f, shadowDistance, fadeDistance);
    return fade;
}

float ShadowMaskDistanceFade(const Vector4f& fadeData, float distance)
{
    const float v = distance * fadeData.z + fadeData.w;
    // With z 0.05 and w -4, a distance of 70 gives v = -0.5 and returns 1, 90 returns 0.5, and 100
    // or more returns 0.
    return v < 0.0f ? 1.0f : 1.0f - std::min(v, 1.0f);
}

void CalculateLightShadowData(const Camera& camera, Vector4f& out, float strength, float shadowDistance,
    float fadeDistance)
{
    out.x = 1.0f - strength;
    if (fadeDistance > 0.0f)
    {
        // The fade covers the last fifth of the shadow distance: with both distances 100 it starts
        // at 80, so z is 1 / 20 and w is -4.
        const float start = fadeDistance - 0.2f * shadowDistance;
        out.z = 1.0f / (fadeDistance - start);
        out.y = camera.GetFarClipPlane() / shadowDistance;
        out.w = -start * out.z;
    }
    else
    {
        // With z 0 and w 1, ShadowMaskDistanceFade returns 0 whatever the distance.
        out.y = kInfinity;
        out.z = 0.0f;
        out.w = 1.0f;
    }
}
