/*
 * Carries one canvas batch to a render node and keeps its resources alive on the way by reference
 * counts. Create builds a pooled object, lists it and hands it back so that the caller can append
 * sub-batches. AddAsRenderNode later copies those into queue scratch memory and takes references
 * of its own, so the draw and clean-up callbacks work from the node's data without the renderer or
 * the canvas. The pool and the live count are shared by all instances, and an instance must end
 * through DestroyRenderer, which returns the block and lowers the count.
 */
#include "Modules/UI/CanvasBatchIntermediateRenderer.h"

#include <new>

#include "Modules/UI/UIJobs.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace UI
{
    namespace
    {
        const char* const kBatchClipKeyword = "LUDEX_UI_CLIP_RECT";
        MemoryPool* s_BatchRendererPool = nullptr;
        int32_t s_LiveBatchRenderers = 0;
        const ProfilerMarker s_RenderSubBatchMarker(8, "Canvas.RenderSubBatch");

        void InitializeBatchRendererPool(void*)
        {
            CanvasBatchIntermediateRenderer::InitializePool();
        }

        void CleanupBatchRendererPool(void*)
        {
            CanvasBatchIntermediateRenderer::CleanupPool();
        }

        RegisterRuntimeInitializeAndCleanup s_BatchRendererPoolRegistration(&InitializeBatchRendererPool,
            &CleanupBatchRendererPool, -1);
    }

    // Offsets grow in placement order, so the sequence of calls here is the memory layout the
    // vertex data must follow. Position, colour and uv0 are placed whatever the mask says; a mask
    // bit is one shifted by the channel number. With only the normal bit set, position sits at 0,
    // normal at 12, colour at 24 and uv0 at 28, 36 bytes in all.
    VertexChannelsInfo GetCanvasVertexLayout(int32_t channelMask)
    {
        VertexChannelsInfo layout = {};
        uint8_t offset = 0;
        auto place = [&](int channel, uint8_t format, uint8_t dimension, uint8_t bytes) {
            layout.channels[channel] = ChannelInfo{0, offset, format, dimension};
            offset = uint8_t(offset + bytes);
        };
        place(kVertexPosition, kVertexFormatFloat32, 3, 12);
        if (channelMask & (1 << kVertexNormal))
            place(kVertexNormal, kVertexFormatFloat32, 3, 12);
        if (channelMask & (1 << kVertexTangent))
            place(kVertexTangent, kVertexFormatFloat32, 4, 16);
        place(kVertexColor, kVertexFormatUNorm8, 4, 4);
        place(kVertexTexCoord0, kVertexFormatFloat32, 2, 8);
        for (int u = 1; u < 4; ++u)
            if (channelMask & (1 << (kVertexTexCoord0 + u)))
                place(kVertexTexCoord0 + u, kVertexFormatFloat32, 2, 8);
        return layout;
    }

    void CanvasBatchIntermediateRenderer::InitializePool()
    {
        if (s_BatchRendererPool == nullptr)
            s_BatchRendererPool = LUDEX_NEW(MemoryPool, kMemPoolAlloc)(kMemPoolAlloc,
                int32_t(sizeof(CanvasBatchIntermediateRenderer)), 65536, 16);
    }

    void CanvasBatchIntermediateRenderer::CleanupPool()
    {
        // Renderers still listed keep their blocks: the pool stays rather than leave them dangling.
        if (s_BatchRendererPool == nullptr || s_LiveBatchRenderers > 0)
            return;
        LUDEX_DELETE(s_BatchRendererPool, kMemPoolAlloc);
        s_BatchRendererPool = nullptr;
    }

    int32_t CanvasBatchIntermediateRenderer::GetLiveCount()
    {
        return s_LiveBatchRenderers;
    }

    CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
        : m_Canvas(nullptr), m_Geometry(nullptr), m_ChannelMask(0), m_BatchIndex(0), m_ClipRect(0)
    {
    }

    CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(Canvas* canvas,
        CanvasGeometryBuffers* geometry, int32_t channelMask, const Matrix4x4f& matrix, int16_t batchIndex,
        const AABB& bounds, int32_t materialID, int32_t layer, Camera* camera, bool clipRect)
    {
        // The pool is made on demand, so a renderer can be created even when the registered
        // start-up call has not run.
        InitializePool();
        void* memory = s_BatchRendererPool->Allocate();
        if (memory == nullptr)
            return nullptr;
        CanvasBatchIntermediateRenderer* renderer = new (memory) CanvasBatchIntermediateRenderer();
        // Counted before the list sees the renderer, because a locked list destroys it and the
        // matching decrement is in DestroyRenderer.
        ++s_LiveBatchRenderers;
        renderer->Initialize(canvas, geometry, channelMask, matrix, batchIndex, bounds, materialID, layer, clipRect);
        GameObject* go = canvas != nullptr ? canvas->GetGameObjectPtr() : nullptr;
        renderer->SetSceneHandle(go != nullptr ? go->GetSceneHandle() : -1);
        IntermediateRenderers& list = camera != nullptr
            ? GetIntermediateRendererManager().GetIntermediateRenderers(camera->GetInstanceID())
            : GetRendererScene().GetIntermediateRenderers();
        // A locked list destroys the renderer after logging.
        const bool locked = list.IsLocked();
        // The lock state is read before this call because the pointer may be dead after it; the
        // null result then tells the caller to add no sub-batches.
        list.Add(renderer);
        return locked ? nullptr : renderer;
    }

    void CanvasBatchIntermediateRenderer::Initialize(Canvas* canvas, CanvasGeometryBuffers* geometry,
        int32_t channelMask, const Matrix4x4f& matrix, int16_t batchIndex, const AABB& bounds, int32_t materialID,
        int32_t layer, bool clipRect)
    {
        // An old link is removed before the new one is made, and passing the same canvas again
        // does not register the renderer twice.
        if (canvas != nullptr && canvas != m_Canvas)
        {
            if (m_Canvas != nullptr)
                m_Canvas->RemoveDependent(this);
            m_Canvas = canvas;
            canvas->AddDependent(this);
        }
        m_BatchIndex = batchIndex;
        m_ClipRect = clipRect ? 1 : 0;
        // The new buffers gain their reference before the old ones lose theirs. If both are the
        // same object with a count of one, the count goes 1, 2, 1 and never reaches zero.
        if (geometry != nullptr)
            geometry->AddRef();
        if (m_Geometry != nullptr)
            m_Geometry->Release();
        m_Geometry = geometry;
        m_ChannelMask = channelMask;
        IntermediateRenderer::Initialize(matrix, bounds, materialID, layer, 0, false);
    }

    CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
    {
        if (m_Canvas != nullptr)
            m_Canvas->RemoveDependent(this);
        m_Canvas = nullptr;
        ReleaseSubBatches();
    }

    // The object was built by placement new inside a pool block, so the destructor runs by hand
    // before the block goes back to the pool. The label is not used.
    void CanvasBatchIntermediateRenderer::DestroyRenderer(MemLabelId)
    {
        this->~CanvasBatchIntermediateRenderer();
        --s_LiveBatchRenderers;
        if (s_BatchRendererPool != nullptr)
            s_BatchRendererPool->Deallocate(this);
    }

    void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, UIPropertySheet* properties)
    {
        // The stored pointer owns one reference, paired with the Release in ReleaseSubBatches. A
        // null sheet is stored too and leaves the draw with no properties to set.
        if (properties != nullptr)
            properties->AddRef();
        m_SubBatches.push_back(SubBatch{range, properties});
    }

    // Runs twice for a renderer whose canvas died first: from OnCanvasDestroyed and again from the
    // destructor. The emptied array and the nulled geometry make the second run do nothing.
    void CanvasBatchIntermediateRenderer::ReleaseSubBatches()
    {
        for (SubBatch& sub : m_SubBatches)
            if (sub.properties != nullptr)
                sub.properties->Release();
        m_SubBatches.clear_dealloc();
        if (m_Geometry != nullptr)
            m_Geometry->Release();
        m_Geometry = nullptr;
    }

    void CanvasBatchIntermediateRenderer::OnCanvasDestroyed()
    {
        m_Canvas = nullptr;
        ReleaseSubBatches();
    }

    int32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue)
    {
        // Create lists the renderer before its sub-batches are added, so an empty one is possible
        // here and makes no node.
        if (m_SubBatches.empty() || m_Geometry == nullptr)
            return -1;
        Material* material = dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(GetMaterial(0), false));
        if (material == nullptr)
            return -1;

        const core::string keyword(kBatchClipKeyword);
        const bool hadKeyword = material->IsKeywordEnabled(keyword);
        const bool useClip = m_ClipRect != 0;
        auto setKeyword = [&](bool on) {
            if (on)
                material->EnableKeyword(keyword);
            else
                material->DisableKeyword(keyword);
        };
        // The keyword lives on a material others may use, so it is switched only around the base
        // call. A clipped batch on a material without the keyword enables it, makes the node, then
        // disables it, even when the base call fails; when both already agree the material is not
        // touched.
        if (hadKeyword != useClip)
            setKeyword(useClip);
        const int32_t index = IntermediateRenderer::AddAsRenderNode(queue);
        if (index >= 0)
        {
            // The slot also for a material made at run time, which the base lookup does not find.
            RenderNode& made = queue[size_t(index)];
            if (made.materials != nullptr && made.materialCount > 0 && made.materials[0].sharedMaterialData == nullptr)
            {
                made.materials[0].sharedMaterialData = material->GetSharedMaterialData();
                made.materials[0].customRenderQueue = material->GetCustomRenderQueue();
            }
        }
        if (hadKeyword != useClip)
            setKeyword(hadKeyword);
        if (index < 0)
            return index;

        NodeData* data = static_cast<NodeData*>(queue.AllocateScratch(sizeof(NodeData)));
        SubBatch* copies = static_cast<SubBatch*>(queue.AllocateScratch(sizeof(SubBatch) * m_SubBatches.size()));
        RenderNode& node = queue[size_t(index)];
        if (data == nullptr || copies == nullptr)
        {
            // The node stays in the queue but draws nothing. No reference has been taken at this
            // point, so it needs no clean-up callback.
            node.drawCallback = nullptr;
            return index;
        }
        // The node holds the buffers too: the canvas may die before the node is drawn.
        m_Geometry->AddRef();
        data->geometry = m_Geometry;
        data->vertexBuffer = m_Geometry->vertexBuffer;
        data->indexBuffer = m_Geometry->indexBuffer;
        data->stride = m_Geometry->stride;
        data->channelMask = m_ChannelMask;
        data->subBatchCount = int32_t(m_SubBatches.size());
        data->subBatches = copies;
        for (size_t i = 0; i < m_SubBatches.size(); ++i)
        {
            // Copying the struct duplicates the pointer without counting it, so the reference is
            // added by hand for ReleaseCanvasBatchNode to give back.
            copies[i] = m_SubBatches[i];
            if (copies[i].properties != nullptr)
                copies[i].properties->AddRef();
        }
        // EmitBatch narrowed the index from unsigned to signed 16 bits, and this cast undoes it:
        // 40000 is held as -25536 and comes out as 40000.
        node.canvasBatchOrder = uint16_t(m_BatchIndex);
        node.customData = data;
        node.drawCallback = &DrawCanvasSubBatches;
        node.cleanup = &ReleaseCanvasBatchNode;
        return index;
    }

    void CanvasBatchIntermediateRenderer::DrawCanvasSubBatches(const RenderNode* nodes, uint32_t nodeIndex, int32_t,
        int32_t)
    {
        const NodeData* data = static_cast<const NodeData*>(nodes[nodeIndex].customData);
        if (data == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        // One declaration serves all sub-batches, because they draw from the same interleaved
        // vertex buffer and differ only in range and property sheet.
        VertexDeclaration* declaration = device.GetVertexDeclaration(GetCanvasVertexLayout(data->channelMask));
        for (int32_t i = 0; i < data->subBatchCount; ++i)
        {
            const SubBatch& sub = data->subBatches[i];
            s_RenderSubBatchMarker.Begin();
            device.BeginProfileEvent(&s_RenderSubBatchMarker);
            if (sub.properties != nullptr)
                device.SetShaderPropertiesCopied(sub.properties->sheet);
            GfxBuffer* vertexBuffer = data->vertexBuffer;
            device.DrawBuffers(data->indexBuffer, &vertexBuffer, &data->stride, 1, &sub.range, 1, declaration);
            device.EndProfileEvent(&s_RenderSubBatchMarker);
            s_RenderSubBatchMarker.End();
        }
    }

    void CanvasBatchIntermediateRenderer::ReleaseCanvasBatchNode(RenderNode& node)
    {
        NodeData* data = static_cast<NodeData*>(node.customData);
        // Gives back references only; the memory itself is the queue's scratch. Since customData
        // ends up null, a second call on the same node does nothing.
        if (data != nullptr)
        {
            for (int32_t i = 0; i < data->subBatchCount; ++i)
                if (data->subBatches[i].properties != nullptr)
                {
                    data->subBatches[i].properties->Release();
                    data->subBatches[i].properties = nullptr;
                }
            data->subBatchCount = 0;
            if (data->geometry != nullptr)
                data->geometry->Release();
            data->geometry = nullptr;
        }
        node.customData = nullptr;
    }
}
