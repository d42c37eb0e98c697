/*
 * Opens encoders on demand over two command buffers, an early compute one and a main one, and
 * submits them in that order. GetCommandBuffer passes through SelectCommandQueue, so merely asking
 * for a buffer can submit the current one when the queue changes. A commit wanted while a render
 * encoder is open is only flagged, and EndRenderEncoder carries it out. With heaps in use, fence
 * pairs chain successive encoders; without them, a separate stage pair orders tessellation compute
 * against vertex work. Compute must therefore end before render, as EndRenderPass does.
 */
#include "Runtime/GfxDevice/metal/MetalContext.h"

#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
    std::atomic<bool> s_MetalFrameTimingStats{false};

    const uint64_t kMetalRenderStages = 3;  // vertex and fragment
    const uint64_t kMetalVertexStage = 1;

    // Called from completion handlers, which Metal runs on a thread of its own, hence the atomic
    // target. Relaxed order is enough because the number stands alone and publishes no other data.
    // The GPU time properties exist from iOS 10.3; below that the result is 0.
    void StoreMetalGpuSeconds(std::atomic<double>& into, const mtl::CommandBuffer& buffer)
    {
        const bool measured = mtl::IsOSVersionAtLeast(10, 3);
        into.store(measured ? buffer.GPUEndTime() - buffer.GPUStartTime() : 0.0, std::memory_order_relaxed);
    }
}

void SetMetalFrameTimingStatsEnabled(bool enabled)
{
    s_MetalFrameTimingStats.store(enabled);
}

bool IsMetalFrameTimingStatsEnabled()
{
    return s_MetalFrameTimingStats.load();
}

MetalGpuTimes& GetMetalGpuTimes()
{
    static MetalGpuTimes times;
    return times;
}

std::vector<const char*>& GetMetalDebugGroups()
{
    static std::vector<const char*> groups;
    return groups;
}

// A null fence is skipped, so callers can pass the previous half of a pair that has had only one
// fence, or a pair left empty on a device without fences. Render encoders take fences per stage,
// so the wait there covers vertex and fragment work.
void WaitForMetalFence(const mtl::Ref<mtl::Fence>& fence, mtl::CommandEncoder* encoder)
{
    if (!fence || encoder == nullptr)
        return;
    if (encoder->kind() == mtl::kRenderEncoder)
        encoder->waitForFenceBeforeStages(fence, kMetalRenderStages);
    else
        encoder->waitForFence(fence);
}

void UpdateMetalFence(const mtl::Ref<mtl::Fence>& fence, mtl::CommandEncoder* encoder)
{
    if (!fence || encoder == nullptr)
        return;
    if (encoder->kind() == mtl::kRenderEncoder)
        encoder->updateFenceAfterStages(fence, kMetalRenderStages);
    else
        encoder->updateFence(fence);
}

void MetalContext::SetDevice(mtl::Device* device, bool hasFences, bool ios10)
{
    m_Device = device;
    m_HasFences = hasFences;
    m_IOS10 = ios10;
}

void MetalContext::SetPassEndCallback(PassEndCallback callback, void* userData)
{
    m_PassEndCallback = callback;
    m_PassEndUserData = userData;
}

// Links encoders into a chain. The first encoder gets F1 and finds no previous fence; the second
// gets F2, waits for F1 and signals F2 when it ends. Without fence support the pair stays as it
// was.
void MetalContext::NewFenceInPair(MetalFencePair& pair)
{
    if (!m_HasFences || m_Device == nullptr)
        return;
    pair.previous = pair.current;
    pair.current = m_Device->newFence();
}

// Traced over two passes: the first creates F1, its compute encoder signals F1 on ending, and the
// render encoder signals it again after its vertex stage, then moves it to previous. The second
// pass's compute encoder waits for F1, so it starts after those vertices were processed, and then
// F2 is created.
void MetalContext::OrderTessellationPass(int32_t frameIndex)
{
    if (!m_IOS10 || m_UsesHeaps)
        return;
    if (m_StageFences.previous)
    {
        GetEarlyComputeEncoder()->waitForFence(m_StageFences.previous);
        m_StageFences.previous = nullptr;
    }
    // A further tessellation dispatch in the same render pass shares the fence, for which the
    // render encoder has already been told to wait.
    if (m_StageFences.current)
        return;
    NewFenceInPair(m_StageFences);
    if (!m_StageFences.current)
        return;
    m_StageFences.current->setLabel("[" + std::to_string(frameIndex) + "]TessFence");
    if (m_RenderEncoder)
        m_RenderEncoder->waitForFenceBeforeStages(m_StageFences.current, kMetalVertexStage);
}

