// The transient renderer through which one batch of a camera or world-space canvas reaches a
// camera: it holds the canvas's geometry buffers and the batch's sub-batches, and its render node
// draws each sub-batch from the shared buffers. Instances come from a pool; main thread only,
// except for the node's draw and clean-up callbacks.
#pragma once

#include "Modules/UI/Canvas.h"
#include "Modules/UI/UIStructs.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

namespace UI
{
    class CanvasBatchIntermediateRenderer : public IntermediateRenderer, public CanvasDependent
    {
    public:
        struct SubBatch
        {
            DrawBuffersRange range;
            UIPropertySheet* properties;
        };

        // What the render node carries: the buffers (one geometry reference) and a copy of the
        // sub-batches, each sheet referenced once more by the node.
        struct NodeData
        {
            CanvasGeometryBuffers* geometry;
            GfxBuffer* vertexBuffer;
            GfxBuffer* indexBuffer;
            uint32_t stride;
            int32_t channelMask;
            int32_t subBatchCount;
            SubBatch* subBatches;
        };

        // Takes a pool element and lists it with the camera (the scene-wide list without one).
        static CanvasBatchIntermediateRenderer* Create(Canvas* canvas, CanvasGeometryBuffers* geometry,
            int32_t channelMask, const Matrix4x4f& matrix, int16_t batchIndex, const AABB& bounds, int32_t materialID,
            int32_t layer, Camera* camera, bool clipRect);

        ~CanvasBatchIntermediateRenderer() override;

        void AddSubBatch(const DrawBuffersRange& range, UIPropertySheet* properties);
        int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
        void DestroyRenderer(MemLabelId label) override;
        // Drops the sheets and the geometry; the renderer makes no node afterwards.
        void ReleaseSubBatches();
        void OnCanvasDestroyed() override;

        size_t GetSubBatchCount() const { return m_SubBatches.size(); }
        int16_t GetBatchIndex() const { return m_BatchIndex; }
        bool UsesClipRect() const { return m_ClipRect != 0; }
        const CanvasGeometryBuffers* GetGeometry() const { return m_Geometry; }

        static void DrawCanvasSubBatches(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t);
        static void ReleaseCanvasBatchNode(RenderNode& node);

        static void InitializePool();
        static void CleanupPool();
        // Elements of the pool currently handed out.
        static int32_t GetLiveCount();

    private:
        CanvasBatchIntermediateRenderer();
        void Initialize(Canvas* canvas, CanvasGeometryBuffers* geometry, int32_t channelMask, const Matrix4x4f& matrix,
            int16_t batchIndex, const AABB& bounds, int32_t materialID, int32_t layer, bool clipRect);

        Canvas* m_Canvas;
        CanvasGeometryBuffers* m_Geometry;
        int32_t m_ChannelMask;
        int16_t m_BatchIndex;
        uint8_t m_ClipRect;
        dynamic_array<SubBatch> m_SubBatches{kMemDynamicArray};
    };

    // The interleaved canvas vertex for a shader channel mask (position, normal, tangent, colour,
    // uv0, uv1-uv3, each only when present).
    VertexChannelsInfo GetCanvasVertexLayout(int32_t channelMask);
}
