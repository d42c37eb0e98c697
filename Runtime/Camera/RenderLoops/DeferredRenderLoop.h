// The deferred shading loop: opaque objects with a "Deferred" pass write their surfaces into the
// G-buffer (four or five colour targets sharing the camera's depth and stencil), lights and
// reflections then accumulate into the lighting target, and objects that cannot be drawn that way
// are handed back in a forward list for the forward loop.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GfxDevice;
class RenderTexture;
struct ActiveLights;
struct CullResults;
struct DeviceStencilState;
struct LightProbeContext;
struct RenderSurfaceBase;
struct SharedLightmapSettingsData;

// Built-in temporary target types of the G-buffer.
enum DeferredGBufferTargetType
{
    kDeferredTargetGBuffer0 = 10,
    kDeferredTargetGBuffer1 = 11,
    kDeferredTargetGBuffer2 = 12,
    kDeferredTargetGBuffer3 = 13,
    kDeferredTargetGBuffer4 = 16,
};

enum
{
    kDeferredGBufferMaxTargets = 5,
    // The G-buffer's stencil bits: non-background, not lightmapped, and the free bit for volume marks.
    kDeferredStencilNonBackground = 0x80,
    kDeferredStencilNotLightmapped = 0x40,
    kDeferredStencilVolume = 0x10,
    kDeferredStencilWriteMask = 0xCF,
};

enum DeferredRenderLoopFlags : uint8_t
{
    kDeferredLoopReflections = 1u << 0,
    kDeferredLoopDynamicBatching = 1u << 1,
};

enum DeferredShadowMaskMode : int32_t
{
    kDeferredShadowMaskNone = 0,
    kDeferredShadowMaskInGBuffer = 1,
    kDeferredShadowMaskSeparate = 2,
};

// Bit 0 of a forward-only mark: the forward loop draws the object instead of the G-buffer.
enum
{
    kDeferredForwardOnly = 1u << 0,
};

// The ambient and probe data the G-buffer jobs and reflections read.
struct DeferredLightingEnvironment
{
    SphericalHarmonicsL2 ambientProbe;
    Vector4f ambientVectors[7];
    const LightProbeContext* probes = nullptr;
    // kLightingEnvironmentHasProbes, kLightingEnvironmentHasProbeExtraData.
    uint32_t flags = 0;
};

class DeferredRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit DeferredRenderLoop(MemLabelId label);

    RenderLoopContext* context = nullptr;
    // One reference, released by the destructor.
    SharedLightmapSettingsData* lightmapData = nullptr;
    dynamic_array<RenderObjectData> objects;
    dynamic_array<uint8_t> forwardOnly;
    // Min x, y, z, max x, y, z; empty while min > max.
    float shadowReceiverBounds[6];
    bool forwardReceivers = false;
    dynamic_array<RenderObjectData>* forwardList = nullptr;
    dynamic_array<int32_t> order;
    LayerStencilTable layerStencil;
    Vector4f lightmapDecode[2];
    DeferredLightingEnvironment environment;
    // Each object's two reflection probes; empty when deferred reflections draw the probes.
    dynamic_array<ReflectionProbeRecord> probeRecords;
    // The cull's proxy volume records while proxy volumes are active, else null.
    const dynamic_array<LightProbeProxyVolumeRecord>* proxyVolumes = nullptr;
    uint8_t flags = kDeferredLoopDynamicBatching;

    bool HasShadowReceiverBounds() const { return shadowReceiverBounds[0] <= shadowReceiverBounds[3]; }

protected:
    ~DeferredRenderLoop() override;
};

// One G-buffer job over objects [first, end) of the loop's order; also the partition's record.
class DeferredRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit DeferredRenderLoopScratch(MemLabelId label);
    void Execute() override;
    void ReleaseResources() override;

    ShaderPassContext passContext;
    uint8_t flags = 0;
    // One reference each.
    RenderLoopContext* context = nullptr;
    DeferredRenderLoop* loop = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t shadowMaskMode = kDeferredShadowMaskNone;
    bool subtractive = false;
    uint32_t first = 0;
    uint32_t end = 0;

