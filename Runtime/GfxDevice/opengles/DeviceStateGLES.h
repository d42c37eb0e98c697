// The OpenGL ES device's shadow of GL render state: texture units and samplers, the current program,
// the current depth, stencil, blend and raster state objects (made once per description and kept
// for the device's lifetime, so a state object's address identifies it), viewport and scissor, the
// random-write targets and the memory-barrier record. Setters compare with the shadow first.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Math/Rect.h"

class GlslGpuProgramGLES;
class GpuProgramParameters;
class ContextRegistryGLES;

struct DepthStateGLES : DeviceDepthState
{
    GLenum depthFunc;
};

struct StencilStateGLES : DeviceStencilState
{
    DeviceStencilStateGLES applied;  // what ApiGLES applies
};

struct BlendTargetGLES
{
    GLenum srcColor, dstColor, srcAlpha, dstAlpha;
    GLenum colorOp, alphaOp;
    uint16_t equationKind;  // 0 ordinary, 1 min/max, 2 advanced, 3 advanced with min/max
};

struct BlendStateGLES : DeviceBlendState
{
    BlendTargetGLES targets[8];
    bool blendEnabled;
};

struct RasterStateGLES : DeviceRasterState
{
};

// Barrier types by index; the GL bit of each is kBarrierBitsGLES[index].
enum BarrierTypeGLES
{
    kBarrierVertexAttrib = 0,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierTypeCountGLES
};
extern const GLbitfield kBarrierBitsGLES[kBarrierTypeCountGLES];

enum : uint32_t
{
    kBarrierMaskDefaultGLES = 0x3C2F,
    kBarrierMaskIndirectDrawGLES = 0x3C6F,
    kBarrierMaskDispatchGLES = 0x382C,
};

// The engine's blend factor, blend operation and compare function values in GL.
GLenum TranslateBlendFactorGLES(int factor);
GLenum TranslateBlendOpGLES(int op);
GLenum TranslateCompareFunctionGLES(int function);

template<typename Description>
struct DescriptionLessGLES
{
    bool operator()(const Description& a, const Description& b) const
    {
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): a byte order; states equal in value may cache twice
        return std::memcmp(&a, &b, sizeof(Description)) < 0;
    }
};

template<typename Description, typename Object>
using StateCacheGLES = std::map<Description, Object, DescriptionLessGLES<Description>,
    stl_allocator<std::pair<const Description, Object>, kMemGfxDeviceId>>;

class DeviceStateGLES
{
public:
    enum
    {
        kTextureUnitRecords = 64,
        kSamplerCacheSize = 512,
        kRandomWriteSlots = 8,
    };

    struct TextureUnitGLES
    {
        GLuint texture;
        int32_t samplerKey;
        GLenum target;
    };

    DeviceStateGLES();
    ~DeviceStateGLES();
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    void Init(ContextRegistryGLES& registry);
    // Forgets every shadowed value and applies the defaults again.
    void Invalidate(ContextRegistryGLES& registry);
    void ApplyDefaults(ContextRegistryGLES& registry);

    const DepthStateGLES* FindOrCreateDepthState(const GfxDepthState& description);
    const StencilStateGLES* FindOrCreateStencilState(const GfxStencilState& description);
    const BlendStateGLES* FindOrCreateBlendState(const GfxBlendState& description);
    const RasterStateGLES* FindOrCreateRasterState(const GfxRasterState& description);
    // The given (or current) state with the field changed, through the caches.
    const DepthStateGLES* DepthStateWithWrite(const DepthStateGLES* state, bool write);
    const StencilStateGLES* StencilStateWithWriteMask(const StencilStateGLES* state, uint8_t mask);

    // Applies a state object against the shadow.
    void ApplyBlendState(const BlendStateGLES* state, int renderTargetCount);
    void ApplyDepthState(const DepthStateGLES* state);
    void ApplyStencilState(const StencilStateGLES* state, int reference);
    // Keeps the stencil state in use and sets only its reference.
    void ApplyStencilReference(int reference);
    void ApplyRasterState(const RasterStateGLES* state);
    // A clear opens the write masks it needs through the state objects.
    void OpenWriteMasksForClear(bool color, bool depth, bool stencil, int colorCount);

    void ActivateTextureUnit(GLuint texture, GLenum target, int unit, int samplerKey);
    // Resets the texture-unit records that hold the texture.
    void ForgetTexture(GLuint texture);
    // Binds the GL program and marks the world matrices for upload.
    void SetProgram(GLuint program, bool hasTessellation, int patchVertices, uint32_t clipDistances);

    // Memory barriers.
    bool NeedsBarrier(BarrierTypeGLES type, uint64_t writeStamp) const { return barrierStamps[type] < writeStamp; }
    void AddPendingBarrier(BarrierTypeGLES type, uint64_t writeStamp)
    {
        if (NeedsBarrier(type, writeStamp))
            pendingBarriers |= kBarrierBitsGLES[type];
    }
    void FlushPendingBarriers();
    void IssueBarrierIfNeeded(uint64_t writeStamp, BarrierTypeGLES type);

    ApiGLES* api;
    bool worldMatrixDirty;
    ConstantBufferListGLES constantBuffers;
    TextureUnitGLES textureUnits[kTextureUnitRecords];
    int textureUnitCount;
    int activeTextureUnit;
    GLuint samplers[kSamplerCacheSize];
    GlslGpuProgramGLES* currentProgram;
    const GpuProgramParameters* currentParameters;
    const DepthStateGLES* currentDepthState;
    const StencilStateGLES* currentStencilState;
    const BlendStateGLES* currentBlendState;
    const RasterStateGLES* currentRasterState;
    StateCacheGLES<GfxDepthState, DepthStateGLES> depthStates;
    StateCacheGLES<GfxStencilState, StencilStateGLES> stencilStates;
    StateCacheGLES<GfxBlendState, BlendStateGLES> blendStates;
    StateCacheGLES<GfxRasterState, RasterStateGLES> rasterStates;
    const DepthStateGLES* defaultDepthState;
    const BlendStateGLES* noColorWriteBlendState;
    RectInt viewport;
    RectInt scissor;
    int stencilRef;
    bool oddNegativeScale;
    bool scissorEnabled;
    int randomWriteMaxSlot;
    uint32_t randomWriteTextures[kRandomWriteSlots];
    uint32_t randomWriteBuffers[kRandomWriteSlots];
    uint64_t barrierStamps[kBarrierTypeCountGLES];
    uint64_t barrierClock;
    uint32_t pendingBarriers;
    uint32_t barrierMask;
    bool srgbWriteRequested;
};

// The state of the device being used; null without an OpenGL ES device.
extern DeviceStateGLES* gDeviceStateGLES;

// The default descriptions the state returns to.
GfxBlendState MakeDefaultBlendDescriptionGLES();
GfxStencilState MakeDefaultStencilDescriptionGLES();
GfxRasterState MakeDefaultRasterDescriptionGLES();
