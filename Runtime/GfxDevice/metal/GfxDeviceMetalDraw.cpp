// The draw path on Metal: state setters only record, and a draw sends to the render encoder what
// changed since the last one: the pipeline state of the draw's key, the depth-stencil and raster
// state, the per-draw matrices and the bindings. Also the binding of the draw's programs.
#include <algorithm>
#include <cstring>
#include <functional>

#include "Runtime/GfxDevice/DrawBuffersChecks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"

namespace
{
    // Indexed by topology, giving Metal's primitive types: 3 triangle, 4 triangle strip, 1 line, 2
    // line strip, 0 point. Metal has no quad type, so topology 2 shares the triangle entry.
    const uint64_t kMetalPrimitiveTypes[6] = {3, 4, 3, 1, 2, 0};

    // An unknown topology falls back to triangles, so the table is never read out of range.
    uint64_t MetalPrimitiveType(int topology)
    {
        return topology >= 0 && topology < 6 ? kMetalPrimitiveTypes[topology] : 3;
    }

    // Primitives in n vertices or indices, for the frame statistics. Lists drop an incomplete last
    // primitive: 7 vertices make 2 triangles.
    uint64_t PrimitiveCount(int topology, uint64_t n)
    {
        switch (topology)
        {
            case 0: return n / 3;
            // In a strip every vertex after the first two adds a triangle, so 5 vertices make 3.
            // The test keeps the unsigned subtraction from wrapping for 0 or 1.
            case 1: return n < 2 ? 0 : n - 2;
            case 2: return n / 4 * 2;
            case 3: return n / 2;
            case 4: return n == 0 ? 0 : n - 1;
            case 5: return n;
            default: return 0;
        }
    }

    // An unchecked downcast: any buffer given to a draw on this device must be a BufferMetal. Null
    // stays null.
    BufferMetal* DrawBufferOf(GfxBuffer* buffer)
    {
        return static_cast<BufferMetal*>(buffer);
    }

    // The stride of an index buffer is its index size: 4 bytes means 32-bit indices and anything
    // else is taken as 16-bit. Null gives false, so draws without indices may ask too.
    bool UsesIndex32(GfxBuffer* indexBuffer)
    {
        return indexBuffer != nullptr && indexBuffer->GetDesc().stride == 4;
    }

    // Byte position of the buffer's first element inside the native buffer it lives in. A 16-byte
    // header in a region that starts at 4096 gives 4112.
    uint64_t BufferOffset(BufferMetal& buffer)
    {
        return buffer.GetHeaderSize() + buffer.GetRegion().offset;
    }
}

// The base class reaches members of the derived device through this cast, which holds only while
// the object really is a GfxDeviceMetal; it must not be used while the base is still being
// constructed.
GfxDeviceMetal& GfxDeviceMetalBase::MetalDevice()
{
    return static_cast<GfxDeviceMetal&>(*this);
}

MetalConstantBufferManager* GfxDeviceMetalBase::MetalConstants()
{
    return m_ConstantBufferManager;
}

// Looks up a compute buffer by id and returns null for an unknown one, which the indirect draws
// treat as nothing to draw.
BufferMetal* GfxDeviceMetalBase::FindMetalBuffer(uint32_t bufferID)
{
    auto found = MetalDevice().GetComputeBuffers().find(bufferID);
    return found != MetalDevice().GetComputeBuffers().end() ? found->second : nullptr;
}

