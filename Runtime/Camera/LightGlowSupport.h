// What halos and lens flares share: their 24-byte vertex, the linear-space colour decode of a
// gamma colour, the camera-facing basis of their world-space (stereo) quads, and the pair of
// transform-replacement systems through which each manager follows its lights' transforms.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Light;
class Transform;
struct TransformAccess;

struct LightGlowVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LightGlowVertex) == 24, "halo and flare vertices are 24 bytes");

// Red, green and blue decoded from sRGB and quantised again; alpha unchanged.
ColorRGBA32 GlowColorToLinear(ColorRGBA32 color);

// Runs `function` for indices 0..count-1 on job workers and waits; inline without a job queue.
void RunGlowJobs(void (*function)(void* userData, unsigned index), void* userData, int count);

// Two unit axes of a plane through `centre` facing `eye`: the first perpendicular to `up` and the
// view direction, the second completing the plane.
void GetCameraFacingAxes(const Vector3f& centre, const Vector3f& eye, const Vector3f& up, Vector3f& axisX,
    Vector3f& axisY);
// The world y axis, or the x axis when the view direction from `eye` to `centre` is parallel to y.
Vector3f GetGlowUpReference(const Vector3f& centre, const Vector3f& eye);

// Two systems named by `nameFormat` with indices 0 and 1, told of replaced transforms; `replaced`
// gets the light on the new transform's game object and the transform.
class LightTransformReplacementSystems
{
public:
    typedef void (*ReplacedCallback)(Light& light, Transform& transform);

    void Register(const char* nameFormat, void (*dispatchCallback)(const TransformAccess*, uint32_t));
    void Unregister();
    // Moves the system's interest from `from` to `to` (either may be null).
    void MoveInterest(int32_t system, Transform* from, Transform* to) const;
    // Calls `replaced` for each dispatched transform whose game object has a light.
    static void ForEachReplacedLight(const TransformAccess* accesses, uint32_t count, ReplacedCallback replaced);

private:
    int32_t m_Handles[2] = {-1, -1};
};
