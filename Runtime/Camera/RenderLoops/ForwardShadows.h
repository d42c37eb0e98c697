// The shadows of the forward loop's opaque list: each shadowed visible light gets its map (from the
// camera's maps of this render, or prepared and rendered now for the list's shadow receivers), and
// the main light's map, matrices and fade values are set for the receivers' base passes.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;

struct ForwardShadowState
{
    // The light whose map the receivers sample, or null.
    const SharedLightData* shadowedLight = nullptr;
    int32_t lightType = 0;
    int32_t shadowType = 0;
    int32_t shadowProjection = 0;
    bool softShadows = false;
};

// Renders the maps (the camera's target and matrices are set up again afterwards) and leaves the
// main shadowed light's values in the device built-ins and `context`.
ForwardShadowState RenderForwardShadows(RenderLoopContext& loopContext, const dynamic_array<RenderObjectData>& objects,
    ShaderPassContext& context);
// The shadow keywords of one receiver's base pass lit by `mainLight`.
void SetForwardReceiverShadowKeywords(const ForwardShadowState& state, const SharedLightData* mainLight,
    bool receivesShadows, ShaderKeywordSet& keywords);