// Runs the given draw once, or once per eye when the stereo mode is 1. With perEyeWhenInstanced,
// mode 2 is split by eye as well. The pipeline and state must already be on the encoder, because
// only the eye and the buffer bindings change between the two calls.
void GfxDeviceMetalBase::IssueProcedural(const std::function<void(mtl::RenderCommandEncoder&)>& issue,
    bool perEyeWhenInstanced)
{
    mtl::RenderCommandEncoder& encoder = *m_Context.GetRenderEncoder().operator->();
    const int mode = m_State.singlePassStereoMode;
    if (mode != 1 && !(perEyeWhenInstanced && mode == 2))
    {
        issue(encoder);
        return;
    }
    // Each eye the stereo state selects, the current one first.
    const int mask = m_State.stereoActiveEye;
    // Starting with the current eye saves a switch: when the mask selects only that eye, no
    // bindings need sending again.
    if (m_StereoSupport.IsStereoEyeActive(m_StereoSupport.GetCurrentEye(), mask, false))
        issue(encoder);
    const int other = m_StereoSupport.GetCurrentEye() == kStereoscopicEyeLeft
        ? kStereoscopicEyeRight
        : kStereoscopicEyeLeft;
    if (m_StereoSupport.IsStereoEyeActive(other, mask, false))
    {
        m_StereoSupport.SwitchToOtherEye();
        // The switch of eye changes what the shaders must read, so the bindings are sent again
        // before the second draw; without this it could repeat the first eye's view.
        MetalConstants()->ApplyBufferBindings(false, 1, 2);
        issue(encoder);
    }
}

// -- Programs

void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
    const uint8_t* const* parameterData)
{
    // Binding works in two passes over the stages. The first rebuilds the table of constant
    // buffers for both programs, and the second writes default values and looks up matrix slots in
    // the finished table. Entry numbers from the previous programs are void after ClearEntries, so
    // the matrix bindings are reset with them.
    MetalDrawState& draw = m_Context.GetDraw();
    m_ConstantBuffers->ClearEntries();
    for (MetalBuiltinMatrixBinding& binding : draw.matrices)
        binding = MetalBuiltinMatrixBinding();
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        GpuProgram* program = programs ? programs[stage] : nullptr;
        // The downcast is made only for the two Metal kinds. A program of another kind stays in
        // bound, where IsShaderActive and DestroyGpuProgram see it, but takes no part in drawing.
        const bool metal = program != nullptr &&
            (program->GetKind() == kGpuProgramKindMetalVertex || program->GetKind() == kGpuProgramKindMetalFragment);
        draw.programs[stage] = metal ? static_cast<GpuProgramMetal*>(program) : nullptr;
        draw.bound[stage] = program;
        draw.parameters[stage] = parameters ? parameters[stage] : nullptr;
        const GpuProgramParameters* table = draw.parameters[stage];
        if (draw.programs[stage] == nullptr || table == nullptr)
            continue;
        for (const GpuProgramConstantBuffer& buffer : table->GetConstantBuffers())
        {
            // The key packs the size into the high half and the name into the low half, so buffers
            // with one name but different sizes stay apart. Size 256 with name 7 gives
            // 0x0000010000000007. BindConstantBuffers reads a size from the same high half of its
            // bind entries.
            const uint64_t key = (uint64_t(static_cast<uint32_t>(buffer.size)) << 32) |
                static_cast<uint32_t>(buffer.nameID);
            m_ConstantBuffers->AddEntry(key, static_cast<uint32_t>(buffer.size), buffer.kind == 1, stage,
                buffer.bindIndex);
        }
    }
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        // Parameter values can go into constant buffers, so they are applied only once the entries
        // of both stages exist.
        if (draw.programs[stage] != nullptr && draw.parameters[stage] != nullptr && parameterData &&
            parameterData[stage])
            draw.programs[stage]->ApplyParameters(*draw.parameters[stage], parameterData[stage]);
        const GpuProgramParameters* table = draw.parameters[stage];
        for (int k = 0; table != nullptr && draw.programs[stage] != nullptr && k < kBuiltinPerDrawMatrixCount; ++k)
        {
            const GpuProgramBuiltinMatrixSlot& slot = table->GetBuiltinMatrixSlot(k);
            // A negative offset means the program does not use this matrix. FindEntry may also
            // fail, and in both cases the stage bit stays clear and WriteBuiltinMatrix skips the
            // stage.
            const int entry = slot.offset >= 0 ? m_ConstantBuffers->FindEntry(slot.bufferKey) : -1;
            if (entry < 0)
                continue;
            // Each stage keeps its own entry and offset, since the same matrix can lie at
            // different places in the vertex and fragment programs.
            draw.matrices[k].stageMask |= 1u << stage;
            draw.matrices[k].entry[stage] = entry;
            draw.matrices[k].offset[stage] = static_cast<uint32_t>(slot.offset);
        }
    }
    // Comes last, after the writes of both stages, so that the entries they filled are the ones
    // bound.
    m_ConstantBuffers->BindWrittenEntries();
}