// Metal debug groups belong to a single encoder, so groups still open are replayed, oldest first,
// on each encoder opened here.
void MetalContext::PushOpenDebugGroups(mtl::CommandEncoder& encoder)
{
    for (const char* name : GetMetalDebugGroups())
        encoder.pushDebugGroup(name);
}

void MetalContext::PopOpenDebugGroups(mtl::CommandEncoder& encoder)
{
    for (size_t i = GetMetalDebugGroups().size(); i > 0; --i)
        encoder.popDebugGroup();
}

void MetalContext::SelectCommandQueue()
{
    // The second queue only while a VR device asks for a separate presentation queue and the pass
    // draws into the back buffer; otherwise the first.
    const MetalShellHooks& shell = GetMetalShellHooks();
    // The choice reads the pass targets, so m_Pass.targets must describe the new pass before its
    // render encoder is opened.
    const RenderSurfaceBase* firstColor = m_Pass.targets.colorCount > 0 ? m_Pass.targets.colors[0] : nullptr;
    const bool second = shell.getSecondCommandQueue && firstColor != nullptr && firstColor->isBackBuffer &&
        VRDeviceWantsSeparatePresentQueue();
    auto pick = second ? shell.getSecondCommandQueue : shell.getCommandQueue;
    mtl::Ref<mtl::CommandQueue> queue = pick ? pick() : mtl::Ref<mtl::CommandQueue>();
    if (queue == m_CommandQueue)
        return;
    // A command buffer belongs to the queue that made it and cannot move. With a render encoder
    // open the commit is deferred, and until that encoder ends GetCommandBuffer still returns the
    // buffer of the former queue.
    if (m_CommandBuffer)
    {
        if (m_RenderEncoder)
            m_CommitPending = true;
        else
            Commit(0);
    }
    m_CommandQueue = queue;
}

// With create false the result can be null, but the queue is still selected, which may commit the
// current buffer.
mtl::Ref<mtl::CommandBuffer> MetalContext::GetCommandBuffer(bool create)
{
    SelectCommandQueue();
    if (!m_CommandBuffer && create)
    {
        m_CommandBuffer = m_CommandQueue->commandBuffer();
        // Timing is decided when the buffer is created, so switching it on affects later buffers
        // only. The handler captures nothing and writes to static storage, so it does not depend
        // on this context still existing when the GPU finishes.
        if (IsMetalFrameTimingStatsEnabled())
            m_CommandBuffer->addCompletedHandler([](mtl::CommandBuffer& buffer) {
                StoreMetalGpuSeconds(GetMetalGpuTimes().main, buffer);
            });
    }
    return m_CommandBuffer;
}

mtl::Ref<mtl::ComputeCommandEncoder> MetalContext::GetEarlyComputeEncoder()
{
    // An open compute encoder is returned whichever command buffer it records into.
    if (m_ComputeEncoder)
        return m_ComputeEncoder;
    if (!m_EarlyComputeCommandBuffer)
    {
        SelectCommandQueue();
        m_EarlyComputeCommandBuffer = m_CommandQueue->commandBuffer();
        // Enqueuing at once reserves a place in the queue ahead of the main buffer, which is
        // enqueued only in Commit. Compute work recorded in the middle of a render pass thus still
        // executes before that pass.
        m_EarlyComputeCommandBuffer->enqueue();
        if (IsMetalFrameTimingStatsEnabled())
            m_EarlyComputeCommandBuffer->addCompletedHandler([](mtl::CommandBuffer& buffer) {
                StoreMetalGpuSeconds(GetMetalGpuTimes().compute, buffer);
            });
    }
    m_ComputeEncoder = m_EarlyComputeCommandBuffer->computeCommandEncoder();
    if (HeapFencing())
    {
        NewFenceInPair(m_ComputeFences);
        WaitForMetalFence(m_ComputeFences.previous, m_ComputeEncoder.get());
        WaitForMetalFence(m_MainFences.current, m_ComputeEncoder.get());
        // The open render encoder may use what this compute work produces, so it is made to wait
        // as well.
        if (m_RenderEncoder)
            WaitForMetalFence(m_ComputeFences.current, m_RenderEncoder.get());
    }
    PushOpenDebugGroups(*m_ComputeEncoder.operator->());
    return m_ComputeEncoder;
}

void MetalContext::BeginComputeEncoder(const mtl::Ref<mtl::CommandBuffer>& buffer)
{
    if (m_ComputeEncoder)
        return;
    m_ComputeEncoder = buffer->computeCommandEncoder();
    if (HeapFencing())
    {
        // Each command buffer has its own chain, so the pair follows the buffer the encoder is
        // opened on.
        MetalFencePair& pair = buffer == m_EarlyComputeCommandBuffer ? m_ComputeFences : m_MainFences;
        NewFenceInPair(pair);
        WaitForMetalFence(pair.previous, m_ComputeEncoder.get());
    }
    PushOpenDebugGroups(*m_ComputeEncoder.operator->());
}

