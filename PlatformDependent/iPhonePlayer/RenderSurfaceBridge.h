// The bridge between the shell's drawables and the engine's render surfaces: the shell wraps its
// GL objects as engine surfaces, makes them the target, copies the engine's colour into the
// screen's buffer and asks the settings that shape its surfaces; the OpenGL ES device reaches the
// shell's contexts and present through hooks installed here. Main thread.
#pragma once

#include <cstdint>
#include <type_traits>

struct RenderSurfaceBase;

// The frame statistics handed to the shell at present; the shell passes it on unread.
struct LudexFrameStats
{
    uint64_t counters[9];
    int32_t counts[2];
    uint64_t frameTime;
    int32_t sizes[3];
    uint64_t gpuTime;
    int32_t flags[8];
};

// A surface the shell describes: its size, layer count, samples, and whether it stands for the
// back buffer.
struct LudexRenderSurfaceDesc
{
    int32_t width;
    int32_t height;
    int32_t count;
    int32_t samples;
    bool backBuffer;
};

// The settings the answers below come from when no player settings or quality levels are loaded
// (tests change them); the loaded ones add to them or take their place (below).
struct RenderSurfaceSettings
{
    bool disableDepthAndStencilBuffers = false;
    bool metalFramebufferOnly = false;
    // 0 never, 1 always, 2 while the automatic memoryless-depth flag allows it (the loaded player
    // settings' framebufferDepthMemorylessMode takes its place).
    int32_t metalMemorylessDepth = 0;
    bool preserveFramebufferAlpha = false;
    // The sample count while no quality levels are loaded (then the current level's is taken);
    // -1: the caller's default.
    int32_t qualityAntiAliasing = -1;
    // 0 gamma, 1 linear.
    int32_t colorSpace = 0;
    // 0 sRGB, 3 Display P3, in order of preference.
    int32_t colorGamuts[4] = {0, 0, 0, 0};
    int32_t colorGamutCount = 1;
    // The main screen's display gamut is P3 (as the platform's screen may say too).
    bool wideColorScreen = false;
};
RenderSurfaceSettings& GetRenderSurfaceSettings();
// What the surfaces are made with: these settings, where the loaded player settings ask for no
// depth and stencil, framebuffer-only or kept alpha too, with the player settings' colour space and
// gamuts in place when they exist, and the current quality level's sample count when quality levels
// are loaded.
RenderSurfaceSettings GetEffectiveRenderSurfaceSettings();

// 1 when these settings or the loaded player settings ask for no depth and stencil buffers.
int LudexGetDisableDepthAndStencil();
// The quality level's sample count, else the default; above 4 gives 4, below 2 gives 1.
int LudexGetDesiredMSAASampleCount(int defaultSampleCount);
int LudexGetSRGBRequested();
int LudexGetMetalFramebufferOnly();
// With a Metal device that has memoryless render targets: the memoryless-depth mode asks for it.
int LudexGetMetalMemorylessDepth();
int LudexGetPreserveFramebufferAlpha();
int LudexGetWideColorRequested();
// A Metal device with extended-range colour formats and a wide-colour (P3) screen.
int LudexIsWideColorSupported();
// 0 always; 3 with wide-colour support on a P3 screen (`wideColorScreen`).
bool IsColorGamutSupported(int gamut);
// The player settings' gamut list, the time manager's frame stamp and the test above.
const struct ColorGamutSource& GetPlayerColorGamutSource();
// The first supported gamut of the settings' list, 0 when none is.
int SelectSupportedColorGamut();

// The optional frame-capture hook: asked once per presented frame whether it wants it, then
// given the bound read framebuffer's size to read.
struct FrameCaptureHook
{
    bool (*wantsFrame)(void* userData);
    void (*capture)(int width, int height, void* userData);
    void* userData;
};
// Null removes the hook.
void SetFrameCaptureHook(const FrameCaptureHook* hook);
int LudexFrameCaptureRequested();
void LudexCaptureFrame(int width, int height);

// Surfaces. Each returns the surface it made or updated (surface null: a new one).
RenderSurfaceBase* LudexWrapGLESRenderSurface(RenderSurfaceBase* surface, int isColor, uint32_t texture,
    uint32_t renderbuffer, uint32_t format, const LudexRenderSurfaceDesc& desc);
// A colour surface around a Metal texture the shell made (an MTLTexture), with its resolve texture
// and the display surface whose drawable it stands for (each may be null), in the texture's pixel
// format; a memoryless texture makes a memoryless surface. The depth form keeps a stencil texture.
// Both register the textures with the Metal device under the surface's texture id and run where the
// device runs; without a Metal device the surface comes back as given.
RenderSurfaceBase* LudexWrapMetalColorSurface(RenderSurfaceBase* surface, void* texture, void* resolveTexture,
    const LudexRenderSurfaceDesc& desc, void* owner);