bool GfxDeviceMetalBase::IsShaderActive(ShaderType type) const
{
    const MetalDrawState& draw = m_Context.GetDraw();
    // Metal has no separate hull and domain stages here: both count as active when the vertex
    // program carries a patch kernel.
    if (type == kShaderHull || type == kShaderDomain)
        return draw.programs[kShaderVertex] != nullptr && bool(draw.programs[kShaderVertex]->GetPatchKernel());
    return type > kShaderNone && type < kShaderTypeCount && draw.bound[type] != nullptr;
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    MetalDrawState& draw = m_Context.GetDraw();
    // The draw state holds plain pointers, so every stage that still refers to the program is
    // cleared before the base class destroys it; otherwise the next draw would read freed memory.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (program != nullptr && draw.bound[stage] == program)
        {
            draw.programs[stage] = nullptr;
            draw.bound[stage] = nullptr;
            draw.parameters[stage] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceMetalBase::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    MetalDrawState& draw = m_Context.GetDraw();
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        if (draw.programs[stage] == nullptr || draw.parameters[stage] == nullptr)
            continue;
        // The scratch buffer is shared by the stages and emptied for each, so values collected for
        // the vertex program do not reach the fragment program.
        m_ValueScratch.resize_uninitialized(0);
        ApplyPropertySheetToGpuProgram(*draw.parameters[stage], properties, m_ValueScratch);
        if (!m_ValueScratch.empty())
            draw.programs[stage]->ApplyParameters(*draw.parameters[stage], m_ValueScratch.data());
    }
}

void GfxDeviceMetalBase::UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size)
{
    MetalConstantBufferManager* constants = MetalConstants();
    if (data == nullptr || constants == nullptr)
        return;
    // A buffer that the bound programs do not use has no entry, and its update is dropped.
    const int entry = constants->FindEntry(buffer);
    if (entry >= 0)
        constants->WriteEntry(entry, 0, data, static_cast<uint32_t>(size));
}

void GfxDeviceMetalBase::BindConstantBuffers(const ConstantBufferHandle* buffers, const uint64_t* bindEntries,
    int count, uint32_t)
{
    MetalConstantBufferManager* constants = MetalConstants();
    // Passes on only the size of each buffer, taken from the high 32 bits of its bind entry. The
    // null tests sit in the loop condition, so a missing array means no iterations.
    for (int i = 0; constants != nullptr && buffers != nullptr && bindEntries != nullptr && i < count; ++i)
        constants->SetEntrySize(buffers[i], static_cast<uint32_t>(bindEntries[i] >> 32));
}

// -- State the draw path sends

void GfxDeviceMetalBase::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    // The upload takes no matrix argument, so the base class has to store the new one first. The
    // projection and view-projection setters below keep the same order.
    m_StereoSupport.UploadMonoViewMatrices();
}

void GfxDeviceMetalBase::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_StereoSupport.UploadMonoProjection();
}

void GfxDeviceMetalBase::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_StereoSupport.UploadMonoViewProjection();
}

// -- The pre-draw protocol

void GfxDeviceMetalBase::WriteBuiltinMatrix(int index, const Matrix4x4f& matrix)
{
    // Writes one matrix into every stage that declared it, as recorded by SetShadersThreadable;
    // with an empty mask this does nothing. The index must be below kBuiltinPerDrawMatrixCount. A
    // matrix is 16 floats, hence 64 bytes.
    const MetalBuiltinMatrixBinding& binding = m_Context.GetDraw().matrices[index];
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
        if (binding.stageMask & (1u << stage))
            MetalConstants()->WriteEntry(binding.entry[stage], binding.offset[stage], matrix.GetPtr(), 64);
}

