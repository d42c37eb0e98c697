// The GI runtime's 88-byte light record, written by the managed light conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

struct LightDataGI
{
    // Light types and modes of the record.
    enum : uint8_t
    {
        kDirectional = 0,
        kPoint = 1,
        kSpot = 2,
        kRectangle = 3,
        kDisc = 4
    };
    enum : uint8_t
    {
        kModeRealtime = 0,
        kModeNotBaked = 3
    };

    int32_t instanceID;
    // Colour x intensity, normalised by its largest component, which follows as the intensity.
    float color[4];
    float indirectColor[4];
    float orientation[4];
    float position[3];
    float range;
    float coneAngle;
    float innerConeAngle;
    float shape0;
    float shape1;
    uint8_t type;
    uint8_t mode;
    uint8_t shadow;
    uint8_t falloff;

    // SpookyHash of the 84 bytes after the instance ID, seeds 0: records that differ only in
    // instance ID hash alike.
    Hash128 GetHash() const;
};

static_assert(sizeof(LightDataGI) == 88, "the light record is 88 bytes");
static_assert(offsetof(LightDataGI, position) == 52 && offsetof(LightDataGI, type) == 84, "light record layout");

// The attenuation curves the runtime builds its falloff tables from.
namespace LightFalloff
{
    // d2 the squared distance, r2inv the inverse squared range.
    float InverseSquaredWindowed(float d2, float r2inv);
    float InverseSquared(float d2);
}