RenderSurfaceBase* LudexWrapMetalDepthSurface(RenderSurfaceBase* surface, void* depthTexture, void* stencilTexture,
    const LudexRenderSurfaceDesc& desc);
// A surface without storage (with Metal one that is only a description); null with a rendering
// interface that is neither.
RenderSurfaceBase* LudexCreateDummyRenderSurface(RenderSurfaceBase* surface, int isColor,
    const LudexRenderSurfaceDesc& desc);
void LudexDestroyRenderSurface(RenderSurfaceBase* surface);
void LudexSetRenderSurfacesAsTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Cameras whose target buffers are one of these surfaces render to the default target again.
void LudexReleaseDisplayFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Copies the source's colour into the system pair (scaled to its size).
void LudexBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth);

// Engine entry points for the shell's surfaces.
// Registers the framebuffer for the pair in the OpenGL ES framebuffer cache.
void LudexCreateGLESRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
// The pair becomes the device's back buffer and the active target; the rendering size follows it.
void LudexCreateMetalRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The Metal device's back-buffer records of a display surface (the shell's Metal surface record):
// colour from the surface's drawable (taken when a pass first needs it), depth made by the device
// at the size unless the surface has no depth and stencil. With more than one sample the colour
// renders into a multisampled texture in the drawable's pixel format (an MTLPixelFormat) and is
// resolved into the drawable; depth has the same samples. The records it had before are released
// first. Runs on the thread that drives the device; nothing without a Metal device.
void LudexWrapMetalDisplaySurfaces(void* displaySurface, int width, int height, int sampleCount, uint32_t colorFormat,
    bool noDepthStencil, RenderSurfaceBase** color, RenderSurfaceBase** depth);
// With a rendering size other than the display's: the engine's pair renders at the target size into
// textures of its own (of the drawable's format; multisampled ones resolve into one of their own), and
// the display's pair at the system size stands for the screen: its colour is the drawable, taken when
// the present copies the engine's colour into it (LudexBlitToBackbuffer), its depth has no storage.
void LudexWrapMetalTargetSurfaces(void* displaySurface, int targetWidth, int targetHeight, int systemWidth,
    int systemHeight, int sampleCount, uint32_t colorFormat, bool noDepthStencil, RenderSurfaceBase** color,
    RenderSurfaceBase** depth, RenderSurfaceBase** systemColor, RenderSurfaceBase** systemDepth);
// Frees the records and clears them; the device's back buffer stops asking the display surface for
// drawables.
void LudexReleaseMetalDisplaySurfaces(void* displaySurface, RenderSurfaceBase** color, RenderSurfaceBase** depth);
// Presents the drawable (an MTLDrawable) with the frame's command buffer: after at least the given
// seconds when they are above 0, else at once.
void LudexPresentMetalDrawable(void* drawable, double minimumDuration);
// The colour record made by LudexWrapMetalDisplaySurfaces asks its display surface for a drawable
// again at its next use (each frame gives the drawable it took up). Runs on the device's thread.
void LudexRelinkMetalDisplaySurface(void* displaySurface, RenderSurfaceBase* color);
// Whether the Metal device has a command buffer of the frame open (asked without opening one).
bool LudexIsMetalCommandBufferOpen();
// Index 0 draw, 1 read; through the device's binding cache when it exists.
void LudexBindGLESFramebuffer(int index, uint32_t framebuffer);
// Tells the device's binding cache which native context is now current, so that the names it
// binds are those of that context (the no-context marker 0xdeaddeaddeaddead is ignored).
void LudexSetGLESDefaultFramebuffer(uint64_t context);
void LudexUnbindGLESTexture(uint32_t texture);
int LudexIsGLESExtensionSupported(const char* name);

// The shell's GL work runs on the thread that drives the real device: at once when that is the
// caller (or there is no device), else on the render thread in command order, the caller waiting
// until it ran. The work names the real device's surfaces.
bool LudexIsGfxDeviceThread();
void LudexRunOnGfxThread(void (*work)(void* data), void* data);
template<class Work>
void LudexRunOnGfxThread(Work&& work)
{
    using Target = std::remove_reference_t<Work>;
    LudexRunOnGfxThread([](void* data) { (*static_cast<Target*>(data))(); }, static_cast<void*>(&work));
}
// Hands the value to the callback where the device runs, in command order with the frame's
// commands (at once on the device's thread); the caller does not wait.
void LudexQueueOnGfxThread(void (*callback)(int value, void* data), int value);

// The hooks of the OpenGL ES device (context, present, acquire, destruction) and the Metal device's
// memoryless-depth setting (the player settings'); installed at start-up.
void InstallRenderSurfaceBridgeHooks();
void UninstallRenderSurfaceBridgeHooks();
// Hands the loaded player settings' enableFrameTimingStats to the Metal device's present (off while
// none are loaded); the player calls it before it makes the device.
void ApplyFrameTimingStatsSetting();
// Hands the player setting that keeps the framebuffer's alpha to the Metal final blit.
void ApplyFinalBlitAlphaSetting();
