// The shadows of the forward loop's opaque list: each shadowed light that lights a shadow receiver
// gets its map (from the camera's maps of this render, or prepared and rendered now for the
// receivers it lights), the main light's map, matrices and fade values are set for the receivers'
// base passes, and each additional light's for its additional-light pass. With the
// tier's cascaded (screen-space) shadows and a camera depth texture, the main light's map is
// collected into a screen-space mask that the receivers sample instead.
#pragma once

#include <cstdint>

#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/ShadowMapEntry.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BuiltinShaderParamValues;
class RenderTexture;
struct ActiveLight;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;

// A light that casts shadows on some receiver of the list: the receivers' bounds and, once rendered,
// its map (shadowMap null for none), or the screen-space mask its map was collected into.
struct ForwardShadowedLight
{
    const ActiveLight* light = nullptr;
    MinMaxAABB receivers;
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow;
    // "_LightShadowData": strength and fade.
    Vector4f shadowData;
    // The map's cascades, set while this light draws.
    PersistentShadowMapEntry cascades;
    // The map was kept from earlier in this render.
    bool cached = false;
    // Owned by the entry and returned to the pool once the list is drawn; then also shadowMap.
    RenderTexture* screenSpaceMask = nullptr;
};

struct ForwardShadowState
{
    // Every shadowed light, the main one too.
    dynamic_array<ForwardShadowedLight> lights;
    // The main light's single-cascade keyword, put back after an additional light's pass.
    bool mainSingleCascade = false;
    // The light whose map the receivers sample, or null; its entry in `lights` (-1 for none).
    const SharedLightData* shadowedLight = nullptr;
    int32_t mainIndex = -1;
    int32_t lightType = 0;
    int32_t shadowType = 0;
    int32_t shadowProjection = 0;
    bool softShadows = false;
    // The main light's screen-space mask that receivers sample instead of its map, or null (its
    // entry owns it).
    RenderTexture* screenSpaceMask = nullptr;
};

// Grows the light's receiver bounds by the box, or adds an entry for it; a non-directional light whose
// reach starts beyond the shadow distance (view depth minus range) gets none.
void AddShadowReceiverBounds(const AABB& receiver, const ActiveLight& light, const Matrix4x4f& view,
    dynamic_array<ForwardShadowedLight>& lights, float shadowDistance);

// Renders the maps of the lights that cast shadows on the objects' receivers (their main light, and
// their additional per-pixel lights other than area lights while local-light shadows are built); the
// camera's target and matrices are set up again afterwards. Leaves the main shadowed light's values in
// the device built-ins and `context`.
ForwardShadowState RenderForwardShadows(RenderLoopContext& loopContext, const dynamic_array<RenderObjectData>& objects,
    const dynamic_array<int32_t>& lightOffsets, const dynamic_array<ForwardLightBlock>& lightBlocks,
    ShaderPassContext& context);
// An additional light's shadow values and keywords for one receiver's pass; false (keywords off) when
// the light has no map or the object receives no shadows. Without shadowed lights nothing changes.
bool SetupForwardAddShadows(const ForwardShadowState& state, const ActiveLight& light, bool receivesShadows,
    BuiltinShaderParamValues& builtins, ShaderPassContext& context);
// The shadows of a receiver's base pass lit by `mainLight`: a main light other than the loop's main
// shadowed light that has a map of its own sets its values and keywords, as for an additional-light
// pass, and `otherMain` records it; otherwise the loop's main light's values come back when
// `otherMain` says they were replaced, and its keywords are set.
void SetupForwardBaseShadows(const ForwardShadowState& state, const ActiveLight* mainLight, bool receivesShadows,
    uint8_t& otherMain, BuiltinShaderParamValues& builtins, ShaderPassContext& context);
// Puts the main light's values, cascades and keywords back after the additional lights' passes.
void RestoreForwardMainShadows(const ForwardShadowState& state, BuiltinShaderParamValues& builtins,
    ShaderPassContext& context);
// The light's shadow values: its map's world-to-shadow matrix and texture, for a point light its
// position and 1/range with the cube's depth projection, the strength and fade data, and the texel
// offsets of the map.
void SetLightShadowParams(const SharedLightData& light, RenderTexture& shadowMap, const Matrix4x4f& worldToShadow,
    const Vector4f& shadowData, BuiltinShaderParamValues& builtins, ShaderPassContext& context);
// Returns the lights' screen-space masks to the pool once the list is drawn.
void ReleaseForwardShadows(ForwardShadowState& state);
// The shadow keywords of one receiver's base pass lit by `mainLight`.
void SetForwardReceiverShadowKeywords(const ForwardShadowState& state, const SharedLightData* mainLight,
    bool receivesShadows, ShaderKeywordSet& keywords);
