/*
 * Creates the Metal device and carries it through its frames. CreateGfxDeviceMetal takes the
 * device from the shell hooks and fills the capabilities before constructing GfxDeviceMetal.
 * BeginFrame fetches the back buffer, PresentFrame closes the pass and calls the shell, and
 * SubmitFrame commits the work and advances the frame index. A completion handler later publishes
 * the finished frame, and fences and buffer reuse compare against that number. The frame
 * semaphore, the class table and the back buffer surfaces are kept outside the device and outlive
 * it.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstring>
#include <new>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginDeviceEvents.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
    GfxDeviceMetal* s_MetalDevice = nullptr;

    // The descriptor classes resolved by name at start-up, in the order the device keeps them.
    const char* const kMetalClassNames[] = {"MTLDepthStencilDescriptor", "MTLStencilDescriptor",
        "MTLRenderPipelineDescriptor", "MTLComputePipelineDescriptor", "MTLRenderPipelineColorAttachmentDescriptor",
        "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor", "MTLRenderPassColorAttachmentDescriptor",
        "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor", "MTLSamplerDescriptor",
        "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor",
        "MTLTextureDescriptor", "MTLCompileOptions", "MTLStageInputOutputDescriptor", "MTLHeapDescriptor",
        "MTLBufferLayoutDescriptor", "MTLAttributeDescriptor", "MTLCaptureManager"};

    struct MetalGlobals
    {
        const mtl::Class* classes[sizeof(kMetalClassNames) / sizeof(kMetalClassNames[0])] = {};
        mtl::Ref<mtl::Device> device;
    };

    MetalGlobals& GetMetalGlobals()
    {
        static MetalGlobals* globals = new MetalGlobals();  // outlives the device
        return *globals;
    }

    void MarkMetalBackBuffer(RenderSurfaceMetal& surface, bool color)
    {
        ReleaseSurfaceTextures(surface);
        surface.textureHeap = nullptr;
        surface.resolveHeap = nullptr;
        surface.needsClear = false;
        surface.metalFlags = 0;
        // Assigning through the base type resets just the base part, so the fields set below have
        // to follow it, or a base field among them would be lost.
        static_cast<RenderSurfaceBase&>(surface) = RenderSurfaceBase();
        surface.dimension = 2;
        surface.isBackBuffer = 1;
        surface.isColor = color ? 1 : 0;
        surface.samples = 1;
    }

    bool MetalIOS10()
    {
        return mtl::IsOSVersionAtLeast(10, 0);
    }
}

RenderSurfaceMetalColor& GetMetalBackBufferColor()
{
    static RenderSurfaceMetalColor* surface = new RenderSurfaceMetalColor();  // outlives the device
    return *surface;
}

RenderSurfaceMetalDepth& GetMetalBackBufferDepth()
{
    static RenderSurfaceMetalDepth* surface = new RenderSurfaceMetalDepth();
    return *surface;
}

mtl::Ref<mtl::Object> NewMetalClassInstance(const char* className)
{
    const MetalGlobals& globals = GetMetalGlobals();
    for (size_t i = 0; i < sizeof(kMetalClassNames) / sizeof(kMetalClassNames[0]); ++i)
        if (globals.classes[i] != nullptr && std::strcmp(kMetalClassNames[i], className) == 0)
            return globals.classes[i]->alloc_init();
    return mtl::Ref<mtl::Object>();
}

// The count of four matches m_MaxBufferedFrames. As signals above the cap are dropped, a second
// device adding its four does not let more frames be pending.
CappedSemaphore& GetMetalFrameSemaphore()
{
    static CappedSemaphore* semaphore = new CappedSemaphore(4);  // completion handlers may outlive the device
    return *semaphore;
}

mtl::Device* GetMetalGlobalDevice()
{
    return GetMetalGlobals().device.get();
}

// The order matters: display rendering is set up before the shell is asked for a device, and the
// capabilities are filled before construction, because the GfxDeviceMetal constructor reads them.
// Returns null when the shell has no getDevice hook or the hook gives no device.
GfxDevice* CreateGfxDeviceMetal()
{
    MetalGlobals& globals = GetMetalGlobals();
    for (size_t i = 0; i < sizeof(kMetalClassNames) / sizeof(kMetalClassNames[0]); ++i)
        globals.classes[i] = mtl::classNamed(kMetalClassNames[i]);
    const MetalShellHooks& shell = GetMetalShellHooks();
    if (shell.initMainDisplayRendering)
        shell.initMainDisplayRendering();
    globals.device = shell.getDevice ? shell.getDevice() : mtl::Ref<mtl::Device>();
    if (!globals.device)
        return nullptr;
    if (shell.installHeapDescriptorShim)
        shell.installHeapDescriptorShim();
    MetalPlatformInfo platform;
    platform.videoMemoryMB = shell.videoMemoryMB ? shell.videoMemoryMB() : 0.0f;
    platform.wideColorGamutDisplay = shell.isWideColorGamutDisplay && shell.isWideColorGamutDisplay();
    InitMetalCaps(GetGraphicsCaps(), *globals.device.get(), platform);
    return LUDEX_NEW(GfxDeviceMetal, kMemGfxDevice)(kMemGfxDevice, globals.device);
}

GfxDeviceMetal* GetMetalGfxDevice()
{
    return s_MetalDevice;
}

mtl::Ref<mtl::CommandBuffer> GetCurrentMetalCommandBuffer()
{
    return s_MetalDevice ? s_MetalDevice->GetContext().GetCommandBuffer(true) : mtl::Ref<mtl::CommandBuffer>();
}

// -- GfxDeviceMetalBase

GfxDeviceMetalBase::GfxDeviceMetalBase(MemLabelId label)
    : GfxThreadableDevice(label), m_RenderStateCaches(label), m_DepthStencilCache(label)
{
    m_Context.SetOwner(this);
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();
    m_RendererType = kGfxRendererMetal;
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeDepthBias = 0.0f;
    m_State.stateDirty = true;
    m_MaxBufferedFrames = 4;
    m_DefaultDepthFormat = 2;
    m_UsesPreparedShaderParams = true;
    m_StereoSupport.InitializeStereo(this, this);
    m_Context.SetPassEndCallback(&GfxDeviceMetalBase::OnRenderPassEnded, this);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    m_DepthStencilCache.Clear();
    m_RenderStateCaches.blend.Clear();
    m_RenderStateCaches.depth.Clear();
    m_RenderStateCaches.stencil.Clear();
    m_RenderStateCaches.raster.Clear();
    m_Context.Reset();
}

// The context hands back the pointer given to SetPassEndCallback, which was a GfxDeviceMetalBase*.
// A void pointer has to be cast back to that same type before the downcast, or the address could
// be off with several base classes.
void GfxDeviceMetalBase::OnRenderPassEnded(void* device)
{
    // Textures handed to native code get the contents of the ones that replaced them.
    GfxDeviceMetal& metal = *static_cast<GfxDeviceMetal*>(static_cast<GfxDeviceMetalBase*>(device));
    metal.GetTextures().FlushPendingCopies(metal.GetContext());
}

bool GfxDeviceMetalBase::IsDeviceReady() const
{
    return true;
}

void GfxDeviceMetalBase::BeginFrame()
{
    m_State.insideFrame = true;
    m_State.stateDirty = true;
}

void GfxDeviceMetalBase::EndFrame()
{
    m_State.insideFrame = false;
    m_State.stateDirty = true;
}

void GfxDeviceMetalBase::PresentFrame() {}

void GfxDeviceMetalBase::AcquireThreadOwnership() {}

// Ends one frame: takes a slot, blocking while four frames are still pending, resets the per-frame
// memory, commits and moves on to the next frame index. The render pass must already be ended, as
// PresentFrame and FlushCommands do.
void GfxDeviceMetalBase::SubmitFrame()
{
    CappedSemaphore& frames = GetMetalFrameSemaphore();
    frames.WaitForSignal();
    MetalFrameCounters& counters = GetMetalFrameCounters();
    mtl::Ref<mtl::CommandBuffer> buffer = m_Context.GetCommandBuffer(false);
    if (buffer)
    {
        // The handler may run after the index has moved on, so the number is captured by value
        // now. Work recorded in frame 7 stores 7 on completion, though the index may be 8 by then.
        // The handler is added before Commit because Metal accepts none afterwards.
        const int32_t frame = counters.frameIndex.load(std::memory_order_acquire);
        buffer->addCompletedHandler([frame](mtl::CommandBuffer&) {
            // The completed frame is published before the slot is given back, so a thread woken by
            // the semaphore sees the new value.
            GetMetalFrameCounters().lastCompletedFrame.store(frame, std::memory_order_release);
            GetMetalFrameSemaphore().Release(1);
        });
    }
    else
        frames.Release(1);  // an idle frame never blocks the next one
    ResetPerFrameState();
    MakeHeapResourcesAliasable();
    m_Context.Commit(0);
    counters.frameIndex.fetch_add(1, std::memory_order_seq_cst);
}

void GfxDeviceMetalBase::FlushCommands()
{
    EndCurrentRenderPass(false);
    // A flush counts as a frame: it takes a slot and advances the index, so regions written before
    // it belong to an earlier frame. The second reset then runs with the new index.
    SubmitFrame();
    ResetPerFrameState();
}

void GfxDeviceMetalBase::SetFrameFenceBase(GPUFence* fence)
{
    if (fence == nullptr)
        return;
    const int32_t frame = GetMetalFrameIndex(), completed = GetMetalLastCompletedFrame();
    // Picks a frame that has not completed yet. With frame 7 and 5 completed the fence is 7; if 7
    // were already completed it is 8. HasFrameFenceCompleted turns true once the completed frame
    // reaches that value.
    fence->frameFence.value.store(uint64_t(completed < frame ? frame : completed + 1), std::memory_order_release);
}

bool GfxDeviceMetalBase::HasFrameFenceCompleted(uint64_t fenceValue)
{
    return uint64_t(int64_t(GetMetalLastCompletedFrame())) >= fenceValue;
}

void GfxDeviceMetalBase::BeginProfileEvent(const ProfilerMarker* marker)
{
    // A missing marker still pushes an empty group, so the pop in EndProfileEvent stays matched.
    m_Context.PushDebugGroup(marker ? marker->GetName() : "");
}

void GfxDeviceMetalBase::EndProfileEvent(const ProfilerMarker*)
{
    m_Context.PopDebugGroup();
}

void GfxDeviceMetalBase::SplitCommandBuffer()
{
    if (GetCapsMetal(GetGraphicsCaps()).splitCommandBufferCommits)
        m_Context.RequestCommit();
}

void GfxDeviceMetalBase::EndPassAndCommit(int waitKind)
{
    // Ends the pass as any pass ends (its mips made, a waiting clear run), keeping the targets.
    EndCurrentRenderPass(true);
    m_Context.Commit(waitKind);
}

// -- GfxDeviceMetal

GfxDeviceMetal::GfxDeviceMetal(MemLabelId label, const mtl::Ref<mtl::Device>& device)
    : GfxDeviceMetalBase(label), m_Device(device), m_Textures(*device.get())
{
    const GraphicsCapsMetal& caps = GetCapsMetal(GetGraphicsCaps());
    m_UsesHeapsOS = MetalIOS10();
    m_Context.SetDevice(m_Device.get(), caps.hasFences, m_UsesHeapsOS);
    m_HeapPool.SetDevice(m_Device.get(), caps.hasHeaps && m_UsesHeapsOS);
    m_Textures.SetSendsSamplersOneByOne(caps.isNVIDIA);
    m_Textures.SetContext(&m_Context);
    s_MetalDevice = this;
    m_LastBackBufferFrame = 0;
    // Four frames may be recorded before the first wait blocks (surplus signals are capped).
    GetMetalFrameSemaphore().Release(m_MaxBufferedFrames);
    // These two come before the constant buffer manager, which is built on the constant scratch,
    // and both are given the list of retired chunks that ResetPerFrameState works through.
    m_ConstantScratch.reset(new MetalScratchBuffer(m_Device.get(), 0, 4 * 1024 * 1024, 16, 4, 0, &m_DeferredReleases));
    m_DynamicScratch.reset(new MetalScratchBuffer(m_Device.get(), 3, 4 * 1024 * 1024, 1, 1,
        mtl::kResourceStorageModePrivate, &m_DeferredReleases));
    m_ConstantBuffers.reset(new MetalConstantBufferManager(*m_ConstantScratch, m_Context,
        static_cast<uint32_t>(PropertyIdFromName("LudexDrawCallInfo")),
        static_cast<uint32_t>(PropertyIdFromName("LudexStereoGlobals")),
        static_cast<uint32_t>(PropertyIdFromName("LudexStereoEyeIndex"))));
    m_Context.SetConstantBuffers(m_ConstantBuffers.get());
    m_ConstantBufferManager = m_ConstantBuffers.get();
    MarkMetalBackBuffer(GetMetalBackBufferColor(), true);
    MarkMetalBackBuffer(GetMetalBackBufferDepth(), false);
    GetMetalBackBufferColor().displaySurface = nullptr;
    m_BackBufferColor = &GetMetalBackBufferColor();
    m_BackBufferDepth = &GetMetalBackBufferDepth();
    CreateInitialScratchVertexBuffers();
    SendGfxDeviceEventToPlugins(m_RendererType, kGfxDeviceEventInitialize);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Plugins are told first, while the device is still whole.
    SendGfxDeviceEventToPlugins(m_RendererType, kGfxDeviceEventShutdown);
    // The dynamic buffers are listed under the device's address: a device made there later
    // would draw from them.
    ReleaseDynamicVBO();
    ReleaseScratchAndQuadBuffers();
    DestroyClearShader();
    m_Context.EndRenderPass();
    m_Context.Commit(0);
    m_ConstantBuffers->ResetBufferBindings();
    // The context and the device let go of the manager before it is destroyed, and the manager
    // goes before the scratch memory it was built on.
    m_Context.SetConstantBuffers(nullptr);
    m_ConstantBufferManager = nullptr;
    m_ConstantBuffers.reset();
    m_ConstantScratch.reset();
    m_DynamicScratch.reset();
    MetalScratchBuffer::ReleaseRetiredChunks(m_DeferredReleases, true);
    m_HeapPool.Clear();
    // The back buffer surfaces are process-wide and live on, so they are put back to empty rather
    // than keep this device's textures.
    MarkMetalBackBuffer(GetMetalBackBufferColor(), true);
    MarkMetalBackBuffer(GetMetalBackBufferDepth(), false);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    if (s_MetalDevice == this)
        s_MetalDevice = nullptr;
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclCache.GetVertexDeclaration(channels);
}

void GfxDeviceMetal::BeginFrame()
{
    GfxDeviceMetalBase::BeginFrame();
    const int32_t frame = GetMetalFrameIndex();
    // Several BeginFrame calls within one frame index start the shell's frame and fetch the back
    // buffer once. SubmitFrame advances the index, so the first call after a flush does it again.
    if (m_LastBackBufferFrame == frame)
        return;
    m_LastBackBufferFrame = frame;
    if (GetMetalShellHooks().startFrameRendering)
        GetMetalShellHooks().startFrameRendering();
    SetDisplayBackBuffer();
}

void GfxDeviceMetal::PresentFrame()
{
    EndCurrentRenderPass(false);
    const uint64_t presentCalled = FrameTimingManagerMetal::NowTicks();
    const MetalShellHooks& shell = GetMetalShellHooks();
    // The hook runs before the commit, so whatever it adds to the open command buffer goes out
    // with this frame.
    if (shell.presentWithFrameStats)
        shell.presentWithFrameStats(&GetFrameStats());
    SubmitFrame();
    if (IsMetalFrameTimingStatsEnabled())
        m_FrameTiming.OnFramePresented(presentCalled, FrameTimingManagerMetal::NowTicks());
    if (shell.endFrameRendering)
        shell.endFrameRendering();
}

mtl::Ref<mtl::ComputePipelineState> GfxDeviceMetal::GetComputePipelineState(const MetalComputePipelineRequest& request)
{
    return GetMetalComputePipelineState(m_ComputePipelines, *m_Device.get(), request,
        GetCapsMetal(GetGraphicsCaps()).hasFunctionLabels);
}

void GfxDeviceMetal::ReleaseThreadOwnership()
{
    EndPassAndCommit(0);
}

void GfxDeviceMetal::AcquireThreadOwnership()
{
    EndPassAndCommit(0);
}

void GfxDeviceMetal::ResetPerFrameState()
{
    m_ConstantScratch->FrameUpdate();
    m_DynamicScratch->FrameUpdate();
    if (m_UsesHeapsOS)
        m_HeapPool.FrameCleanup();
    MetalScratchBuffer::ReleaseRetiredChunks(m_DeferredReleases, false);
    // Allocations from the finished frame are dropped before the manager starts the next one, so
    // that no constant buffer keeps pointing at memory the scratch may hand out again.
    m_ConstantBuffers->ForgetAllocations();
    m_ConstantBuffers->BeginFrame();
}

void GfxDeviceMetal::BindBufferForDraw(uint32_t bufferID, int index, int stage, bool written)
{
    auto found = m_ComputeBuffers.find(bufferID);
    if (found == m_ComputeBuffers.end())
        return;
    BufferMetal& buffer = *found->second;
    if (stage == 1 || stage == 2)
    {
        // GetNativeBuffer also stamps the region with the current frame, so a later CPU write to a
        // renaming buffer moves away from it. A region with no Metal buffer binds with offset 0.
        const bool native = buffer.GetNativeBuffer() != nullptr;
        m_ConstantBuffers->SetBuffer(stage, index, buffer.GetRegion().buffer, native ? buffer.GetRegion().offset : 0,
            false);
    }
    // Stages other than 1 and 2 skip the binding but still record a writing or counter use, which
    // SetData later waits on.
    if (written || buffer.HasCounter())
        buffer.RecordGpuUse(written, m_Context.GetCommandBuffer(false));
}

void GfxDeviceMetal::OnRenderPassBegun()
{
    // A new Metal encoder starts with nothing bound, so the remembered buffers and textures are
    // set again.
    m_ConstantBuffers->ApplyBufferBindings(true, 1, 2);
    m_Textures.BindRenderStageTextures(m_Context.GetRenderEncoder().get(), true);
}

void GfxDeviceMetal::MakeHeapResourcesAliasable()
{
    if (m_UsesHeapsOS)
        m_HeapPool.MakeAliasable();
}

namespace
{
    GfxDevice* CreateMetalDevice(int)
    {
        return CreateGfxDeviceMetal();
    }
    RealGfxDeviceRegistration s_MetalDeviceRegistration({kGfxRendererMetal}, &CreateMetalDevice);

    GpuProgram* CreateMetalProgramOfRecord(const dynamic_array<uint8_t>& data, GpuProgramCreateRecord& record)
    {
        return CreateGpuProgramMetal(record.programType, data);
    }
    struct MetalProgramFactoryInstall
    {
        // The object exists for its constructor, which installs the program factory during static
        // initialization.
        MetalProgramFactoryInstall() { SetMetalGpuProgramCreateFunction(&CreateMetalProgramOfRecord); }
    } s_MetalProgramFactoryInstall;
}