void GfxDeviceMetalBase::BeforeDrawCall()
{
    // The product is worked out only when it is out of date, so several changes between two draws
    // cost one multiplication.
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    // The pass is begun lazily, by the first draw that needs it. The render encoder used further
    // down belongs to this pass.
    BeginPendingPass();
    WriteBuiltinMatrix(0, m_WorldMatrix);
    // The inverse is worth computing only if some stage reads it. World matrices are affine, so
    // the cheaper 3x4 inversion is enough.
    if (m_Context.GetDraw().matrices[1].stageMask != 0)
    {
        Matrix4x4f inverse;
        InvertMatrix3x4(m_WorldMatrix, inverse);
        WriteBuiltinMatrix(1, inverse);
    }
    if (m_MatrixChangeFlags != 0)
    {
        if (m_MatrixChangeFlags & kGfxViewMatrixChanged)
        {
            WriteBuiltinMatrix(2, m_BuiltinParamValues.GetMatrixParam(kShaderMatView));
            WriteBuiltinMatrix(3, m_BuiltinParamValues.GetMatrixParam(kShaderMatInvView));
        }
        if (m_MatrixChangeFlags & kGfxProjectionMatrixChanged)
            WriteBuiltinMatrix(4, m_BuiltinParamValues.GetMatrixParam(kShaderMatProj));
        // Either change alters the product of view and projection, so it is written whenever any
        // flag is set.
        WriteBuiltinMatrix(5, m_BuiltinParamValues.GetMatrixParam(kShaderMatViewProj));
        m_MatrixChangeFlags = 0;
    }
    m_StereoSupport.StereoBeforeDraw();
    const MetalDrawState& draw = m_Context.GetDraw();
    // Random-write targets are bound as fragment resources. A texture takes precedence over a
    // buffer in the same slot, and randomWriteHighest ends the walk early when few slots are used.
    for (int slot = 0; slot <= draw.randomWriteHighest && slot < 8; ++slot)
    {
        if (draw.randomWriteTextures[slot] != 0)
        {
            GfxTextureParam binding = {};
            binding.index = slot;
            binding.samplerIndex = -1;
            binding.textureID = draw.randomWriteTextures[slot];
            SetTextures(kShaderFragment, 1, &binding);
        }
        else if (draw.randomWriteBuffers[slot] != 0)
            MetalDevice().BindBufferForDraw(draw.randomWriteBuffers[slot], slot, kShaderFragment, true);
    }
    // Sends what the steps above have recorded, so it must follow the matrix writes, the stereo
    // step and the random-write bindings.
    MetalConstants()->ApplyBufferBindings(false, 1, 2);
    MetalDevice().GetTextures().BindRenderStageTextures(m_Context.GetRenderEncoder().get(), false);
}

void GfxDeviceMetalBase::AfterDrawCall()
{
    m_StereoSupport.StereoAfterDraw();
}

