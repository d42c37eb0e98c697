// Rendering surfaces of the displays: the record every display owns (the screen's own buffers,
// the target and multisampled buffers, depth, and the engine surfaces wrapping them), the steps
// that build and release each part, the frame's resolve, copy and present, and the scoped GL
// context switch. OpenGL ES runs on the EGL stand-in; the Metal and CoreVideo paths answer as a
// device without them does. Main thread.
#pragma once

#include <cstdint>

#include "Platform/EGL/ShellSurfaceEGL.h"

struct RenderSurfaceBase;

enum
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

struct LudexDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer;
    RenderSurfaceBase* engineDepthBuffer;
    RenderSurfaceBase* systemColorBuffer;  // null when the engine draws straight into the screen's buffer
    RenderSurfaceBase* systemDepthBuffer;
    void* cvCache;
    void* cvCacheTexture;
    void* cvPixelBuffer;
    uint32_t targetWidth, targetHeight;
    uint32_t systemWidth, systemHeight;
    int32_t msaaSampleCount;  // 0 or 1: none
    int32_t useCVCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t noDepthStencil;
    int32_t allowScreenshot;
    int32_t memorylessDepth;
    int32_t api;
};

struct LudexDisplaySurfaceGLES : LudexDisplaySurfaceBase
{
    DrawableLayerEGL* layer;
    ShellContextEGL* context;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorRT;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

struct LudexDisplaySurfaceMTL : LudexDisplaySurfaceBase
{
    void* layer;
    void* device;
    void* commandQueue;
    void* drawableCommandQueue;
    void* presentCommandBuffer;
    void* drawable;
    void* drawableProxy[2];
    int32_t proxyNeedsClear[2];
    void* systemColorTexture;
    void* targetColorRT;
    void* targetAAColorRT;
    void* depthTexture;
    void* stencilTexture;
    uint32_t colorFormat;
    uint32_t depthFormat;
    int32_t framebufferOnly;
};

struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;   // 0 or less: the system width
    int32_t renderHeight;  // 0 or less: the system height
    int32_t srgb;
    int32_t wideColor;
    int32_t framebufferOnly;
    int32_t memorylessDepth;
    int32_t noDepthStencil;
    int32_t useCVCache;
};

// Set at graphics set-up.
struct SurfaceSupportGLES
{
    bool discard;
    bool multisampling;
    bool packedDepthStencil;
};
const SurfaceSupportGLES& GetSurfaceSupportGLES();
bool IsMultisamplingSupported();
// Forgets what the rendering set-up found the surfaces support (the shell's shutdown).
void ForgetSurfaceSupport();

// A context in the share group of the context the frame driver kept while probing.
ShellContextEGL* CreateSharedContextGLES(int api);
void InitRenderingGLES();
void InitRenderingMTL();

void BuildSystemBuffersGLES(LudexDisplaySurfaceGLES* surface);
void ReleaseSystemBuffersGLES(LudexDisplaySurfaceGLES* surface);
void BuildTargetBuffersGLES(LudexDisplaySurfaceGLES* surface);
void ReleaseTargetBuffersGLES(LudexDisplaySurfaceGLES* surface);
void BuildDepthBufferGLES(LudexDisplaySurfaceGLES* surface);
void ReleaseDepthBufferGLES(LudexDisplaySurfaceGLES* surface);
void WrapSurfaceBuffersGLES(LudexDisplaySurfaceGLES* surface);
void UnwrapSurfaceBuffersGLES(LudexDisplaySurfaceGLES* surface);
void StartFrameRenderingGLES(LudexDisplaySurfaceGLES* surface);
void EndFrameRenderingGLES(LudexDisplaySurfaceGLES* surface);
void PreparePresentGLES(LudexDisplaySurfaceGLES* surface);
void PresentGLES(LudexDisplaySurfaceGLES* surface);

// Metal, on the stand-in: the device's own back-buffer records hold the multisampled colour and the
// depth, and for a rendering size other than the screen's the target colour and the screen's pair
// (WrapSurfaceBuffersMTL); the system step sets the layer's format and size, the other build and
// release steps have nothing of their own to do. A target is drawn into the drawable at the present.
// 80 or 81 (BGRA8, sRGB when asked), or 554 or 555 (extended range) for wide colour where supported.
uint32_t SelectColorFormatMTL(const LudexDisplaySurfaceMTL* surface);
void BuildSystemBuffersMTL(LudexDisplaySurfaceMTL* surface);
void ReleaseSystemBuffersMTL(LudexDisplaySurfaceMTL* surface);
void BuildTargetBuffersMTL(LudexDisplaySurfaceMTL* surface);
void ReleaseTargetBuffersMTL(LudexDisplaySurfaceMTL* surface);
void BuildDepthBufferMTL(LudexDisplaySurfaceMTL* surface);
void ReleaseDepthBufferMTL(LudexDisplaySurfaceMTL* surface);
void WrapSurfaceBuffersMTL(LudexDisplaySurfaceMTL* surface);
// Frees the engine's back-buffer records of the display and its screen pair (the device's own records).
void ReleaseEngineSurfacesMTL(LudexDisplaySurfaceMTL* surface);
void UnwrapSurfaceBuffersMTL(LudexDisplaySurfaceMTL* surface);
void StartFrameRenderingMTL(LudexDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(LudexDisplaySurfaceMTL* surface);
void PreparePresentMTL(LudexDisplaySurfaceMTL* surface);
void PresentMTL(LudexDisplaySurfaceMTL* surface);
void PresentNonMainDisplayMTL(LudexDisplaySurfaceMTL* surface);
// The texture of the frame's drawable (kept as systemColorTexture until the frame ends), taking the
// drawable from the layer when the frame has none yet; null when the layer gives none.
void* AcquireDrawableMTL(LudexDisplaySurfaceMTL* surface);

// Makes the surface's context (or the given one) current for the scope and restores the former
// one after; nothing happens for a Metal surface or a null context.
class CurrentContextGuardGLES
{
public:
    explicit CurrentContextGuardGLES(const LudexDisplaySurfaceBase* surface);
    explicit CurrentContextGuardGLES(ShellContextEGL* context);
    ~CurrentContextGuardGLES();
    CurrentContextGuardGLES(const CurrentContextGuardGLES&) = delete;
    CurrentContextGuardGLES& operator=(const CurrentContextGuardGLES&) = delete;

private:
    void Enter(ShellContextEGL* context);
    void* m_Previous;
    bool m_Changed;
};

void LudexSetCurrentContextGLES(ShellContextEGL* context);
ShellContextEGL* LudexGetCurrentContextGLES();

// Texture caches of video frames and readable targets: this platform has none. The makers print
// their error and give null; the rest answer null or 0. The GL and Metal getters report a programming
// error when the selected interface is not theirs.
void* CreateCVTextureCache();
void FlushCVTextureCache(void* cache);
void* CreateTextureFromCVTextureCache(void* cache, void* pixelBuffer, unsigned width, unsigned height);
void* CreateHalfFloatTextureFromCVTextureCache(void* cache, void* pixelBuffer, unsigned width, unsigned height);
uint32_t GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
uintptr_t GetTextureFromCVTextureCache(void* texture);
void* CreatePixelBufferForCVTextureCache(unsigned width, unsigned height);
void* CreateReadableRTFromCVTextureCache(void* cache, unsigned width, unsigned height, void** pixelBuffer);
