// Test support for culling, node preparation and the render loops: a renderer without a component
// that joins a renderer scene with given bounds, adds a node with its own material slots and
// records its draws.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Shaders/Material.h"

namespace render_loop_test
{
    // The names of the renderers whose nodes were drawn, in order.
    inline std::vector<std::string>& DrawLog()
    {
        // The function is inline, so the source files that include this header share this one log.
        // It grows until a test clears it, so a test that compares it must clear it before its own
        // draws.
        static std::vector<std::string> log;
        return log;
    }

    // A material slot's shared data with a custom queue; the node takes its own reference.
    inline SharedMaterialData* MakeMaterialData()
    {
        // The caller owns the result and gives it up with Release, as the TestRenderer destructor
        // does.
        return LUDEX_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial);
    }

    // Nodes and the scene refer back to this object by address, so it must stay at one place and
    // outlive the draws of any node it added.
    class TestRenderer : public BaseRenderer
    {
    public:
        TestRenderer(std::string rendererName, const AABB& bounds, std::vector<int32_t> slotQueues,
            RendererType type = kRendererTilemap)
            : BaseRenderer(type), name(std::move(rendererName)), queues(std::move(slotQueues))
        {
            // With identity matrices local and world space are the same, which is why one box can
            // serve as both bounds.
            m_TransformInfo.worldMatrix = Matrix4x4f::identity;
            m_TransformInfo.prevWorldMatrix = Matrix4x4f::identity;
            m_TransformInfo.worldAABB = bounds;
            m_TransformInfo.localAABB = bounds;
            m_TransformInfo.transformType = 0;
            material = MakeMaterialData();
        }
        ~TestRenderer() override
        {
            // Leaves the scene first, so that the scene does not keep a handle to a renderer that
            // is being destroyed.
            Leave();
            material->Release();
        }

        int32_t GetLayer() const override { return layer; }
        int32_t GetMaterialCount() const override { return int32_t(queues.size()); }
        int32_t GetMaterial(int32_t) const override { return 0; }
        void BecameVisible() override
        {
            BaseRenderer::BecameVisible();
            ++visibleCalls;
        }
        void SendWillRenderObject() override
        {
            // Counted before the callback runs, so the callback already sees its own call in the
            // number.
            ++willRenderCalls;
            if (onWillRender)
                onWillRender();
        }
        int32_t GetOwnerInstanceID() const override
        {
            ++ownerQueries;
            return ownerID;
        }
        int32_t AddAsRenderNode(RenderNodeQueue& queue) override
        {
            ++addCalls;
            // Refuses before touching the queue: the queue stays as it was, while the call is
            // still counted.
            if (noNode)
                return -1;
            RenderNode& node = queue.Add();
            FillRenderNodeTransform(*this, queue.GetPreparingLodFade(), node);
            ClearRenderNodeProbes(node);
            node.materialCount = int32_t(queues.size());
            node.materials = static_cast<RenderNodeMaterial*>(
                queue.AllocateScratch(sizeof(RenderNodeMaterial) * queues.size()));
            for (size_t i = 0; i < queues.size(); ++i)
            {
                // One reference for each slot: queues {2000, 2000, 3000} add three references to
                // the same data, apart from the one the renderer holds itself.
                material->AddRef();
                node.materials[i] = RenderNodeMaterial{material, queues[i]};
            }
            // RecordDraw casts this pointer back to TestRenderer to find the name.
            node.customData = this;
            node.drawCallback = &RecordDraw;
            return int32_t(queue.size() - 1);
        }

        void Join(RendererScene& target)
        {
            // Join copies layer, wantsWillRender, bounds and shadow mode into the scene once, so
            // set them before calling it; later changes to these members do not reach the scene's
            // node. A negative handle means the scene did not take the renderer, and nothing is
            // copied.
            m_Scene = &target;
            SetSceneHandle(target.AddRenderer(*this));
            if (GetSceneHandle() >= 0)
            {
                target.GetBoundsArray()[GetSceneHandle()] = m_TransformInfo.worldAABB;
                target.GetNode(GetSceneHandle()).layer = layer;
                target.GetNode(GetSceneHandle()).needsWillRenderObject = wantsWillRender ? 1 : 0;
                target.GetNode(GetSceneHandle()).shadowCastingMode = uint8_t(GetShadowCastingMode());
            }
        }
        void Leave()
        {
            // Works for a renderer that never joined and for a second call, because the first call
            // resets both the scene and the handle.
            if (m_Scene != nullptr && GetSceneHandle() >= 0)
                m_Scene->RemoveRenderer(GetSceneHandle());
            SetSceneHandle(-1);
            m_Scene = nullptr;
        }
        void SetShadowCasting(uint32_t mode) { SetRendererFlagBits(kShadowCastingMask, mode << kShadowCastingShift); }
        void SetSorting(uint32_t key) { m_SortingKey = key; }
        void SetStaticBatch(uint16_t first, uint16_t count) { m_StaticBatchInfo = StaticBatchInfo{first, count}; }

        // Adds one entry per callback, so a node drawn for two slots would be logged twice.
        static void RecordDraw(const RenderNode* nodes, uint32_t nodeIndex, int32_t, int32_t)
        {
            DrawLog().push_back(static_cast<const TestRenderer*>(nodes[nodeIndex].customData)->name);
        }

        std::string name;
        std::vector<int32_t> queues;
        SharedMaterialData* material;
        int32_t layer = 0;
        bool noNode = false;
        bool wantsWillRender = false;
        // The object whose destruction ends the renderer; 0 for none.
        int32_t ownerID = 0;
        mutable int ownerQueries = 0;
        int visibleCalls = 0;
        int willRenderCalls = 0;
        int addCalls = 0;
        std::function<void()> onWillRender;

    private:
        RendererScene* m_Scene = nullptr;
    };
}