// Builds the pipeline key from the recorded state, fetches the pipeline and sends the state that
// changed. The result has ok set only if there is a vertex program and a pipeline; callers must
// not draw otherwise. The key is returned as well because the callers need its vertex buffer index
// and its patch flag.
MetalPreparedDraw GfxDeviceMetalBase::PrepareDraw(VertexDeclaration* vertexDecl, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, bool runBeforeDraw)
{
    MetalPreparedDraw prepared;
    // Clears the padding between the fields too, so two keys with equal fields are also equal byte
    // for byte.
    std::memset(&prepared.key, 0, sizeof(prepared.key));
    MetalDrawState& draw = m_Context.GetDraw();
    MetalRenderStates& states = m_Context.GetStates();
    const MetalPassState& pass = m_Context.GetPass();
    const RenderSurfaceMetal* depthSurface = AsMetalSurface(pass.targets.depthSurface);
    bool hasDepth = false, hasStencil = false;
    if (depthSurface != nullptr && !(depthSurface->flags & kSurfaceCreateFailed))
    {
        // A surface may hold only its resolved texture, and that one then decides whether there is
        // depth and stencil.
        const mtl::Ref<mtl::Texture>& texture = depthSurface->texture
            ? depthSurface->texture
            : depthSurface->resolvedTexture;
        hasDepth = bool(texture);
        hasStencil = hasDepth && HasMetalStencil(texture->pixelFormat());
    }
    GpuProgramMetal* vertex = draw.programs[kShaderVertex];
    metal::PipeKey& key = prepared.key;
    key.vertexProgram = vertex;
    key.fragmentProgram = draw.programs[kShaderFragment];
    key.vertexDecl = vertexDecl;
    key.blendState = states.blend;
    key.fragmentRemap = pass.RemapWord();
    key.formatSetIndex = pass.passFormatId;
    // Vertex streams are numbered after the program's own buffers. With 2 buffer parameters and 3
    // constant buffers, stream 0 sits at index 5. The draws use the same number when they bind the
    // streams.
    if (const GpuProgramParameters* table = draw.parameters[kShaderVertex])
        key.firstVertexBufferIndex = static_cast<uint16_t>(
            table->GetBufferParams().size() + table->GetConstantBuffers().size());
    // Bit 0 marks a tessellated draw, which the callers send to DrawTessellated.
    key.flags = vertex != nullptr && vertex->GetPatchType() != 0 ? 1 : 0;
    for (int s = 0; s < 8; ++s)
    {
        // Streams without a buffer get 255. Explicit strides win over the stride in the buffer's
        // description, and all eight entries are filled whatever streamCount is.
        const bool bound = s < streamCount && vertexBuffers != nullptr && vertexBuffers[s] != nullptr;
        const uint32_t stride = !bound ? 255u : (strides ? strides[s] : vertexBuffers[s]->GetDesc().stride);
        key.streamStrides[s] = static_cast<uint8_t>(std::min<uint32_t>(stride, 255));
    }
    if (vertex == nullptr)
        return prepared;
    const mtl::Ref<mtl::RenderPipelineState> pipeline = vertex->GetPipelineState(key);
    // Leaving here, before BeforeDrawCall, means that a draw without a pipeline neither begins the
    // pending pass nor uses up the matrix change flags.
    if (!pipeline)
        return prepared;
    if (runBeforeDraw)
        BeforeDrawCall();
    // Fetched only now, because BeforeDrawCall may have begun the pass that this encoder belongs
    // to.
    mtl::RenderCommandEncoder& encoder = *m_Context.GetRenderEncoder().operator->();
    // The pipeline last set is remembered, so consecutive draws with the same key do not set it
    // again.
    if (pipeline != draw.pipeline)
    {
        draw.pipeline = pipeline;
        encoder.setRenderPipelineState(pipeline);
    }
    if (states.depthStencilDirty)
    {
        states.depthStencilDirty = false;
        MetalDepthStencilKey depthKey;
        depthKey.depth = states.depth;
        depthKey.stencil = states.stencil;
        // The projection's orientation and the attachments present are part of the key, so one
        // recorded depth-stencil state can lead to several Metal objects.
        depthKey.invertedProjection = m_State.invertProjection ? 1 : 0;
        depthKey.hasDepth = hasDepth ? 1 : 0;
        depthKey.hasStencil = hasStencil ? 1 : 0;
        const mtl::Ref<mtl::DepthStencilState> depthStencil = GetDepthStencilState(depthKey);
        if (hasDepth)
            encoder.setDepthStencilState(depthStencil);
        encoder.setStencilReferenceValue(static_cast<uint32_t>(states.stencilRef));
    }
    if (states.raster != nullptr && states.rasterDirty)
    {
        states.rasterDirty = false;
        const GfxRasterState& raster = states.raster->sourceState;
        // A forced cull mode of -1 means none is forced, and the raster state decides.
        encoder.setCullMode(
            static_cast<uint64_t>(m_State.forcedCullMode != -1 ? m_State.forcedCullMode : raster.cullMode));
        // A mirrored transform and an inverted projection each reverse the winding on screen, so
        // both together cancel out. The user's backface mode then flips the result once more:
        // true, false and false give 1, true, true and false give 0.
        const bool flipped = draw.oddNegativeScale != m_State.invertProjection;
        encoder.setFrontFacingWinding(flipped != m_State.userBackfaceMode ? 1 : 0);
        // Global and per-state biases are added and then negated: a state bias of 1 with a global
        // bias of 0.5 is sent as -1.5. The final 0 means no clamp.
        encoder.setDepthBias(-(m_State.globalDepthBias + static_cast<float>(raster.depthBias)),
            -(raster.slopeScaledDepthBias + m_State.globalSlopeDepthBias), 0.0f);
        // In Metal 0 clips and 1 clamps, so a raster state with clipping off asks for 1. The call
        // is made only where both the system and the device support it.
        if (mtl::IsOSVersionAtLeast(11, 0) && GetCapsMetal(GetGraphicsCaps()).hasDepthClipMode)
            encoder.setDepthClipMode(raster.depthClip == 0 ? 1 : 0);
        encoder.setTriangleFillMode(draw.wireframe ? 1 : 0);
    }
    prepared.ok = true;
    return prepared;
}