void MetalContext::BeginComputeEncoderOnMain()
{
    BeginComputeEncoder(GetCommandBuffer(true));
}

// Does not end other encoders. Metal allows one open encoder per command buffer, so a render
// encoder on the main buffer must have ended before this is called.
mtl::Ref<mtl::BlitCommandEncoder> MetalContext::GetBlitEncoder()
{
    if (m_BlitEncoder)
        return m_BlitEncoder;
    m_BlitEncoder = GetCommandBuffer(true)->blitCommandEncoder();
    if (HeapFencing())
    {
        NewFenceInPair(m_MainFences);
        WaitForMetalFence(m_MainFences.previous, m_BlitEncoder.get());
    }
    PushOpenDebugGroups(*m_BlitEncoder.operator->());
    return m_BlitEncoder;
}

void MetalContext::BeginRenderEncoder(const mtl::Ref<mtl::RenderPassDescriptor>& descriptor)
{
    // Kept until EndRenderPass, which looks in it for store actions still to be decided.
    m_PassDescriptor = descriptor;
    m_RenderEncoder = GetCommandBuffer(true)->renderCommandEncoderWithDescriptor(descriptor);
    if (HeapFencing())
    {
        NewFenceInPair(m_MainFences);
        WaitForMetalFence(m_MainFences.previous, m_RenderEncoder.get());
    }
    PushOpenDebugGroups(*m_RenderEncoder.operator->());
}

void MetalContext::EndComputeEncoder()
{
    if (!m_ComputeEncoder)
        return;
    if (m_IOS10 && m_UsesHeaps)
        UpdateMetalFence((m_EarlyComputeCommandBuffer ? m_ComputeFences : m_MainFences).current,
            m_ComputeEncoder.get());
    else if (!m_UsesHeaps && m_StageFences.current)
        m_ComputeEncoder->updateFence(m_StageFences.current);
    m_ComputeEncoder->endEncoding();
    PopOpenDebugGroups(*m_ComputeEncoder.operator->());
    m_ComputeEncoder = nullptr;
    // Buffer bindings die with their encoder, so the manager has to bind again on the next one.
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->OnEncoderChanged();
}

void MetalContext::EndBlitEncoder()
{
    if (!m_BlitEncoder)
        return;
    if (HeapFencing())
        UpdateMetalFence(m_MainFences.current, m_BlitEncoder.get());
    m_BlitEncoder->endEncoding();
    PopOpenDebugGroups(*m_BlitEncoder.operator->());
    m_BlitEncoder = nullptr;
}

// Ends the encoder only. The pending clear, the pass descriptor and the pass-end callback are left
// to EndRenderPass.
void MetalContext::EndRenderEncoder()
{
    if (!m_RenderEncoder)
        return;
    if (m_IOS10 && m_UsesHeaps)
        UpdateMetalFence(m_MainFences.current, m_RenderEncoder.get());
    else if (!m_UsesHeaps && m_StageFences.current)
    {
        m_RenderEncoder->updateFenceAfterStages(m_StageFences.current, kMetalVertexStage);
        m_StageFences.previous = m_StageFences.current;
        m_StageFences.current = nullptr;
    }
    m_RenderEncoder->endEncoding();
    PopOpenDebugGroups(*m_RenderEncoder.operator->());
    m_RenderEncoder = nullptr;
    // The flag and the encoder reference are cleared before Commit, since Metal accepts no commit
    // while an encoder of that buffer is open.
    if (m_CommitPending)
    {
        m_CommitPending = false;
        Commit(0);
    }
}

void MetalContext::ApplyDeferredStoreActions()
{
    const mtl::RenderPassDescriptor& pass = *m_PassDescriptor.operator->();
    mtl::RenderCommandEncoder& encoder = *m_RenderEncoder.operator->();
    const GfxRenderTargetSetup& targets = m_Pass.targets;
    for (uint32_t i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const mtl::RenderPassColorAttachmentDescriptor* attachment = pass.colorAttachments[i].get();
        // Only attachments begun with an unknown action are settled here; Metal rejects setting
        // one that the descriptor already fixed.
        if (attachment == nullptr || attachment->storeAction != mtl::kStoreActionUnknown)
            continue;
        const RenderSurfaceMetal* surface = static_cast<const RenderSurfaceMetal*>(targets.colors[i]);
        encoder.setColorStoreAction(
            ChooseStoreAction(targets.colorStoreActions[i], surface ? surface->metalFlags : 0,
                attachment->texture->storageMode(), bool(attachment->resolveTexture), m_Pass.hasResolve[i]),
            i);
    }
    // One flag serves depth and stencil, but a depth resolve overrides it: with "don't care" and a
    // resolve texture, depth is resolved while stencil is dropped.
    const bool dontCare = targets.depthStoreAction == kRenderBufferStoreDontCare;
    if (pass.depthAttachment && pass.depthAttachment->storeAction == mtl::kStoreActionUnknown)
        encoder.setDepthStoreAction(pass.depthAttachment->resolveTexture ? mtl::kStoreActionMultisampleResolve
                : dontCare                                               ? mtl::kStoreActionDontCare
                                                                         : mtl::kStoreActionStore);
    if (pass.stencilAttachment && pass.stencilAttachment->storeAction == mtl::kStoreActionUnknown)
        encoder.setStencilStoreAction(dontCare ? mtl::kStoreActionDontCare : mtl::kStoreActionStore);
}

