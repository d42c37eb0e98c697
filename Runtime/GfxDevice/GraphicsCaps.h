// What the active graphics device can do; the device fills the record while it starts and the
// rest of the engine reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

// Bits of a graphics format's usage word.
enum FormatUsage : uint32_t
{
    kUsageSample = 0,
    kUsageLinear = 1,
    kUsageSparse = 2,
    kUsageRender = 4,
    kUsageBlend = 5,
    kUsageGetPixels = 6,
    kUsageSetPixels = 7,
    kUsageSetPixels32 = 8,
    kUsageReadPixels = 9,
    kUsageLoadStore = 10,
    kUsageMSAA2x = 11,
    kUsageMSAA4x = 12,
    kUsageMSAA8x = 13,
    kUsageMSAA16x = 14,
};

struct GraphicsCaps
{
    // Every format starts with usages 1, 5 and 10 (0x422) until a device fills the table.
    GraphicsCaps();

    // Depth is stored reversed: 1 at the near plane, 0 at the far plane.
    bool usesReverseZ = false;
    // Clip-space depth keeps the range -w..w instead of 0..w.
    bool keepsGLDepthRange = false;

    core::string rendererString;
    core::string vendorString;
    core::string versionString;
    core::string fullVersionString;
    core::string driverVersionString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;
    uint32_t shaderCaps = 1;
    // The capability bits through which the devices report 2D array and cube array textures.
    static constexpr uint32_t kShaderCapsTextureArrays = 1u << 10;
    static constexpr uint32_t kShaderCapsCubeArrays = 1u << 13;
    bool HasTextureArrays() const { return (shaderCaps & kShaderCapsTextureArrays) != 0; }
    bool HasCubeArrays() const { return (shaderCaps & kShaderCapsCubeArrays) != 0; }
    // The graphics tier (0, 1, 2) whose graphics settings the renderers read.
    int32_t activeTier = 2;
    float videoMemoryMB = 16.0f;
    int32_t maxTexUnits = 8;
    int32_t maxConstantBufferSize = 0;
    // Constant buffers can be bound; offsets they can be bound at are multiples of the alignment
    // (0: only offset 0).
    bool constantBuffersSupported = false;
    int32_t minConstantBufferOffsetAlignment = 0;
    // 0 means no limit is known (what the null device reports).
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxTextureArraySlices = 1;
    int32_t maxMRTs = 1;
    int32_t maxRandomWriteTargets = 0;
    int32_t maxAnisoLevel = 1;
    bool hasAnisoFilter = false;
    bool isDesktopGL = false;
    bool hasMipMaxLevel = false;
    // Texture mip streaming may change a texture's loaded mips.
    bool supportsMipStreaming = false;
    // Render textures that ask for it follow the dynamic-resolution scale.
    bool supportsDynamicResolution = false;
    // The device runs render passes itself: a threaded client records them instead of emulating them.
    bool hasNativeRenderPass = false;
    // A texture is created again, not updated in place, when its image is replaced.
    bool recreatesTextureOnUpdate = false;
    // The device can create textures on job threads (GfxDevice::AsyncTextureCreate).
    bool hasAsyncTextureCreation = false;
    bool hasStereo = false;
    bool hasMSAA = false;
    // Surfaces that live only in tile memory, for one sample and for several.
    bool hasMemorylessRenderTargets = false;
    bool hasMemorylessMSAARenderTargets = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasLayeredRendering = false;
    bool hasMultiviewMultisampled = false;
    bool hasIndependentBlend = false;
    bool hasBlendMinMax = false;
    // Logical blend operations (blend ops 5-20); no device here reports them.
    bool hasBlendLogicOps = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool has32BitIndices = false;
    // Dynamic chunks may be appended behind ranges the GPU may still read in one shared buffer
    // (writes there need no renaming); without it, OpenGL (ES) devices restart every chunk at 0.
    bool hasDynamicBufferAppend = false;
    bool isGLES = false;
    bool hasTimerQuery = false;
    bool hasComputeLevel = false;
    bool hasSRGBTextures = false;
    int32_t hasNPOT = 0;  // 1 restricted, 2 full
    bool hasMirrorOnce = false;
    bool has3DTextures = false;
    // The graphics format of the light attenuation lookup texture; 0 lets the texture code choose.
    int32_t attenuationFormat = 0;
    bool hasDepthCubemaps = false;
    // Cube-map faces are cleared before a filter draws into them (whole faces, or faces of a mip).
    bool clearCubeFaceBeforeDraw = false;
    bool clearCubeFaceMipBeforeDraw = false;
    // A camera that draws a sky still clears its colour (to black) rather than depth and stencil alone.
    bool needsColorClearUnderSkybox = false;
    // A clear of part of the target may be a device clear limited to the scissor rectangle (the
    // Metal and OpenGL ES devices turn it off); device clears may be forbidden altogether.
    bool hasScissoredClear = true;
    bool forbidsDeviceClear = false;
    // Reflection probes keep mip maps: cube-face mips can be rendered to and sampled by level. The
    // OpenGL ES 2.0 device needs both of its two extensions instead.
    bool hasCubemapMipRendering = false;
    bool hasShaderTextureLodES2 = false;
    bool hasRenderToMipmapES2 = false;
    bool hasShadowSamplers = false;
    // Shadow maps can be rendered and sampled.
    bool supportsShadows = false;
    // Soft shadows are ruled out on this device.
    bool disableSoftShadows = false;
    // The GPU removes hidden surfaces itself, so opaque objects need no front-to-back sort.
    bool hasHiddenSurfaceRemovalGPU = false;
    // Shadow depth bias is applied at twice the light's value.
    bool doublesShadowBias = false;
    // Forward objects added to a deferred path's depth buffer draw with a depth bias (1, 0).
    bool biasesForwardObjectsIntoDepth = false;
    bool hasDepthTextures = false;
    // The deferred paths give the camera its depth texture themselves: the camera draws no depth pass.
    bool hasNativeDeferredDepthTexture = false;
    bool hasDepthStencilTextures = false;
    bool hasLayerFromVertexShader = false;
    bool prefersRGBA8ShadowCubemaps = false;
    bool isPowerVRFamily = false;
    bool isMobileGPUFamily = false;
    bool hasDynamicIndexing = false;
    bool usesDeviceGenerationQuirk = false;
    bool hasSparseTextures = false;
    bool has3DRenderTextures = false;
    bool has3DRenderTexturesWithoutRandomWrite = false;  // a 3D target needs no random write
    bool isES2 = false;
    bool isCoreProfile = false;
    bool formatTableReady = false;
    bool hasExplicitUniformLocations = false;
    int32_t copyTextureSupport = 0;
    int32_t gpuFenceSupport = 0;  // non-zero: the device set-up makes the GPU fence manager
    uint32_t formatUsage[kGraphicsFormatCount] = {};
    int32_t vertexFormatUsage[13] = {};
    int32_t defaultFormat[2] = {};        // gamma, linear colour space
    int32_t defaultRenderFormat[2] = {};  // default, high dynamic range
    int32_t defaultDepthFormat = 0;
    int32_t singlePassStereoMode = 0;
    // Read-back images come bottom row first.
    bool usesGLReadbackOrder = false;
    // Millionths of the depth range an infinite projection keeps off its far plane (the skybox's).
    float infiniteProjectionEpsilon = 0.0f;
    // Textures have the OpenGL-style bottom-left origin; without it, rendering into a render
    // texture that allows the flip is vertically inverted.
    bool hasBottomLeftTextureOrigin = true;
    // Texture readbacks can be polled instead of waited for.
    bool supportsAsyncGPUReadback = false;
    // Bit 0 keeps the scratch vertex buffers at their size: the device reads their one vertex (stride 0) for any
    // count, and a threaded client can hand out the real device's buffers it cached.
    uint32_t scratchBufferFlags = 0;
    // The value GfxDevice::SetGraphicsCapsValue stores.
    int32_t deviceValue = 0;
    // The shader program types the device compiles (GLSL devices), in order of preference.
    int32_t supportedShaderTypes[10] = {};
    int32_t supportedShaderTypeCount = 0;