void GfxDeviceMetalBase::SetDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount)
{
    MetalConstantBufferManager* constants = MetalConstants();
    const int entry = constants->GetDrawCallInfoEntry();
    if (entry >= 0)
    {
        // A count of 0 stands for a draw without instancing and is passed as 1: first instance 10
        // with count 0 is written as {10, 1, 0, 0}.
        const int32_t info[4] = {static_cast<int32_t>(firstInstance),
            static_cast<int32_t>(std::max<uint32_t>(instanceCount, 1)), 0, 0};
        constants->WriteEntry(entry, 0, info, sizeof(info));
    }
    constants->BindDrawCallGroup();
}

void GfxDeviceMetalBase::CountDraw(int topology, uint64_t instances, uint64_t count, uint64_t vertices, bool firstRange)
{
    m_FrameStats.drawCalls += 1;
    m_FrameStats.primitives += instances * PrimitiveCount(topology, count);
    // A range of 36 vertices drawn as triangles with 2 instances adds 1 draw call, 24 primitives
    // and 72 vertices. Only the first range adds a batch, so three ranges count as 3 draw calls in
    // 1 batch.
    m_FrameStats.vertices += instances * vertices;
    if (firstRange)
        m_FrameStats.batches += 1;
}

// Issues every range with the pipeline PrepareDraw has set. An instanceShift of 1 doubles the
// instances, one set per eye, so 5 instances become 10.
void GfxDeviceMetalBase::IssueDrawRanges(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges,
    int rangeCount, int instanceShift)
{
    if (prepared.key.flags & 1)
    {
        DrawTessellated(prepared, indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, instanceShift);
        return;
    }
    mtl::RenderCommandEncoder& encoder = *m_Context.GetRenderEncoder().operator->();
    MetalConstantBufferManager& constants = *MetalConstants();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // The first instance reaches the shader through this constant, since the draw calls below
        // take no base instance.
        SetDrawCallInfo(range.firstInstance, range.instanceCount);
        for (int i = 0; i < streamCount; ++i)
        {
            BufferMetal& buffer = *DrawBufferOf(vertexBuffers[i]);
            // Called for its effect, before the region is read; the result is not needed.
            buffer.GetNativeBuffer();
            const uint32_t stride = strides ? strides[i] : buffer.GetDesc().stride;
            // The base vertex is folded into the binding offset, as the draw calls below take
            // none: base vertex 100 at a stride of 32 moves the stream 3200 bytes on. This is why
            // the streams are bound anew for each range.
            constants.SetBuffer(kShaderVertex, prepared.key.firstVertexBufferIndex + i, buffer.GetRegion().buffer,
                static_cast<uint32_t>(BufferOffset(buffer) + uint64_t(stride) * range.baseVertex), false);
        }
        // The offsets and the draw call info differ between ranges, so they have to be sent before
        // each draw.
        constants.ApplyBufferBindings(false, 1, 2);
        const uint64_t instances = uint64_t(std::max<uint32_t>(range.instanceCount, 1)) << instanceShift;
        if (indexBuffer != nullptr)
        {
            BufferMetal& index = *DrawBufferOf(indexBuffer);
            index.GetNativeBuffer();
            // firstIndexByte is already in bytes and is added as it is, without the index size.
            encoder.drawIndexedPrimitives(MetalPrimitiveType(range.topology), range.indexCount,
                UsesIndex32(indexBuffer) ? 1 : 0, index.GetRegion().buffer, BufferOffset(index) + range.firstIndexByte,
                instances);
        }
        else
            encoder.drawPrimitives(MetalPrimitiveType(range.topology), range.firstVertex, range.vertexCount, instances);
        // Primitives come from the indices of an indexed draw, vertices always from its vertex count.
        CountDraw(range.topology, instances, indexBuffer != nullptr ? range.indexCount : range.vertexCount,
            range.vertexCount, r == 0);
    }
}

