// The shadows of the forward loop's opaque list: each shadowed visible light gets its map (from the
// camera's maps of this render, or prepared and rendered now for the list's shadow receivers), and
// the main light's map, matrices and fade values are set for the receivers' base passes. With the
// tier's cascaded (screen-space) shadows and a camera depth texture, the main light's map is
// collected into a screen-space mask that the receivers sample instead.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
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
    // The screen-space mask receivers sample instead of the map, or null.
    RenderTexture* screenSpaceMask = nullptr;
};

// Renders the maps (the camera's target and matrices are set up again afterwards) and leaves the
// main shadowed light's values in the device built-ins and `context`.
ForwardShadowState RenderForwardShadows(RenderLoopContext& loopContext, const dynamic_array<RenderObjectData>& objects,
    ShaderPassContext& context);
// Returns the screen-space mask to the pool once the list is drawn.
void ReleaseForwardShadows(ForwardShadowState& state);
// The shadow keywords of one receiver's base pass lit by `mainLight`.
void SetForwardReceiverShadowKeywords(const ForwardShadowState& state, const SharedLightData* mainLight,
    bool receivesShadows, ShaderKeywordSet& keywords);