    // Room for the active API's own record, which its device keeps in place (see the device's
    // caps header). Zeroed with the rest of the record; generic code never reads it.
    static constexpr size_t kApiCapsSize = 512;
    alignas(8) unsigned char apiCaps[kApiCapsSize] = {};

    // Usage bit `usage` of the format; with mode 1 an unsupported format is retried along its
    // fallback chain.
    bool IsFormatSupported(GraphicsFormat format, uint32_t usage, int mode = 0) const;
    // The format, or the first along its fallback chain, that supports the usage; 0 when none does.
    GraphicsFormat FindCompatibleFormat(GraphicsFormat format, uint32_t usage) const;
    // Support as scripts see it: render usages need a render texture format (unless
    // renderWithoutRenderTextureFormat), sample usages a texture format.
    bool IsFormatSupportedForScripts(GraphicsFormat format, uint32_t usage) const;
    // A format usable in place of the given one: itself, an uncompressed format of the same layout
    // (never sRGB for a linear request), or the fallback chain's answer; 0 when none.
    GraphicsFormat GetCompatibleFormat(GraphicsFormat format, uint32_t usage) const;
    // Empty when the device is usable, else why not. rendererKind: 4 null, 8/11 OpenGL ES, 17 desktop
    // OpenGL core; linearColorSpace: the project renders in linear colour space.
    core::string GetUnsupportedMessage(int rendererKind, bool linearColorSpace) const;
    // Empties the five device texts; the device that filled them is gone.
    void ResetStrings();