// -- Draws

void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
    int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl)
{
    if (!CheckDrawBuffersArguments("DrawBuffers", vertexBuffers, streamCount, rangeCount) || vertexDecl == nullptr)
        return;
    m_StereoSupport.DrawStereo(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, vertexDecl);
    // DrawBuffersForStereo leaves this step to its caller, so it runs once here, after all the
    // drawing.
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawBuffersForStereo(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
    VertexDeclaration* vertexDecl, bool)
{
    if (vertexDecl == nullptr)
        return;
    // Runs the whole preparation, BeforeDrawCall included, so calling it again for another eye
    // picks up the matrices and bindings set in between.
    const MetalPreparedDraw prepared = PrepareDraw(vertexDecl, vertexBuffers, strides, streamCount, true);
    if (prepared.ok)
        IssueDrawRanges(prepared, indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount,
            m_State.singlePassStereoMode == 2 ? 1 : 0);
}

void GfxDeviceMetalBase::DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount)
{
    // Without vertex streams or a declaration all stride entries of the key are 255, and the
    // shader makes its vertices from the vertex id.
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.ok)
        return;
    if (prepared.key.flags & 1)
    {
        // The tessellated path takes ranges, so the draw is wrapped in a single one with no index
        // or vertex buffers.
        DrawBuffersRange range = {};
        range.topology = topology;
        range.vertexCount = vertexCount;
        range.instanceCount = instanceCount;
        DrawTessellated(prepared, nullptr, nullptr, nullptr, 0, &range, 1, 0);
        AfterDrawCall();
        return;
    }
    // Mode 2 draws both eyes by doubling the instances, and IssueProcedural then issues once. In
    // mode 1 the count stays as it is and the draw is issued per eye.
    const uint64_t instances = uint64_t(std::max<uint32_t>(instanceCount, 1))
        << (m_State.singlePassStereoMode == 2 ? 1 : 0);
    IssueProcedural([&](mtl::RenderCommandEncoder& encoder) {
        encoder.drawPrimitives(MetalPrimitiveType(topology), 0, vertexCount, instances);
    });
    CountDraw(topology, instances, vertexCount, vertexCount, true);
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount,
    uint32_t instanceCount, uint32_t startIndex)
{
    if (indexBuffer == nullptr)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.ok)
        return;
    // Start positions come in indices and Metal wants bytes: index 6 is byte 12 with 16-bit
    // indices and byte 24 with 32-bit ones.
    const uint64_t indexSize = UsesIndex32(indexBuffer) ? 4 : 2;
    if (prepared.key.flags & 1)
    {
        DrawBuffersRange range = {};
        range.topology = topology;
        range.firstIndexByte = static_cast<uint32_t>(indexSize * startIndex);
        range.indexCount = indexCount;
        range.instanceCount = instanceCount;
        DrawTessellated(prepared, indexBuffer, nullptr, nullptr, 0, &range, 1, 0);
        AfterDrawCall();
        return;
    }
    const uint64_t instances = uint64_t(std::max<uint32_t>(instanceCount, 1))
        << (m_State.singlePassStereoMode == 2 ? 1 : 0);
    BufferMetal& index = *DrawBufferOf(indexBuffer);
    index.GetNativeBuffer();
    IssueProcedural([&](mtl::RenderCommandEncoder& encoder) {
        encoder.drawIndexedPrimitives(MetalPrimitiveType(topology), indexCount, indexSize == 4 ? 1 : 0,
            index.GetRegion().buffer, BufferOffset(index) + indexSize * startIndex, instances);
    });
    CountDraw(topology, instances, indexCount, indexCount, true);
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t argsOffset)
{
    // Looked up before PrepareDraw, so an unknown buffer id leaves the encoder and the recorded
    // state untouched.
    BufferMetal* arguments = FindMetalBuffer(bufferID);
    if (arguments == nullptr)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.ok)
        return;
    IssueProcedural([&](mtl::RenderCommandEncoder& encoder) {
        IssueIndirectDraw(encoder, topology, nullptr, *arguments, argsOffset);
    });
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, uint32_t bufferID,
    uint32_t argsOffset)
{
    BufferMetal* arguments = FindMetalBuffer(bufferID);
    if (arguments == nullptr || indexBuffer == nullptr)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(nullptr, nullptr, nullptr, 0, true);
    if (!prepared.ok)
        return;
    IssueProcedural([&](mtl::RenderCommandEncoder& encoder) {
        IssueIndirectDraw(encoder, topology, indexBuffer, *arguments, argsOffset);
    });
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    if (!CheckDrawBuffersIndirectArguments(vertexBuffers, streamCount, argsBuffer) || vertexDecl == nullptr)
        return;
    const MetalPreparedDraw prepared = PrepareDraw(vertexDecl, vertexBuffers, strides, streamCount, true);
    if (!prepared.ok)
        return;
    MetalConstantBufferManager& constants = *MetalConstants();
    for (int i = 0; i < streamCount; ++i)
    {
        BufferMetal& buffer = *DrawBufferOf(vertexBuffers[i]);
        buffer.GetNativeBuffer();
        // No base vertex here, but the vertices still start past the header and at the buffer's own
        // region: at byte 0 a sub-allocated buffer would draw its neighbour's bytes.
        constants.SetBuffer(kShaderVertex, prepared.key.firstVertexBufferIndex + i, buffer.GetRegion().buffer,
            static_cast<uint32_t>(BufferOffset(buffer)), false);
    }
    // The real counts are in the argument buffer, so the shader gets the neutral values: first
    // instance 0 and count 1.
    SetDrawCallInfo(0, 0);
    // PrepareDraw has already sent the bindings once, but the streams and the draw call info were
    // set after that and need sending too.
    constants.ApplyBufferBindings(false, 1, 2);
    // An indirect draw cannot double its instances: instanced stereo draws each eye too.
    IssueProcedural(
        [&](mtl::RenderCommandEncoder& encoder) {
            IssueIndirectDraw(encoder, topology, indexBuffer, *DrawBufferOf(argsBuffer), argsOffset);
        },
        true);
    AfterDrawCall();
}

