// The OpenGL ES part of the graphics capabilities: filled once per device creation by
// GraphicsCapsGLES::InitCaps from the GL version, the vendor and renderer strings and the driver's
// extensions, and read by the whole device afterwards. Decisions are written as context-level ranges:
// 1 OpenGL ES 2.0; 2-5 OpenGL ES 3.0, 3.1, 3.1 with the extension pack, 3.2; 6-13 desktop 3.2 to 4.5.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/dynamic_array.h"

class ApiGLES;
class TranslateGLES;

enum GfxContextLevelGLES : int32_t
{
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelES32 = 5,
    kGfxLevelCore32 = 6,
    kGfxLevelCore33 = 7,
    kGfxLevelCore40 = 8,
    kGfxLevelCore41 = 9,
    kGfxLevelCore42 = 10,
    kGfxLevelCore43 = 11,
    kGfxLevelCore44 = 12,
    kGfxLevelCore45 = 13,
};

inline bool IsLevelInRange(int level, int first, int last)
{
    return level >= first && level <= last;
}
inline bool IsDesktopLevelGLES(int level)
{
    return IsLevelInRange(level, kGfxLevelCore32, kGfxLevelCore45);
}
inline bool IsES3LevelGLES(int level)
{
    return IsLevelInRange(level, kGfxLevelES3, kGfxLevelES32);
}

// Bits of the shader capabilities.
enum ShaderCapsBits : uint32_t
{
    kShaderCapsMRT4 = 0x8,
    kShaderCapsMRT8 = 0x10,
    kShaderCapsTextureArrays = 0x400,
    kShaderCapsInstancing = 0x800,
    kShaderCapsGeometry = 0x1000,
    kShaderCapsCubeArrays = 0x2000,
    kShaderCapsCompute = 0x4000,
    kShaderCapsRandomWrite = 0x8000,
    kShaderCapsTessellation = 0x30000,
    kShaderCapsComputeLevel = 0x100000,
};

struct GfxLevelInfoGLES
{
    int majorVersion;
    int minorVersion;
    uint32_t shaderCaps;
};

struct GraphicsCapsGLES
{
    int32_t level;
    bool isClamped;
    int32_t maxVertexAttribs;
    int32_t maxSamples;
    bool hasVertexTextureUnits;
    int32_t maxUniformBufferBindings;
    int32_t maxTransformFeedbackBuffers;
    int32_t maxShaderStorageBufferBindings;
    int32_t maxAtomicCounterBufferBindings;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    int32_t uniformBlockLimit;
    int32_t gpuBatchLimitA;
    int32_t gpuBatchLimitB;
    int32_t uniformBufferOffsetAlignment;
    int32_t glesVersion;
    int32_t bufferCopyMode;
    bool isVideoCore, isPowerVR, isMali, isAdreno, isTegra, isIntel, isNvidia, isAMD, isAMDVega, isVivante,
        isLegacyES2GPU;
    bool useInvalidateFramebuffer;
    bool invalidateFramebufferBroken;
    bool hasSRGBDecode;
    bool hasTextureView;
    bool hasES3Compatibility, hasES31Compatibility, hasES32Compatibility;
    bool hasUniformBuffers;
    bool hasDebugLabel;
    bool hasBlitFramebuffer;
    bool hasReadDrawFramebuffer;
    uint32_t drawFramebufferTarget;
    bool hasBlitScaled;
    bool hasInvalidateFramebuffer;
    bool hasMRT;
    bool hasDesktopFeatureQuirk;
    bool hasDepth24;
    bool hasTextureSwizzle;
    bool hasTextureStorage;
    bool hasTextureBuffer;
    bool isESContext;
    bool hasRGTextures;
    bool isNotES2;
    bool hasDirectStateAccess;
    bool allowDesktopContext;
    bool hasES2TextureStorage;
    bool hasSamplerObjects;
    bool hasMapBuffer;
    bool hasMapBufferRange;
    bool hasCopyBuffer;
    bool useVertexArrayObjects;
    bool hasDrawIndirect;
    bool hasBaseVertex;
    bool hasPackedDepthStencil;
    bool hasSyncObjects;
    bool isDesktopContext;
    bool hasOVRMultiview;
    bool hasClipDistance;
    bool hasDepthClamp;
    bool hasComputeLevel;
    bool isComputeContext;
    bool hasHighPrecisionFragment;
    bool hasShaderTextureLod;
    bool isVivanteQuirk;
    bool hasMaxLevelES2;
    bool isAdrenoES2Legacy;
    bool isMaliQuirk;
    bool isDesktopLevel;
    bool hasES2Compatibility;
    bool hasDisjointTimerQuery;
    bool hasGLSLES2Precision;
    bool hasInternalFormatQuery2;
    bool hasNVDepthNonlinear;
    bool hasNVCoverageSample;
    bool canRenderToMipES2;
    int32_t majorVersion;
    int32_t minorVersion;

    // Fills the capabilities from the driver for the requested level and writes the clamped level back.
    static void InitCaps(ApiGLES& api, GraphicsCaps& caps, int* level, const dynamic_array<core::string>& extensions);
};

static_assert(std::is_trivially_copyable_v<GraphicsCapsGLES> &&
        sizeof(GraphicsCapsGLES) <= GraphicsCaps::kApiCapsSize && alignof(GraphicsCapsGLES) <= 8,
    "the OpenGL ES record lives in the generic record's API slot");

// The OpenGL ES record of a capabilities record (all zero until InitCaps fills it).
inline GraphicsCapsGLES& GetCapsGLES(GraphicsCaps& caps)
{
    return *std::launder(reinterpret_cast<GraphicsCapsGLES*>(caps.apiCaps));
}
inline const GraphicsCapsGLES& GetCapsGLES(const GraphicsCaps& caps)
{
    return *std::launder(reinterpret_cast<const GraphicsCapsGLES*>(caps.apiCaps));
}

// The constant row of a context level: GL version and initial shader-capability bits.
GfxLevelInfoGLES GetLevelInfo(int level);
bool HasInvalidateFramebuffer(int level, bool clamped);
bool HasTextureStorage(const GraphicsCaps& caps, int level, bool clamped);
bool HasMRTSupport(int level);
bool HasDisjointTimerQuery(bool clamped);
// Adds the multisample usage bits of every renderable format.
void InitFormatUsage(GraphicsCaps& caps, const TranslateGLES& translate);
void InitFormatSampleCounts(ApiGLES& api, GraphicsCaps& caps);

// The capabilities record of the device being created, set at the start of InitCaps.
GraphicsCapsGLES* GetGraphicsCapsGLES();