    // Fills defaultFormats from the format usage: LDR colour, HDR colour (hdrMode: the active tier's
    // HDR mode), depth-stencil, depth, YUV.
    void InitDefaultFormats(bool linearColorSpace, int hdrMode);
    GraphicsFormat GetDefaultFormat(int kind) const;
    // Derives the deferred flags from the filled record (rendererKind 16: Metal), then runs the
    // callbacks for capabilities being ready.
    void UpdateDeferredSupport(int rendererKind, int physicalMemoryMB);

    GraphicsFormat defaultFormats[5] = {};
    // The device has what the deferred paths need, apart from memory and render-target count.
    bool deferredPrerequisite = false;
    bool deferredLightingSupported = false;
    bool deferredShadingSupported = false;
    bool metalDeferredFlag = false;
    bool renderWithoutRenderTextureFormat = false;
    bool linearRenderingSupported = false;
    // OpenGL ES level asked for (1 ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1, 5 ES 3.2) and the driver's version.
    int32_t requestedGLESLevel = 0;
    // Feature level per-object light culling compares with 4: at most 4, lightmapped nodes of the
    // deferred paths keep their forward lights. The OpenGL ES device reports its context level (1-4
    // below ES 3.2, 6 and above for desktop contexts); a device that reports none counts as 5.
    int32_t perObjectLightLevel = 5;
    int32_t driverVersionMajor = 0;
    int32_t driverVersionMinor = 0;
    bool hasInstancing = false;
    // The device draws quad topology itself (else quads are drawn as triangle pairs).
    bool hasNativeQuad = false;
    // Instances one instanced draw may hold on an OpenGL device (0xFFFFFFFF: no limit).
    uint32_t instancingMaxInstances = 0xFFFFFFFFu;
};

// Run by UpdateDeferredSupport once a device has filled the record.
CallbackArray& GetGraphicsCapsReadyCallbacks();

// Graphics formats whose pixels the CPU may access through each call.
bool IsSetPixels32Format(GraphicsFormat format);
bool IsSetPixelsFormat(GraphicsFormat format);
bool IsGetPixelsFormat(GraphicsFormat format);
// readB5G6R5: the device may read format 69 back.
bool IsReadPixelsFormat(GraphicsFormat format, bool readB5G6R5 = false);

GraphicsCaps& GetGraphicsCaps();

// The HDR mode of a graphics tier's settings, which the devices read when they pick the default HDR
// format; 0 until the graphics settings install their source.
using TierHDRModeFunc = int (*)(int tier);
void SetTierHDRModeFunction(TierHDRModeFunc function);
int GetTierHDRMode(int tier);
