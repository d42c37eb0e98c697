/*
 * Implements the graphics device on top of OpenGL and OpenGL ES by turning device calls into
 * changes to a cached state and then into GL calls. CreateGfxDeviceGLES picks a context level and
 * Init builds the context, the function table and the state cache, in an order the later steps
 * depend on. Setters mostly record state or pass it to the cache or the framebuffer, and
 * BeforeDrawCall brings render pass, matrices, constant buffers and random-write bindings up to
 * date just before a draw. A generation counter, raised by calls that may disturb shader bindings,
 * lets SetShadersUnchanged skip a full rebind. Buffers are wrappers around GL data buffers, and
 * drawing records their use.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/DrawBuffersChecks.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/PluginDeviceEvents.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
    // The current device, set by Init and cleared by the destructor. It is a borrowed pointer:
    // whoever called CreateGfxDeviceGLES owns the object.
    GfxDeviceGLES* s_DeviceGLES = nullptr;
    int s_RequestedLevelGLES = 0;

    // Indexed by level minus one, so the order must follow the numeric order of the context
    // levels. The leading space is part of each name.
    const char* const kLevelNamesGLES[13] = {" <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>",
        " <OpenGL ES 3.1 AEP>", " <OpenGL ES 3.2>", " <OpenGL 3.2>", " <OpenGL 3.3>", " <OpenGL 4.0>", " <OpenGL 4.1>",
        " <OpenGL 4.2>", " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>"};
    // Must stay parallel to kLevelNamesGLES, entry for entry, because GetContextLevelName uses the
    // same index for both.
    const char* const kClampedLevelNamesGLES[13] = {" <OpenGL ES 2.0 (no extensions)>",
        " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>", " <OpenGL ES 3.1 AEP (no extensions)>",
        " <OpenGL ES 3.2 (no extensions)>", " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>",
        " <OpenGL 4.0 (no extensions)>", " <OpenGL 4.1 (no extensions)>", " <OpenGL 4.2 (no extensions)>",
        " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>", " <OpenGL 4.5 (no extensions)>"};

    // Mesa's software rasteriser takes its scenes' bin blocks and other per-draw storage from the C heap and
    // frees them every frame; with the library's adaptive thresholds the freed top of the heap went
    // back to the system each frame and was faulted in again on the next. The thresholds are fixed
    // at the ceiling that adaptation would reach (32 MB mapped, twice that trimmed).
    void KeepDriverFrameMemoryGLES()
    {
#if defined(__GLIBC__)
        // Setting either threshold by hand also switches off glibc's own adjustment of them, so
        // both values stay put for the whole process, not just for this device.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    }

    // ES 2.0 has a renderer type of its own, while the later ES levels share one and the desktop
    // levels share another.
    GfxDeviceRenderer RendererForLevelGLES(int level)
    {
        if (level == kGfxLevelES2)
            return kGfxRendererOpenGLES20;
        return IsDesktopLevelGLES(level) ? kGfxRendererOpenGLCore : kGfxRendererOpenGLES3x;
    }

    // Counts primitives for the frame statistics only; the result never reaches a GL call.
    // Leftover vertices that don't complete a primitive are dropped, so 7 vertices as a triangle
    // list give 2.
    uint32_t PrimitiveCountGLES(int topology, uint32_t count)
    {
        switch (topology)
        {
            case kTopologyTriangles: return count / 3;
            // The test keeps the unsigned subtraction from wrapping: 0 or 1 vertices give 0 rather
            // than about four billion. The line strip below needs the same care for 0.
            case kTopologyTriangleStrip: return count >= 2 ? count - 2 : 0;
            // A quad counts as two triangles, and clearing the low bit drops an incomplete quad: 8
            // vertices give 4, and 6 give 3, which becomes 2.
            case kTopologyQuads: return (count / 2) & ~1u;
            case kTopologyLines: return count / 2;
            case kTopologyLineStrip: return count >= 1 ? count - 1 : 0;
            case kTopologyPoints: return count;
            default: return 0;
        }
    }
}

// Returns a pointer to static text, which the caller must not free. Valid levels run from 1 to 13,
// and anything else gets the generic name instead of reading outside the tables.
const char* GetContextLevelName(int level)
{
    if (level <= 0 || level > 13)
        return " <OpenGL>";
    // The command line is looked up on each call, so the name follows the switch and not a value
    // stored at start-up.
    return HasCommandLineArgument("force-clamped") ? kClampedLevelNamesGLES[level - 1] : kLevelNamesGLES[level - 1];
}

GfxDeviceGLES* GetGfxDeviceGLES()
{
    return s_DeviceGLES;
}

// Accepts a null device, which lets callers pass GetGfxDeviceGLES() straight in before a device
// exists or after it is gone.
FrameBufferGLES* GetActiveFramebufferGLES(GfxDeviceGLES* device)
{
    return device ? device->GetFrameBuffer() : nullptr;
}

namespace
{
    // A static object whose constructor registers the creation function for three renderer types
    // during static initialisation, so nothing in this code has to call it.
    RealGfxDeviceRegistration s_GLESDeviceRegistration(
        {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore}, &CreateGfxDeviceGLES);
}

// Maps the renderer type to the context level to ask for. The caller owns the returned device,
// which is allocated under kMemGfxDevice and must be deleted under the same label.
GfxDevice* CreateGfxDeviceGLES(int deviceType)
{
    int level = 0;
    if (deviceType == kGfxRendererOpenGLCore)
        level = kGfxLevelCore45;
    else if (deviceType == kGfxRendererOpenGLES20)
        level = kGfxLevelES2;
    else if (deviceType == kGfxRendererOpenGLES3x)
    {
        // The hook is optional; without it the selection is 0, which falls through to the highest
        // ES level below.
        const GfxDeviceSetupHooks& hooks = GetGfxDeviceSetupHooks();
        const int api = hooks.getSelectedGraphicsAPI ? hooks.getSelectedGraphicsAPI() : 0;
        // Selections 2 to 5 map to levels 1 to 4, so 3 becomes level 2. A value outside that range
        // asks for ES 3.2.
        level = api >= 2 && api <= 5 ? api - 1 : kGfxLevelES32;
    }
    GfxDeviceGLES* device = LUDEX_NEW(GfxDeviceGLES, kMemGfxDevice)(kMemGfxDevice);
    if (!device->Init(level))
    {
        LUDEX_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// Makes no GL calls, since there is no context yet. The null registry is also what InvalidateState
// tests to see that Init has not got far enough.
GfxDeviceGLES::GfxDeviceGLES(MemLabelId label)
    : GfxThreadableDevice(label)
    , m_ContextRegistry(nullptr)
    , m_AtomicCounterBuffer(nullptr)
    , m_ProgramApplyCounter(0)
    , m_InstancingCount(0)
    , m_PropertyScratch(label)
    , m_RenderTargetChangeCount(0)
{
    std::memset(m_BuiltinMatrixTable, 0, sizeof(m_BuiltinMatrixTable));
    std::memset(m_AtomicCounterOwners, 0, sizeof(m_AtomicCounterOwners));
}

// The order matters: context first, then the registry, then the function table that is loaded with
// it, then the state cache that uses both. Nothing that calls GL through m_Api can move above
// m_Api.Init.
bool GfxDeviceGLES::Init(int level)
{
    s_RequestedLevelGLES = level;
    KeepDriverFrameMemoryGLES();
    // Init goes on without a context: its absence shows in the GL error checks later.
    CreateMasterGraphicsContext(level == kGfxLevelES2 ? 2 : 3);
    // The global state pointer and the device pointer are published before the rest is built, so
    // code that reaches the device through them during Init sees a partly initialised object.
    gDeviceStateGLES = &m_DeviceState;
    s_DeviceGLES = this;
    m_RendererType = RendererForLevelGLES(level);
    // The registry is handed the address of a member of this device, so it must not outlive the
    // device; the destructor deletes it.
    m_ContextRegistry = LUDEX_NEW(ContextRegistryGLES, kMemGfxDevice)(&m_AutoMipQueue);
    m_Api.Init(*m_ContextRegistry, &level);
    // The function table and the state cache point at each other. Both links have to be in place
    // before m_DeviceState.Init, and InvalidateState returns early while the api pointer is null.
    m_DeviceState.api = &m_Api;
    m_Api.deviceState = &m_DeviceState;
    SetGlslGpuProgramCreateFunction(CreateGlslGpuProgramGLES);
    SetActiveContext(ContextRegistryGLES::kMainContext);

    // From here on the level is read from the caps and not from the requested one, so the log line
    // shows what the device is really working with.
    const GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    ConsolePrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
        gles.level <= kGfxLevelES32 ? " ES " : " ", gles.majorVersion, gles.minorVersion,
        GetContextLevelName(gles.level), static_cast<int>(m_Api.GetCurrentContext()));

    m_DeviceState.Init(*m_ContextRegistry);
    // Runs only once registry and api are set, so it passes its own guard and brings GL and the
    // cache to a common starting point.
    InvalidateState();
    m_UsesPreparedShaderParams = true;
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeDepthBias = 0.0f;
    m_State.userBackfaceMode = false;
    m_State.stateDirty = true;
    m_AtomicCounterBuffer = nullptr;
    std::memset(m_AtomicCounterOwners, 0, sizeof(m_AtomicCounterOwners));
    m_StereoSupport.InitializeStereo(this, this);
    CreateInitialScratchVertexBuffers();
    // The capability is the outcome of starting the upload contexts: if they cannot start,
    // asynchronous texture creation is reported as absent.
    GetGraphicsCaps().hasAsyncTextureCreation = m_UploadContexts.Start(m_Api);
    // Sent last, so that a plug-in reacting to the event finds a device whose state and scratch
    // buffers already exist.
    SendGfxDeviceEventToPlugins(m_RendererType, kGfxDeviceEventInitialize);
    return true;
}

// Tears down in the reverse spirit of Init: GL objects go while the context is current, then the
// registry, and the context itself last.
GfxDeviceGLES::~GfxDeviceGLES()
{
    // GL deletes names in the current context only, so the master context has to be current before
    // the releases below.
    MakeMasterContextCurrentGLES();
    // Plug-ins hear of the shutdown while the context and the device's GL objects still exist, so
    // they can release their own.
    SendGfxDeviceEventToPlugins(m_RendererType, kGfxDeviceEventShutdown);
    ReleaseDynamicVBO();
    ReleaseScratchAndQuadBuffers();
    m_CopyBlitProgram.Release(*this);
    m_DeviceState.constantBuffers.Clear();
    ReleaseComputeConstantBuffers();
    DataBufferGLES::Release(m_AtomicCounterBuffer);
    m_AtomicCounterBuffer = nullptr;
    DataBuffersGLES::Destroy();
    if (GetCapsGLES(GetGraphicsCaps()).hasSamplerObjects)
    {
        // Iterates by reference so that the zero written afterwards lands in the state cache and
        // no deleted sampler name stays behind.
        for (GLuint& sampler : m_DeviceState.samplers)
        {
            if (sampler != 0)
                m_Api.DeleteSampler(&sampler);
            sampler = 0;
        }
    }
    LUDEX_DELETE(m_ContextRegistry, kMemGfxDevice);
    m_ContextRegistry = nullptr;
    ReleaseContextGLES();
    // The globals are cleared only if they still refer to this device. If another device was
    // initialised in the meantime, its pointers survive this destructor.
    if (s_DeviceGLES == this)
        s_DeviceGLES = nullptr;
    if (gDeviceStateGLES == &m_DeviceState)
        gDeviceStateGLES = nullptr;
}

int GfxDeviceGLES::GetContextLevel() const
{
    return GetCapsGLES(GetGraphicsCaps()).level;
}

// Lifecycle.

void GfxDeviceGLES::ApplyFrontFace()
{
    // The two flags act as an exclusive or: one of them alone flips the winding to
    // counter-clockwise, while both together cancel out and give clockwise again, as with neither.
    m_Api.glFrontFace(m_DeviceState.oddNegativeScale != m_State.userBackfaceMode ? GL_CCW : GL_CW);
}

// Called when GL state may no longer match the cache, such as after plug-in rendering. It forgets
// what was cached so that later setters reach GL again.
void GfxDeviceGLES::InvalidateState()
{
    // Makes generations held by callers stale, so the next SetShadersUnchanged takes the full path
    // instead of relying on bindings that may be gone.
    ++m_ShaderBindingGeneration;
    GfxDevice::InvalidateState();
    m_DeviceState.worldMatrixDirty = true;
    // The base class and the dirty flag are handled even this early, but the rest needs the
    // registry and the function table.
    if (m_ContextRegistry == nullptr || m_DeviceState.api == nullptr)
        return;
    m_DeviceState.Invalidate(*m_ContextRegistry);
    // Front face is derived from two flags rather than stored in a state object, so it is sent
    // again explicitly.
    ApplyFrontFace();
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->Reset();
}

// Resolves the pending render pass first, so the plug-in draws into the target the engine has set
// and not into the one bound before it.
void GfxDeviceGLES::BeforePluginRender()
{
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->PrepareRenderPass();
    // Passed as the reported position. It differs from the constant in AfterPluginRender, which
    // tells the two checks apart in the log.
    constexpr int kBeforePluginLogLine = 348;
    CheckErrorGLES(m_Api, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES",
        kBeforePluginLogLine);
}

void GfxDeviceGLES::AfterPluginRender()
{
    constexpr int kAfterPluginLogLine = 353;
    CheckErrorGLES(m_Api, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES",
        kAfterPluginLogLine);
    // A plug-in can change GL state without going through the cache, so cached values can't be
    // relied on after it returns.
    InvalidateState();
}

bool GfxDeviceGLES::IsDeviceReady() const
{
    return true;
}

void GfxDeviceGLES::BeginFrame()
{
    m_State.insideFrame = true;
    m_State.stateDirty = true;
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    // Done while the frame is still open; depth and stencil contents should not be counted on in
    // the next frame.
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->InvalidateDepthStencil(true);
    DataBuffersGLES::Get().AdvanceFrame();
    m_State.insideFrame = false;
    m_State.stateDirty = true;
}

// Render states.

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    // The state cache hands out const objects while the device interface wants a mutable pointer.
    // The cast changes only the type, and the object still belongs to the cache. The three
    // functions below work the same way.
    return const_cast<BlendStateGLES*>(m_DeviceState.FindOrCreateBlendState(state));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DepthStateGLES*>(m_DeviceState.FindOrCreateDepthState(state));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<StencilStateGLES*>(m_DeviceState.FindOrCreateStencilState(state));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<RasterStateGLES*>(m_DeviceState.FindOrCreateRasterState(state));
}

// The state that reaches GL can differ from the one passed in: it depends on the pending colour
// target, so the target should be chosen before the blend state.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const BlendStateGLES* blend = static_cast<const BlendStateGLES*>(state);
    const FrameBufferGLES* frameBuffer = GetFrameBuffer();
    const RenderSurfaceBase* color0 = frameBuffer ? frameBuffer->GetPendingSetup().colors[0] : nullptr;
    // A placeholder surface stands for no real colour target, so writes to it are masked. The
    // pending setup is consulted because the render pass may not have been prepared yet.
    if (color0 && (color0->flags & kSurfacePlaceholder))
    {
        // Works on a copy, because the original state is shared and must keep its own write masks
        // for use with a real target.
        GfxBlendState masked = blend->sourceState;
        for (GfxRenderTargetBlendState& target : masked.renderTarget)
            target.writeMask = 0;
        blend = m_DeviceState.FindOrCreateBlendState(masked);
    }
    else if (blend->sourceState.renderTarget[0].writeMask == 0)
        blend = m_DeviceState.noColorWriteBlendState;
    m_DeviceState.ApplyBlendState(blend, GetActiveRenderTargetCount());
}

// As with blending, the pending depth surface decides: with a placeholder the default depth state
// replaces the caller's.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    const DepthStateGLES* depth = static_cast<const DepthStateGLES*>(state);
    const FrameBufferGLES* frameBuffer = GetFrameBuffer();
    const RenderSurfaceBase* surface = frameBuffer ? frameBuffer->GetPendingSetup().depthSurface : nullptr;
    if (surface && (surface->flags & kSurfacePlaceholder))
        depth = m_DeviceState.defaultDepthState;
    m_DeviceState.ApplyDepthState(depth);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == nullptr)
        return;
    m_DeviceState.ApplyStencilState(static_cast<const StencilStateGLES*>(state), stencilRef);
}

// Changes the reference value alone and leaves the stencil state as it is, which spares callers a
// full SetStencilState.
void GfxDeviceGLES::SetStencilRef(int stencilRef)
{
    m_DeviceState.ApplyStencilReference(stencilRef);
}

// Derives the applied state in two steps, global bias and then forced culling, each through the
// state cache. Both the caller's state and the derived one are remembered for SetForceCullMode.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    const RasterStateGLES* raster = static_cast<const RasterStateGLES*>(state);
    m_RequestedRasterState = raster;
    if (m_State.globalDepthBias != 0.0f || m_State.globalSlopeDepthBias != 0.0f)
    {
        GfxRasterState biased = raster->sourceState;
        // The sum is made in float and truncated towards zero: a bias of 2 with a global 1.5 gives
        // 3.5, stored as 3. The slope bias below keeps its fraction.
        biased.depthBias = static_cast<int32_t>(static_cast<float>(biased.depthBias) + m_State.globalDepthBias);
        biased.slopeScaledDepthBias += m_State.globalSlopeDepthBias;
        raster = m_DeviceState.FindOrCreateRasterState(biased);
    }
    // -1 means no forced mode. The copy starts from the state derived above, so a forced cull mode
    // keeps the global bias.
    if (m_State.forcedCullMode != -1)
    {
        GfxRasterState culled = raster->sourceState;
        culled.cullMode = m_State.forcedCullMode;
        raster = m_DeviceState.FindOrCreateRasterState(culled);
    }
    m_AppliedRasterState = raster;
    m_DeviceState.ApplyRasterState(raster);
}

void GfxDeviceGLES::BlendBarrier()
{
    // Advanced blend equations read the framebuffer. Without coherent support, overlapping draws
    // need an explicit barrier to see each other's results; with it, the call would only cost
    // time.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent)
        m_Api.glBlendBarrier();
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_DeviceState.srgbWriteRequested = enable;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return false;
}

void GfxDeviceGLES::SetWireframe(bool) {}

bool GfxDeviceGLES::GetWireframe() const
{
    return false;
}

void GfxDeviceGLES::SetBackfaceMode(bool backface)
{
    if (m_State.userBackfaceMode == backface)
        return;
    m_State.userBackfaceMode = backface;
    m_State.stateDirty = true;
    // Sent to GL at once, because the winding is not part of the raster state object and no later
    // state call would carry it.
    ApplyFrontFace();
}

// A mirrored transform reverses the winding of its triangles, and the front face is flipped to
// compensate. The early return avoids a GL call for each object with the same sign.
void GfxDeviceGLES::SetOddNegativeScale(bool oddNegativeScale)
{
    if (m_DeviceState.oddNegativeScale == oddNegativeScale)
        return;
    m_DeviceState.oddNegativeScale = oddNegativeScale;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (m_State.forcedCullMode == cullMode)
        return;
    m_State.stateDirty = true;
    m_State.forcedCullMode = cullMode;
    // Re-applying the current state would add the global bias to it a second time and keep a dropped
    // forced mode, so the caller's own state goes through again (the current one after an invalidation).
    const RasterStateGLES* current = m_DeviceState.currentRasterState;
    // With a requested bias of 2 and a global bias of 1, the applied state holds 3; sending that
    // through again would give 4, while the requested state gives 3 again. The pointer comparison
    // detects that the current state is the derived one.
    if (current && current == m_AppliedRasterState && m_RequestedRasterState)
        current = m_RequestedRasterState;
    if (current)
        SetRasterState(current);
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // Nothing is uploaded here. BeforeDrawCall sends the matrix and its inverse, so several
    // changes between two draws cost one upload.
    m_DeviceState.worldMatrixDirty = true;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // Stored before the stereo test, so GetViewport returns the requested rectangle even when the
    // framebuffer isn't given it.
    m_DeviceState.viewport = rect;
    if (m_State.singlePassStereoMode == 1)
        return;
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->SetViewport(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

RectInt GfxDeviceGLES::GetViewport() const
{
    return m_DeviceState.viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The test is switched on by the first rectangle and stays on until DisableScissor; the flag
    // keeps repeated calls from enabling it again.
    if (!m_DeviceState.scissorEnabled)
    {
        m_Api.Enable(kCapScissorTest);
        m_DeviceState.scissorEnabled = true;
    }
    m_DeviceState.scissor = rect;
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->SetScissor(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_DeviceState.scissorEnabled)
        m_Api.Disable(kCapScissorTest);
    // The rectangle is kept, so GetScissorRect still returns the last one while the test is off.
    m_DeviceState.scissorEnabled = false;
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return m_DeviceState.scissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect() const
{
    return m_DeviceState.scissor;
}

// The shader stage is ignored because the texture units belong to the context as a whole and
// textures[i].index already names the unit.
void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const TextureID id = textures[i].textureID;
        const int unit = textures[i].index;
        TextureRecordGLES* record = TextureIdMapGLES::CheckID(id) ? TextureIdMapGLES::FindRecord(id) : nullptr;
        // An unknown ID, or a record that has no GL texture yet, unbinds the unit. Skipping it
        // would leave the previous draw's texture there to be sampled.
        if (record == nullptr || record->texture == 0)
        {
            m_DeviceState.ActivateTextureUnit(0, GL_TEXTURE_2D, unit, -1);
            continue;
        }
        // The stamp says when the texture was last written, from which the state cache can tell
        // whether a fetch barrier is due before sampling.
        m_DeviceState.AddPendingBarrier(kBarrierTextureFetch, record->writeStamp);
        m_DeviceState.ActivateTextureUnit(record->texture, record->target, unit, -1);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID id, const GfxTextureParams& params)
{
    // Both the dimension and the ID are checked before the record is looked up; a call that fails
    // is ignored without a message.
    if (params.dimension < 2 || params.dimension > 6 || !TextureIdMapGLES::CheckID(id))
        return;
    TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    if (record == nullptr)
        return;
    // The first call creates the texture name and fixes its target from the dimension. Later calls
    // keep that target, whatever dimension they pass.
    if (record->texture == 0)
    {
        record->texture = m_Api.GenTexture();
        record->target = GetTextureTargetForDimension(params.dimension);
    }
    // The texture is bound before its parameters are set, and unit 0 is used for that, so it
    // replaces what unit 0 held.
    m_DeviceState.ActivateTextureUnit(record->texture, record->target, 0, -1);
    const TextureSamplingGLES sampling = {params.filter, params.wrapU, params.wrapV, params.wrapW, params.anisotropy,
        params.lodBias, params.hasMips != 0, params.compareMode};
    m_Api.SetTextureSampling(*record, record->target, sampling, 1);
}

// Makes a program current and applies its values. GLSL stages are linked into one program here, so
// the vertex slot stands for the whole set and the other slots are not read.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
    const uint8_t* const* parameterData)
{
    ++m_ShaderBindingGeneration;
    GpuProgram* program = programs ? programs[kShaderVertex] : nullptr;
    // Cleared first, so a null program, one of another kind or one without parameters leaves no
    // program current. BeforeDrawCall then skips its uniform work.
    m_DeviceState.currentProgram = nullptr;
    m_DeviceState.currentParameters = nullptr;
    if (program && program->GetKind() == kGpuProgramKindGLES && parameters && parameters[kShaderVertex])
    {
        GlslGpuProgramGLES* glsl = static_cast<GlslGpuProgramGLES*>(program);
        m_DeviceState.currentProgram = glsl;
        m_DeviceState.currentParameters = parameters[kShaderVertex];
        // Old buffer bindings are dropped before ApplyParameters, so bindings from the previous
        // program cannot linger next to the new ones.
        for (size_t i = 0; i < m_DeviceState.constantBuffers.Size(); ++i)
            m_DeviceState.constantBuffers.ClearBinding(static_cast<int>(i));
        glsl->ApplyParameters(m_ProgramApplyCounter, *parameters[kShaderVertex],
            parameterData ? parameterData[kShaderVertex] : nullptr, true);
        glsl->MarkForRebind();
        ++m_ProgramApplyCounter;
    }
    // Rebuilt for each program: a bit is set only for matrices the program has a location for, and
    // UploadBuiltinMatrix uses it to leave early for the others.
    std::memset(m_BuiltinMatrixTable, 0, sizeof(m_BuiltinMatrixTable));
    if (m_DeviceState.currentProgram)
    {
        const UniformIndexListsGLES& lists = m_DeviceState.currentProgram->GetUniformIndexLists();
        for (int k = 0; k < kPerDrawMatrixCountGLES; ++k)
            m_BuiltinMatrixTable[k].flags = lists.builtins[k].location >= 0 ? 1u : 0u;
    }
}

// Shortcut for setting the same program with the same parameters again. The caller passes the
// generation it saw after its earlier call; if that was 7 and UpdateConstantBuffer has since
// raised it to 8, the full path runs.
void GfxDeviceGLES::SetShadersUnchanged(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
    const uint8_t* const* parameterData, uint64_t generation)
{
    GpuProgram* program = programs ? programs[kShaderVertex] : nullptr;
    const GpuProgramParameters* vertexParameters = parameters ? parameters[kShaderVertex] : nullptr;
    // Matching pointers are not enough, because values or bindings may have changed behind them;
    // the generation covers that case. This path does not raise the counter, so the same
    // generation stays good for the next repeat.
    if (generation != m_ShaderBindingGeneration || program == nullptr || vertexParameters == nullptr ||
        program != m_DeviceState.currentProgram || vertexParameters != m_DeviceState.currentParameters)
    {
        SetShadersThreadable(programs, parameters, parameterData);
        return;
    }
    // The program holds these values and its buffer bindings are as that call left them.
    GlslGpuProgramGLES* glsl = m_DeviceState.currentProgram;
    glsl->ApplyTexturesAndBuffers(*vertexParameters, parameterData ? parameterData[kShaderVertex] : nullptr);
    glsl->MarkForRebind();
    ++m_ProgramApplyCounter;
}

// Programs and the draw path.

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // Raised even when there is nothing to apply. That can only cost a full rebind later, never a
    // wrong skip.
    ++m_ShaderBindingGeneration;
    if (properties.GetPropertyCount() == 0 || m_DeviceState.currentProgram == nullptr ||
        m_DeviceState.currentParameters == nullptr)
        return;
    // The scratch array is reused between calls and emptied first, so values from an earlier sheet
    // can't mix with this one.
    m_PropertyScratch.resize_uninitialized(0);
    ApplyPropertySheetToGpuProgram(*m_DeviceState.currentParameters, properties, m_PropertyScratch);
    m_DeviceState.currentProgram->ApplyParameters(m_ProgramApplyCounter, *m_DeviceState.currentParameters,
        m_PropertyScratch.data(), false);
    ++m_ProgramApplyCounter;
}

// Translates between two enumerations, the device's shader types and the GLSL stages, and asks the
// single linked program. Without a current program no stage is active.
bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    const GlslGpuProgramGLES* program = m_DeviceState.currentProgram;
    if (program == nullptr)
        return false;
    switch (stage)
    {
        case kShaderVertex: return program->IsStagePresent(kGlslVertex);
        case kShaderFragment: return program->IsStagePresent(kGlslFragment);
        case kShaderGeometry: return program->IsStagePresent(kGlslGeometry);
        case kShaderHull: return program->IsStagePresent(kGlslHull);
        case kShaderDomain: return program->IsStagePresent(kGlslDomain);
        default: return false;
    }
}

void GfxDeviceGLES::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    // A later allocation may get the address of the deleted object, which a pointer comparison in
    // SetShadersUnchanged would take for the old one. The new generation rules that out.
    ++m_ShaderBindingGeneration;
    if (parameters == nullptr)
        return;
    // The program stays current, but without parameters BeforeDrawCall uploads nothing for it
    // until shaders are set again.
    if (m_DeviceState.currentParameters == parameters)
        m_DeviceState.currentParameters = nullptr;
    LUDEX_DELETE(parameters, kMemShader);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    ++m_ShaderBindingGeneration;
    if (program == nullptr)
        return;
    // Both pointers are dropped before the base class destroys the program, since parameters are
    // of no use without the program they describe.
    if (program == m_DeviceState.currentProgram)
    {
        m_DeviceState.currentProgram = nullptr;
        m_DeviceState.currentParameters = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size)
{
    ++m_ShaderBindingGeneration;
    m_DeviceState.constantBuffers.FindOrCreate(buffer, data, static_cast<uint32_t>(size));
}

// Replaces constant buffers one for one: where oldKeys[i] and newKeys[i] differ, the new buffer
// takes over the binding point of the old. Both arrays must hold count entries.
void GfxDeviceGLES::BindConstantBuffers(const ConstantBufferHandle* oldKeys, const uint64_t* newKeys, int count,
    uint32_t instancingCount)
{
    ++m_ShaderBindingGeneration;
    ConstantBufferListGLES& list = m_DeviceState.constantBuffers;
    for (int i = 0; i < count; ++i)
    {
        if (oldKeys[i] == newKeys[i])
            continue;
        const int oldIndex = list.Find(oldKeys[i]);
        // The upper 32 bits of a key carry the buffer size: 0x0000010000000007 means 256 bytes.
        // The buffer is found or created even if the old key turns out to be unknown.
        const int newIndex = list.FindOrCreate(newKeys[i], nullptr, static_cast<uint32_t>(newKeys[i] >> 32));
        if (oldIndex < 0)
            continue;
        // Read after FindOrCreate, which may add a record, and before the old binding is cleared,
        // which would lose the value. A negative binding means the buffer is not bound.
        const int16_t binding = list.GetRecord(oldIndex)->binding;
        if (binding >= 0)
            list.SetBinding(newIndex, binding);
        else
            list.ClearBinding(newIndex);
        list.ClearBinding(oldIndex);
    }
    // Kept until the next call and handed to PrepareForDraw with each draw.
    m_InstancingCount = static_cast<int32_t>(instancingCount);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    FrameBufferGLES* frameBuffer = GetFrameBuffer();
    if (frameBuffer == nullptr)
        return;
    // Carries the arguments through the void pointer of the callback, since a lambda that converts
    // to a plain function pointer can't capture. It lives on the stack, so the callback has to run
    // before this function returns.
    struct PendingClear
    {
        FrameBufferGLES& frameBuffer;
        uint32_t flags;
        float rgba[4];
        float depth;
        int stencil;
    } pending{*frameBuffer, clearFlags, {color.r, color.g, color.b, color.a}, depth, static_cast<int>(stencil)};
    // Double-wide stereo clears each eye within its own scissor rectangle.
    m_StereoSupport.ClearStereo(
        [](void* data) {
            PendingClear& c = *static_cast<PendingClear*>(data);
            c.frameBuffer.Clear(c.flags, c.rgba, c.depth, c.stencil);
        },
        &pending);
}

// Sends one matrix to wherever the current variant keeps it: a constant buffer, an array of four
// vectors or a plain matrix uniform. A matrix the program doesn't use costs only the first test.
void GfxDeviceGLES::UploadBuiltinMatrix(int index, const Matrix4x4f& matrix)
{
    if (!(m_BuiltinMatrixTable[index].flags & 1) || m_DeviceState.currentProgram == nullptr)
        return;
    const ProgramVariantGLES& variant = m_DeviceState.currentProgram->GetCurrentVariant();
    const int32_t location = variant.builtinMatrixLocation[index];
    if (location < 0)
        return;
    // A key of 0 means a plain uniform. Otherwise the location is not a GL location but a byte
    // offset into that constant buffer, and 64 is the size of 16 floats.
    const uint64_t key = variant.builtinMatrixBuffer[index];
    if (key != 0)
    {
        const int buffer = m_DeviceState.constantBuffers.Find(key);
        if (buffer >= 0)
            m_DeviceState.constantBuffers.SetData(buffer, static_cast<uint32_t>(location), matrix.GetPtr(), 64);
    }
    else if (m_DeviceState.currentProgram->GetUniformIndexLists().builtins[index].vectorArray)
        m_Api.glUniform4fv(location, 4, matrix.GetPtr());
    else
        m_Api.glUniformMatrix4fv(location, 1, GL_FALSE, matrix.GetPtr());
}

// Brings GL up to date for the next draw, in an order that matters: render pass, derived matrices,
// program, matrix uploads, constant buffers, then random-write bindings and barriers.
void GfxDeviceGLES::BeforeDrawCall()
{
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->PrepareRenderPass();
    if (m_WorldViewDirty)
    {
        // Computed only when world or view changed since the last draw, as the flag records. The
        // order of the factors is view times world.
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    GlslGpuProgramGLES* program = m_DeviceState.currentProgram;
    if (program && m_DeviceState.currentParameters)
    {
        // Comes before the matrix uploads because they read locations from the program's current
        // variant, which has to be settled by then.
        program->PrepareForDraw(m_ProgramApplyCounter, *m_DeviceState.currentParameters, m_InstancingCount);
        if (m_DeviceState.worldMatrixDirty)
        {
            UploadBuiltinMatrix(kPerDrawObjectToWorld, m_WorldMatrix);
            Matrix4x4f inverse;
            // The inverse is worked out only when the world matrix has changed, and treats it as
            // an affine 3x4 transform.
            InvertMatrix3x4(m_WorldMatrix, inverse);
            UploadBuiltinMatrix(kPerDrawWorldToObject, inverse);
        }
        const uint32_t changed = GetMatrixChangeFlags();
        if (changed != 0)
        {
            if (changed & kGfxViewMatrixChanged)
            {
                UploadBuiltinMatrix(kPerDrawMatrixV, m_BuiltinParamValues.GetMatrixParam(kShaderMatView));
                UploadBuiltinMatrix(kPerDrawMatrixInvV, m_BuiltinParamValues.GetMatrixParam(kShaderMatInvView));
            }
            if (changed & kGfxProjectionMatrixChanged)
                UploadBuiltinMatrix(kPerDrawMatrixP, m_BuiltinParamValues.GetMatrixParam(kShaderMatProj));
            // View-projection depends on both matrices, so it is sent if either changed, while the
            // matrices above go out only for their own flag.
            UploadBuiltinMatrix(kPerDrawMatrixVP, m_BuiltinParamValues.GetMatrixParam(kShaderMatViewProj));
            ClearMatrixChangeFlags();
        }
        // Cleared only when a program and its parameters were present. A draw without them leaves
        // the flag up, so the next usable program still gets the matrix.
        m_DeviceState.worldMatrixDirty = false;
    }
    // Uploads and binds the constant buffers, each eye's variant for the current eye.
    m_StereoSupport.StereoBeforeDraw();
    if (GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite)
    {
        // The highest slot is inclusive, and a negative value means that the loop does not run. In
        // each slot a texture takes precedence over a buffer.
        for (int slot = 0; slot <= m_DeviceState.randomWriteMaxSlot; ++slot)
        {
            if (m_DeviceState.randomWriteTextures[slot] != 0)
                BindImageTexture(m_DeviceState.randomWriteTextures[slot], slot, 0);
            else if (m_DeviceState.randomWriteBuffers[slot] != 0 && m_DeviceState.currentParameters &&
                m_DeviceState.currentParameters->GetBufferParams().size() > static_cast<size_t>(slot))
            {
                // The block's entry of the slot says where its counter lives.
                const GpuProgramBufferParam& entry = m_DeviceState.currentParameters->GetBufferParams()[slot];
                BindComputeBuffer(m_DeviceState.randomWriteBuffers[slot], slot, entry.counterBinding,
                    entry.counterOffset, false, true);
            }
        }
        // Flushed after the bindings and before the draw, so writes made earlier on the GPU are
        // visible to it.
        FlushPendingBarriers();
    }
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarationCache.GetVertexDeclaration(channels);
}

// Issues one GL draw per range. It expects that BeforeDrawCall has run and, where base vertex is
// supported, that the caller has set the vertex streams.
void GfxDeviceGLES::DrawRanges(GfxBuffer* indexBuffer, int indexSize, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
    VertexDeclaration* vertexDecl, uint32_t scratchVertexCount, bool stereoInstances)
{
    if (rangeCount <= 0)
        return;
    const GlslGpuProgramGLES* program = m_DeviceState.currentProgram;
    const uint32_t mask = program ? static_cast<uint32_t>(program->GetVertexInputChannelMask()) : 0;
    const bool baseVertex = GetCapsGLES(GetGraphicsCaps()).hasBaseVertex;
    const VertexChannelsInfo& layout = static_cast<VertexDeclarationGLES*>(vertexDecl)->channels;
    BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // Without base-vertex support the offset is built into the stream pointers, so they are
        // set again whenever it changes. Ranges with offsets 0, 0 and 100 need two setups, not
        // three.
        if (!baseVertex && (r == 0 || range.baseVertex != ranges[r - 1].baseVertex))
            SetVertexStreams(m_Api, mask, layout, vertexBuffers, strides, streamCount,
                static_cast<int>(range.baseVertex), scratchVertexCount);
        if (program && program->IsStagePresent(kGlslGeometry) && program->GetGeometryInputTopology() != range.topology)
            LogMessageOnce(
                "The given primitive topology does not match with the topology expected by the geometry shader",
                kLogModeError);
        // Instanced stereo draws each instance once per eye: 3 instances become 6, and a draw
        // without instancing, whose count is 0, becomes 2.
        const GLsizei instances = static_cast<GLsizei>(
            stereoInstances ? (range.instanceCount != 0 ? 2 * range.instanceCount : 2) : range.instanceCount);
        uint32_t elements = range.vertexCount;
        if (indices && indices->GetDataBuffer())
        {
            m_Api.BindElementArrayBuffer(indices->GetDataBuffer()->name);
            // The base vertex is passed as 0 when the streams already contain it; adding it here
            // too would shift the vertices twice.
            m_Api.DrawElements(range.topology, range.firstIndexByte, static_cast<GLsizei>(range.indexCount),
                baseVertex ? static_cast<GLint>(range.baseVertex) : 0, instances, indexSize);
            elements = range.indexCount;
        }
        else
            m_Api.DrawArrays(range.topology, static_cast<GLint>(range.firstVertex),
                static_cast<GLsizei>(range.vertexCount), instances);
        // A count of 0 means no instancing and counts as one. With 3 instances of 36 triangle-list
        // indices, the statistics gain 36 primitives; the doubling for stereo is not included.
        const uint64_t instanceFactor = std::max<uint32_t>(range.instanceCount, 1);
        m_FrameStats.drawCalls += 1;
        m_FrameStats.primitives += instanceFactor * PrimitiveCountGLES(range.topology, elements);
        m_FrameStats.vertices += instanceFactor * range.vertexCount;
    }
    // One batch for the whole call, however many ranges it has, whereas drawCalls rises with each
    // range.
    m_FrameStats.batches += 1;
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
    int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl)
{
    if (!CheckDrawBuffersArguments("DrawBuffers", vertexBuffers, streamCount, rangeCount) || vertexDecl == nullptr)
        return;
    // The largest vertex count of the ranges, so that one stream setup can serve them all.
    uint32_t maxVertices = 0;
    for (int r = 0; r < rangeCount; ++r)
        maxVertices = std::max(maxVertices, ranges[r].vertexCount);
    // With base-vertex support one setup at offset 0 covers every range. Otherwise DrawRanges sets
    // the streams itself, range by range.
    if (GetCapsGLES(GetGraphicsCaps()).hasBaseVertex)
    {
        const GlslGpuProgramGLES* program = m_DeviceState.currentProgram;
        SetVertexStreams(m_Api, program ? static_cast<uint32_t>(program->GetVertexInputChannelMask()) : 0,
            static_cast<VertexDeclarationGLES*>(vertexDecl)->channels, vertexBuffers, strides, streamCount, 0,
            maxVertices);
    }
    BeforeDrawCall();
    m_StereoSupport.DrawStereo(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, vertexDecl);
    // Use is recorded after the draw has been issued, so that the record covers this draw. Streams
    // may be null, and a buffer may have no data buffer yet.
    if (indexBuffer && static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer())
        static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer()->RecordUse();
    for (int s = 0; s < streamCount; ++s)
    {
        BufferGLES* buffer = static_cast<BufferGLES*>(vertexBuffers[s]);
        if (buffer && buffer->GetDataBuffer())
            buffer->GetDataBuffer()->RecordUse();
    }
    m_DeviceState.constantBuffers.MarkUsed();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    BufferGLES* arguments = static_cast<BufferGLES*>(argsBuffer);
    // The order of the tests counts: argsBuffer goes through the argument check before its data
    // buffer is asked for.
    if (!CheckDrawBuffersIndirectArguments(vertexBuffers, streamCount, argsBuffer) || vertexDecl == nullptr ||
        arguments->GetDataBuffer() == nullptr)
        return;
    // The arguments may have been written by the GPU, so those writes must be made visible to the
    // command fetch before the draw reads them.
    RaiseCommandBarrier(*arguments);
    m_DeviceState.barrierMask = kBarrierMaskIndirectDrawGLES;
    const GlslGpuProgramGLES* program = m_DeviceState.currentProgram;
    // The vertex counts are in the GPU buffer and unknown here, so base vertex and scratch count
    // are both passed as 0.
    SetVertexStreams(m_Api, program ? static_cast<uint32_t>(program->GetVertexInputChannelMask()) : 0,
        static_cast<VertexDeclarationGLES*>(vertexDecl)->channels, vertexBuffers, strides, streamCount, 0, 0);
    BeforeDrawCall();
    if (program && program->IsStagePresent(kGlslGeometry) && program->GetGeometryInputTopology() != topology)
        LogMessageOnce("The given primitive topology does not match with the topology expected by the geometry shader",
            kLogModeError);
    BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
    if (indices && indices->GetDataBuffer())
    {
        m_Api.BindElementArrayBuffer(indices->GetDataBuffer()->name);
        // The index size comes from the buffer's stride: 4 means 32-bit indices, and any other
        // stride is taken as 16-bit.
        m_Api.DrawElementsIndirect(topology, arguments->GetDataBuffer()->name, argsOffset,
            indices->GetDesc().stride == 4 ? 4 : 2);
        indices->GetDataBuffer()->RecordUse();
    }
    else
        m_Api.DrawArraysIndirect(topology, arguments->GetDataBuffer()->name, argsOffset);
    m_DeviceState.constantBuffers.MarkUsed();
    for (int s = 0; s < streamCount; ++s)
    {
        BufferGLES* buffer = static_cast<BufferGLES*>(vertexBuffers[s]);
        if (buffer && buffer->GetDataBuffer())
            buffer->GetDataBuffer()->RecordUse();
    }
    AfterDrawCall();
}

// Sets no vertex streams: the shader is expected to produce its vertices from the vertex and
// instance numbers.
void GfxDeviceGLES::DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, static_cast<GLsizei>(vertexCount), static_cast<GLsizei>(instanceCount));
}

void GfxDeviceGLES::DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t argsOffset)
{
    // The buffer is found by its ID; an unknown one, or one without GL storage, drops the draw
    // before any state is touched.
    BufferGLES* arguments = FindComputeBuffer(bufferID);
    if (arguments == nullptr || arguments->GetDataBuffer() == nullptr)
        return;
    RaiseCommandBarrier(*arguments);
    m_DeviceState.barrierMask = kBarrierMaskIndirectDrawGLES;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(topology, arguments->GetDataBuffer()->name, argsOffset);
}

void GfxDeviceGLES::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount,
    uint32_t instanceCount, uint32_t firstIndex)
{
    BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
    if (indices == nullptr || indices->GetDataBuffer() == nullptr)
        return;
    BeforeDrawCall();
    const int indexSize = indices->GetDesc().stride == 4 ? 4 : 2;
    m_Api.BindElementArrayBuffer(indices->GetDataBuffer()->name);
    // GL wants a byte offset, so the first index is scaled: 300 with 16-bit indices gives 600.
    // Widening to 64 bits before multiplying keeps large values from wrapping.
    m_Api.DrawElements(topology, static_cast<uint64_t>(firstIndex) * indexSize, static_cast<GLsizei>(indexCount), 0,
        static_cast<GLsizei>(instanceCount), indexSize);
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, uint32_t bufferID,
    uint32_t argsOffset)
{
    BufferGLES* arguments = FindComputeBuffer(bufferID);
    BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
    // Both buffers are checked before the barrier is raised, so a rejected draw leaves the barrier
    // state unchanged.
    if (arguments == nullptr || arguments->GetDataBuffer() == nullptr || indices == nullptr ||
        indices->GetDataBuffer() == nullptr)
        return;
    RaiseCommandBarrier(*arguments);
    m_DeviceState.barrierMask = kBarrierMaskIndirectDrawGLES;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(indices->GetDataBuffer()->name);
    m_Api.DrawElementsIndirect(topology, arguments->GetDataBuffer()->name, argsOffset,
        indices->GetDesc().stride == 4 ? 4 : 2);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind is tested before the cast, because a program of another kind is not a
    // GlslGpuProgramGLES.
    if (program && program->IsSupported() && program->GetKind() == kGpuProgramKindGLES)
        static_cast<GlslGpuProgramGLES*>(program)->SetName(name);
}

void GfxDeviceGLES::DiscardDepthContents()
{
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->InvalidateAttachments(0, true);
}

// Buffers.

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    // The caller owns the buffer and gives it back through DeleteBuffer, which also removes it
    // from the device's tables.
    return LUDEX_NEW(BufferGLES, kMemGfxDevice)(desc);
}

namespace
{
    // The whole buffer from data (none: its storage only), one upload in the statistics when data is given.
    void UpdateWholeBufferGLES(GfxDevice& device, GfxBuffer& buffer, const void* data)
    {
        static_cast<BufferGLES&>(buffer).Update(data);
        if (data)
            device.CountBufferUpload(buffer, buffer.GetDesc().size);
    }
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    UpdateWholeBufferGLES(*this, *buffer, data);
    // Entered and linked after the update, when the buffer has its data buffer.
    EnterComputeBuffer(static_cast<BufferGLES*>(buffer));
    LinkBuffer(buffer);
}

// A data buffer with storage for the whole size, filled from data when given.
void GfxDeviceGLES::UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // Unlike UpdateBuffer, this neither enters the buffer in the compute table nor links it.
    static_cast<BufferGLES*>(buffer)->UploadRange(data, 0, 0);
    if (data)
        CountBufferUpload(*buffer, buffer->GetDesc().size);
}

// Returns the address to write to, or null for a null buffer. Each successful call is to be
// followed by EndBufferWrite on the same buffer.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer ? static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
    // Counts the bytes the caller really wrote, which may be fewer than BeginBufferWrite asked
    // for.
    CountBufferUpload(*buffer, bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const uint32_t id = gles->GetDesc().bufferID;
    auto found = m_Buffers.find(id);
    // Erased only if the table entry is this very buffer; another buffer may be registered under
    // the same ID by now and has to stay.
    if (id != 0 && found != m_Buffers.end() && found->second == gles)
        m_Buffers.erase(found);
    // Iterates by reference to null the slots in place, so no atomic counter slot keeps pointing
    // at the deleted buffer.
    for (BufferGLES*& owner : m_AtomicCounterOwners)
    {
        if (owner == gles)
            owner = nullptr;
    }
    LUDEX_DELETE(gles, kMemGfxDevice);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    // The label belongs to the GL object, so a buffer that has no data buffer yet has nothing to
    // name and the call is dropped.
    if (gles && gles->GetDataBuffer() && name)
        m_Api.SetObjectLabel(kObjectBuffer, gles->GetDataBuffer()->name, name);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles == nullptr || gles->GetDataBuffer() == nullptr)
        return nullptr;
    // The pointer is the GL buffer name in disguise: name 5 comes back as the address 5. Callers
    // convert it back to an integer and must not dereference it.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(gles->GetDataBuffer()->name));
}