protected:
    ~DeferredRenderLoopScratch() override;
};

// Draws the opaque list through the G-buffer and lighting. Objects left to the forward loop are
// appended to `forward`. The depth texture for later passes, the depth-normals texture and whether
// the depth texture is a copy come back through the last three arguments.
void RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cull, RenderTexture*& outDepthPassTexture,
    RenderTexture*& outDepthNormals, bool& outDepthCopied);

// Binds "_CameraDepthTexture" and "_LastCameraDepthTexture" when the device samples depth: the
// copy when there is one, else the texture of the shared depth buffer (none for the back buffer's).
void SetDeferredDepthTextures(RenderTexture* depthTexture, bool copied, RenderSurfaceBase* depth,
    ShaderPassContext& pass);

// Makes, clears and fills the G-buffer; `outTargets` gets RT0-RT3 (RT3 the camera target when HDR)
// and RT4 with the shadow mask in the G-buffer.
void RenderDeferredGBuffer(DeferredRenderLoop& loop, RenderTexture* cameraTarget,
    RenderTexture* outTargets[kDeferredGBufferMaxTargets], bool hdr, DeferredRenderLoopScratch& partition,
    int& outTargetCount, RenderSurfaceBase* explicitDepth);

// Splits the loop's objects (in order) into the G-buffer and the forward list, grows the shadow
// receiver bounds and builds the layer stencil table.
void PartitionDeferredObjects(DeferredRenderLoopScratch& scratch, DeferredRenderLoop& loop,
    uint32_t layersExcludedByLights);

// HDR as the camera's stack decided it: the camera's setting and the graphics tier's.
bool DeferredCameraRendersHDR(Camera& camera);
// The depth the G-buffer targets share: the camera's explicit depth buffer, else its target's.
RenderSurfaceBase* GetDeferredDepthSurface(Camera& camera, RenderTexture* cameraTarget);

void SnapshotLightingEnvironment(DeferredLightingEnvironment& environment, const SphericalHarmonicsL2& ambient,
    const LightProbeContext* probes, bool hasProbes, bool hasProbeExtraData);
// The same from the scene's final ambient probe and the lightmap settings' probes.
void SnapshotSceneLightingEnvironment(DeferredLightingEnvironment& environment, const CullResults& cull);

// Each object's record of its two reflection probes, as the forward loop draws them (once the
// cull's per-object probe job is done).
void CollectDeferredProbeRecords(DeferredRenderLoop& loop, CullResults& cull);
// The lighting mode of the node's probe source (0 ambient only, 1-4 probes).
int32_t GetDeferredNodeLightingMode(const DeferredRenderLoop& loop, const RenderNode& node);
// "ludex_Ambient" from the render settings' sky colour.
void SetDeferredAmbient();
// Sets ludex_ShadowFadeCenterAndType; returns the fade values lighting reads.
Vector4f SetupDeferredShadowFade(const RenderLoopContext& context, const CullResults& cull);
// "ludex_LightmapFade" = (fade.x, fade.y, 1, 1); the other form writes the value as given.
void SetDeferredLightmapFade(const Vector4f& fade);
void SetLightmapFadeBuiltin(const Vector4f& value);
bool DeferredMainLightIsShadowedDirectional(const ActiveLights& lights);
// An object inside the shadow distance that receives shadows grows the loop's receiver bounds;
// whether it did.
bool GrowDeferredReceiverBounds(DeferredRenderLoop& loop, const RenderObjectData& object);

// Writes the G-buffer stencil word (bits of kDeferredStencilWriteMask) wherever an object draws.
const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device);
// The stencil reference an object writes into the G-buffer.
uint32_t GetGBufferStencilWord(const RenderNode& node, int32_t lightingMode, const LayerStencilTable& table);