void MetalContext::EndRenderPass()
{
    if (!m_RenderEncoder)
        return;
    // Must come before EndRenderEncoder, which moves the current stage fence to previous. In the
    // reverse order the compute encoder would find no fence to signal, and the vertex stage would
    // wait for one that is never updated.
    EndComputeEncoder();
    // Unknown store actions have to be set before endEncoding, so this cannot move below the next
    // call.
    if (m_PassDescriptor && GetCapsMetal(GetGraphicsCaps()).useDeferredStoreActions)
        ApplyDeferredStoreActions();
    EndRenderEncoder();
    m_PassDescriptor = nullptr;
    m_Pass.ResetPendingClear();
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->OnEncoderChanged();
    // Runs last, when the encoder, descriptor and pending clear are gone and a deferred commit has
    // already been made.
    if (m_PassEndCallback != nullptr)
        m_PassEndCallback(m_PassEndUserData);
}

void MetalContext::RequestCommit()
{
    if (m_RenderEncoder)
        m_CommitPending = true;
    else
        Commit(0);
}

void MetalContext::WaitFor(mtl::CommandBuffer& buffer, int waitKind)
{
    if (waitKind == 1)
        buffer.waitUntilScheduled();
    else if (waitKind == 2)
        buffer.waitUntilCompleted();
}

// Does nothing to a buffer that does not exist. With waitKind 2 the early compute buffer is waited
// for before the main one is even committed.
void MetalContext::Commit(int waitKind)
{
    EndComputeEncoder();
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->RecordUsage();
    if (m_EarlyComputeCommandBuffer)
    {
        m_EarlyComputeCommandBuffer->commit();
        WaitFor(*m_EarlyComputeCommandBuffer.get(), waitKind);
        m_EarlyComputeCommandBuffer = nullptr;
        if (HeapFencing())
            m_ComputeFences = MetalFencePair();
    }
    if (m_CommandBuffer)
    {
        m_CommandBuffer->enqueue();
        m_CommandBuffer->commit();
        WaitFor(*m_CommandBuffer.get(), waitKind);
        m_CommandBuffer = nullptr;
        if (HeapFencing())
            m_MainFences = MetalFencePair();
        // Cleared after the fence reset above, because HeapFencing reads it. A commit that finds
        // only an early compute buffer leaves it set.
        m_UsesHeaps = false;
    }
}

void MetalContext::PushDebugGroup(const char* name)
{
    GetMetalDebugGroups().push_back(name);
    const std::string text = name ? name : "";
    // One encoder receives the group, the first open in the order render, compute, blit. With none
    // open the name is just stored and reaches the next encoder when it opens.
    if (m_RenderEncoder)
        m_RenderEncoder->pushDebugGroup(text);
    else if (m_ComputeEncoder)
        m_ComputeEncoder->pushDebugGroup(text);
    else if (m_BlitEncoder)
        m_BlitEncoder->pushDebugGroup(text);
}

void MetalContext::PopDebugGroup()
{
    std::vector<const char*>& groups = GetMetalDebugGroups();
    // A pop without a matching push is ignored, so the encoder's own stack is not popped either.
    if (groups.empty())
        return;
    groups.pop_back();
    if (m_RenderEncoder)
        m_RenderEncoder->popDebugGroup();
    else if (m_ComputeEncoder)
        m_ComputeEncoder->popDebugGroup();
    else if (m_BlitEncoder)
        m_BlitEncoder->popDebugGroup();
}

// Only drops references: nothing is ended or committed, so work recorded since the last Commit
// does not run. The device, the heap and pending-commit flags and the callback keep their values,
// and the queue is selected anew on the next request.
void MetalContext::Reset()
{
    m_RenderEncoder = nullptr;
    m_ComputeEncoder = nullptr;
    m_BlitEncoder = nullptr;
    m_PassDescriptor = nullptr;
    m_CommandBuffer = nullptr;
    m_EarlyComputeCommandBuffer = nullptr;
    m_MainFences = m_ComputeFences = m_StageFences = MetalFencePair();
    m_CommandQueue = nullptr;
}
