// The Metal device's command recording: the command queue, the frame's command buffers, the one
// open encoder, the fences that order encoders over heap resources and the debug-group stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/MetalShellHooks.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/metal/MetalRenderStates.h"

// Whether frame timing statistics are collected (the player setting).
void SetMetalFrameTimingStatsEnabled(bool enabled);
bool IsMetalFrameTimingStatsEnabled();

// GPU seconds of the last completed main and early compute command buffers (with timing stats on).
struct MetalGpuTimes
{
    std::atomic<double> main{0.0};
    std::atomic<double> compute{0.0};
};
MetalGpuTimes& GetMetalGpuTimes();

struct MetalFencePair
{
    mtl::Ref<mtl::Fence> current;
    mtl::Ref<mtl::Fence> previous;
};

class MetalConstantBufferManager;
class GpuProgram;
class GpuProgramMetal;
class GpuProgramParameters;

// Where a per-draw built-in matrix goes: per stage (vertex, fragment) a constant-buffer entry
// and a byte offset; stage bit i set when stage i has it.
struct MetalBuiltinMatrixBinding
{
    uint32_t stageMask = 0;
    int32_t entry[3] = {-1, -1, -1};
    uint32_t offset[3] = {};
};

// The programs bound for drawing and what the draw path sends only on change.
struct MetalDrawState
{
    GpuProgramMetal* programs[6] = {};
    // The programs as set, a placeholder for an empty vertex program included (it is no Metal program).
    GpuProgram* bound[6] = {};
    const GpuProgramParameters* parameters[6] = {};
    mtl::Ref<mtl::RenderPipelineState> pipeline;
    MetalBuiltinMatrixBinding matrices[6];
    int32_t randomWriteHighest = -1;
    uint32_t randomWriteTextures[8] = {};
    uint32_t randomWriteBuffers[8] = {};
    bool oddNegativeScale = false;
    bool wireframe = false;
    // The compute program of the next dispatch, and the pipeline state set on its encoder.
    struct ComputeProgramMetal* computeProgram = nullptr;
    mtl::Ref<mtl::ComputePipelineState> boundComputePipeline;
};

// The render pass being recorded and the one to begin: targets, pending clear, viewport, scissor.
struct MetalPassState
{
    static constexpr uint64_t kNoRemap = 0x0123456701234567ull;

    bool hasResolve[8] = {};
    int32_t clearFlags = 0;  // bit 0 colour, bit 1 depth, bit 2 stencil
    float clearColor[4] = {};
    float clearDepth = 1.0f;
    int32_t clearStencil = 0;
    bool clearPending = false;
    int32_t viewport[4] = {};  // x, y, width, height
    int32_t scissorRect[4] = {};
    bool scissorEnabled = false;
    uint16_t passFormatId = 0xFFFF;
    GfxRenderTargetSetup targets = {};
    uint32_t subpassInputMap = 0x01234567;
    uint32_t subpassOutputMap = 0x01234567;
    int32_t depthAttachmentIndex = -1;

    uint64_t RemapWord() const { return uint64_t(subpassOutputMap) << 32 | subpassInputMap; }
    void ResetPendingClear()
    {
        clearFlags = 0;
        clearColor[0] = clearColor[1] = clearColor[2] = clearColor[3] = 0.0f;
        clearDepth = 1.0f;
        clearStencil = 0;
        clearPending = false;
    }
};

class MetalContext
{
public:
    typedef void (*PassEndCallback)(void* userData);

    MetalContext() = default;
    MetalContext(const MetalContext&) = delete;
    MetalContext& operator=(const MetalContext&) = delete;

    void SetOwner(void* owner) { m_Owner = owner; }
    void SetDevice(mtl::Device* device, bool hasFences, bool ios10);
    void SetPassEndCallback(PassEndCallback callback, void* userData);
    // The device's constant-buffer manager: told when encoders end and command buffers commit.
    void SetConstantBuffers(MetalConstantBufferManager* manager) { m_ConstantBuffers = manager; }