// Draws with counts taken from the argument buffer, either by the GPU or, where the device has no
// indirect draws, read here by the CPU. A null index buffer selects the draw without indices.
void GfxDeviceMetalBase::IssueIndirectDraw(mtl::RenderCommandEncoder& encoder, int topology, GfxBuffer* indexBuffer,
    BufferMetal& arguments, uint32_t argsOffset)
{
    arguments.GetNativeBuffer();
    BufferMetal* index = indexBuffer ? DrawBufferOf(indexBuffer) : nullptr;
    if (index != nullptr)
        index->GetNativeBuffer();
    const uint64_t offset = arguments.GetHeaderSize() + argsOffset;
    const uint64_t indexType = UsesIndex32(indexBuffer) ? 1 : 0;
    if (GetCapsMetal(GetGraphicsCaps()).hasIndirectDraw)
    {
        if (index != nullptr)
            encoder.drawIndexedPrimitivesIndirect(MetalPrimitiveType(topology), indexType, index->GetRegion().buffer, 0,
                arguments.GetRegion().buffer, offset);
        else
            encoder.drawPrimitivesIndirect(MetalPrimitiveType(topology), arguments.GetRegion().buffer, offset);
        return;
    }
    uint32_t words[3] = {};
    const uint8_t* contents = static_cast<const uint8_t*>(arguments.GetRegion().buffer->contents());
    // Metal gives no CPU pointer for private storage, and then nothing is drawn. The three words
    // must also fit in the buffer: 12 bytes at offset 16 need a length of at least 28.
    if (contents == nullptr || offset + sizeof(words) > arguments.GetRegion().buffer->length())
        return;
    std::memcpy(words, contents + offset, sizeof(words));
    if (index != nullptr)
        encoder.drawIndexedPrimitives(MetalPrimitiveType(topology), words[0], indexType, index->GetRegion().buffer, 0,
            words[1]);
    else
        encoder.drawPrimitives(MetalPrimitiveType(topology), words[2], words[0], words[1]);
}