    void SelectCommandQueue();
    mtl::Ref<mtl::CommandBuffer> GetCommandBuffer(bool create);
    mtl::Ref<mtl::ComputeCommandEncoder> GetEarlyComputeEncoder();
    void BeginComputeEncoder(const mtl::Ref<mtl::CommandBuffer>& buffer);
    void BeginComputeEncoderOnMain();
    mtl::Ref<mtl::BlitCommandEncoder> GetBlitEncoder();
    void BeginRenderEncoder(const mtl::Ref<mtl::RenderPassDescriptor>& descriptor);
    void EndComputeEncoder();
    void EndBlitEncoder();
    void EndRenderEncoder();
    // Ends the open render pass (its render encoder) and runs the pass-end callback.
    void EndRenderPass();
    void RequestCommit();
    // waitKind: 0 none, 1 until scheduled, 2 until completed.
    void Commit(int waitKind);
    void PushDebugGroup(const char* name);
    void PopDebugGroup();

    // Orders a tessellation compute pass before the render encoder's vertex stage when resources are
    // not tracked by heaps: the compute encoder waits for the last pass's fence, the render encoder
    // for a new one (labelled with the frame) that the compute encoder's end signals.
    void OrderTessellationPass(int32_t frameIndex);
    void SetUsesHeaps(bool uses) { m_UsesHeaps = uses; }
    bool UsesHeaps() const { return m_UsesHeaps; }
    bool IsCommitPending() const { return m_CommitPending; }
    const mtl::Ref<mtl::RenderCommandEncoder>& GetRenderEncoder() const { return m_RenderEncoder; }
    const mtl::Ref<mtl::ComputeCommandEncoder>& GetComputeEncoder() const { return m_ComputeEncoder; }
    const mtl::Ref<mtl::BlitCommandEncoder>& GetOpenBlitEncoder() const { return m_BlitEncoder; }
    const mtl::Ref<mtl::CommandQueue>& GetCommandQueue() const { return m_CommandQueue; }

    MetalRenderStates& GetStates() { return m_States; }
    MetalDrawState& GetDraw() { return m_Draw; }
    const MetalDrawState& GetDraw() const { return m_Draw; }
    const MetalRenderStates& GetStates() const { return m_States; }
    MetalPassState& GetPass() { return m_Pass; }
    const MetalPassState& GetPass() const { return m_Pass; }
    const mtl::Ref<mtl::RenderPassDescriptor>& GetPassDescriptor() const { return m_PassDescriptor; }

    // Releases every Metal object it holds.
    void Reset();

private:
    void NewFenceInPair(MetalFencePair& pair);
    void PushOpenDebugGroups(mtl::CommandEncoder& encoder);
    void PopOpenDebugGroups(mtl::CommandEncoder& encoder);
    bool HeapFencing() const { return m_UsesHeaps && m_IOS10; }
    void WaitFor(mtl::CommandBuffer& buffer, int waitKind);
    // Store actions the pass left unknown, decided now that the pass ends.
    void ApplyDeferredStoreActions();

    void* m_Owner = nullptr;
    mtl::Device* m_Device = nullptr;
    bool m_HasFences = false;
    bool m_IOS10 = false;
    mtl::Ref<mtl::CommandQueue> m_CommandQueue;
    mtl::Ref<mtl::CommandBuffer> m_CommandBuffer;
    mtl::Ref<mtl::CommandBuffer> m_EarlyComputeCommandBuffer;
    MetalFencePair m_MainFences;
    MetalFencePair m_ComputeFences;
    MetalFencePair m_StageFences;
    bool m_UsesHeaps = false;
    mtl::Ref<mtl::RenderCommandEncoder> m_RenderEncoder;
    mtl::Ref<mtl::ComputeCommandEncoder> m_ComputeEncoder;
    mtl::Ref<mtl::BlitCommandEncoder> m_BlitEncoder;
    bool m_CommitPending = false;
    mtl::Ref<mtl::RenderPassDescriptor> m_PassDescriptor;
    PassEndCallback m_PassEndCallback = nullptr;
    MetalConstantBufferManager* m_ConstantBuffers = nullptr;
    void* m_PassEndUserData = nullptr;
    MetalPassState m_Pass;
    MetalRenderStates m_States;
    MetalDrawState m_Draw;
};

// The open debug groups, oldest first (names are not owned).
std::vector<const char*>& GetMetalDebugGroups();

void WaitForMetalFence(const mtl::Ref<mtl::Fence>& fence, mtl::CommandEncoder* encoder);
void UpdateMetalFence(const mtl::Ref<mtl::Fence>& fence, mtl::CommandEncoder* encoder);
