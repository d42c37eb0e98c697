/*
 * Keeps a canvas's batches up to date, then draws them or passes them on to a camera.
 * UpdateBatches gathers pending changes, either patches colours in place or schedules the jobs
 * that refill m_BatchData, and goes on to the nested canvases. RenderOverlays and
 * EmitBatchesForCamera wait for those jobs and walk the same batch list, where a batch of kind 1
 * marks the place of the next nested canvas. The first draws at once through DrawBatch; the second
 * creates an intermediate renderer for a batch, with sorting keys and a running index. Code that
 * reads m_BatchData must sync first.
 */
#include "Modules/UI/Canvas.h"

#include <cstring>

#include "Modules/UI/BatchGenerator.h"
#include "Modules/UI/CanvasBatchIntermediateRenderer.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasOpaqueRuns.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIJobs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/RectTransform.h"

namespace UI
{
    namespace
    {
        const char* const kClipKeyword = "LUDEX_UI_CLIP_RECT";
        const ProfilerMarker s_CanvasRenderOverlaysMarker(8, "Canvas.RenderOverlays");
    }

    namespace
    {
        // The pass of the material's first subshader, with the override's states when it has one.
        int ApplyBatchPass(Material& material, int pass, const ShaderStateOverride* stateOverride)
        {
            if (stateOverride == nullptr)
                return material.SetPassWithShader(pass, GetGlobalPassContext(), 0);
            Shader* shader = material.GetShader();
            ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
            if (compiled == nullptr || compiled->GetSubShaderCount() < 1)
                return -1;
            SubShader& subShader = compiled->GetSubShader(0);
            // The pass number counts up to the material's own GetPassCount, so it is checked
            // against the first subshader before the pass is fetched. A result of -1 makes
            // DrawBatch skip the pass.
            if (pass < 0 || pass >= subShader.GetPassCount())
                return -1;
            return material.ApplyPass(*subShader.GetPass(pass), GetGlobalPassContext(), shader, pass, nullptr,
                stateOverride);
        }

        // An opaque batch draws without blending while the material is the default UI shader with an opaque
        // colour: its fragments' alpha is then one, and blending them would write the same bytes.
        const ShaderStateOverride* OpaqueBatchOverride(const CanvasBatch& batch, Material& material)
        {
            static ShaderStateOverride s_Override;
            static const FastPropertyName s_Color("_Color");
            if (batch.opaque == 0)
                return nullptr;
            const Shader* shader = material.GetShader();
            // Alpha must equal one exactly: a colour with alpha 0.99 keeps the shader's own
            // blending. The shader is matched by its full name, so one with another name is never
            // overridden.
            if (shader == nullptr || std::strcmp(shader->GetName(), "UI/Default") != 0 ||
                !material.HasProperty(s_Color.index) || material.GetColor(s_Color.index).a != 1.0f)
                return nullptr;
            GfxBlendState blend = {};
            for (GfxRenderTargetBlendState& target : blend.renderTarget)
                target = GfxRenderTargetBlendState{15, 1, 0, 1, 0, 0, 0};
            s_Override.flags = 1;
            s_Override.blend = GetGfxDevice().CreateBlendState(blend);
            return &s_Override;
        }
    }

    void Canvas::SyncBatchJobs()
    {
        m_BatchData.Sync();
    }

    void Canvas::UpdateNestedCanvasMatrices()
    {
        // Recomputes only this canvas's matrix; nested canvases get theirs when UpdateBatches
        // reaches them. The comparison is exact, so even a tiny move marks geometry and element
        // order dirty, while an unchanged matrix asks for no rebuild.
        const Matrix4x4f previous = m_RenderData.canvasMatrix;
        CalculateCanvasMatrix();
        bool changed = false;
        for (int i = 0; i < 16 && !changed; ++i)
            changed = previous.m_Data[i] != m_RenderData.canvasMatrix.m_Data[i];
        if (changed)
            SetRenderDataDirty(kCanvasRebuildGeometry | kCanvasRebuildElementOrder);
    }

    void Canvas::UpdateBatches(bool alignRect)
    {
        // Jobs from an earlier update were handed the element array, so they must finish before
        // the steps below change it.
        m_BatchData.Sync();
        if (alignRect)
            UpdateCanvasRectTransform(true);
        // The steps from here to the opaque-run search come before the dirty test, so that flags
        // they raise count in this update and not the next.
        UpdateNestedCanvasMatrices();
        const float groupAlpha = GetInheritedGroupAlpha();
        CanvasRenderer::ProcessChangeSystems();
        UpdateElementOrder();
        if (CanvasManager* manager = CanvasManager::Get())
            manager->SyncDirtyRenderers(this);
        // A texture written since an element's opaque run was found is searched again.
        for (CanvasElement& element : m_RenderData.elements)
            if (!OpaqueRunIsCurrent(element))
            {
                FindOpaqueRun(element, GetDefaultCanvasMaterialID());
                m_RenderData.dirty |= kCanvasRebuildGeometry;
            }
        bool rebuild = (m_RenderData.dirty & kCanvasRebuildGeometry) != 0;
        // A colour-only change is tried in place first. The full rebuild is the fallback when the
        // patch returns false, and also when the group alpha is not above zero, because the jobs
        // must then be scheduled with a count of 0.
        if (!rebuild && (m_RenderData.dirty & kCanvasRebuildColors) != 0)
            rebuild = !(groupAlpha > 0.0f) ||
                !UpdateCanvasElementColors(m_BatchData, m_RenderData.elements.data(), int(m_RenderData.elements.size()),
                    m_RenderData.colorChanged.data(), int(m_RenderData.colorChanged.size()),
                    m_AdditionalShaderChannels);
        // Dropped on both paths: a rebuild is given the whole element array, so the list of
        // changed entries has no further use.
        m_RenderData.colorChanged.resize_uninitialized(0);
        m_RenderData.dirty &= uint16_t(~kCanvasRebuildColors);
        if (rebuild)
        {
            const Canvas& root = GetRootCanvas();
            UIJobSettings settings;
            settings.screenSpace = GetRenderMode() != kRenderModeWorldSpace;
            // A size of exactly 0 stands for unset and becomes 0.1.
            settings.bucketNormalizedSize = root.m_SortingBucketNormalizedSize == 0.0f
                ? 0.1f
                : root.m_SortingBucketNormalizedSize;
            settings.rectBucketSize = GetSortingBucketSize();
            settings.channelFlags = m_AdditionalShaderChannels;
            // Only the overlay's own draw knows opaque batches.
            settings.drawsOpaque = root.GetRenderMode() == kRenderModeScreenSpaceOverlay;
            if (Texture2D* white = GetWhiteTexture())
            {
                settings.whiteTextureID = int32_t(white->GetTextureID());
                const float w = float(white->GetDataWidth()), h = float(white->GetDataHeight());
                // A 4 by 4 texture gives 0.25, 0.25, 4, 4. Without a white texture the settings
                // keep their defaults.
                settings.whiteTexelSize = Vector4f(1.0f / w, 1.0f / h, w, h);
            }
            const int count = groupAlpha > 0.0f ? int(m_RenderData.elements.size()) : 0;
            ScheduleCanvasJobs(m_BatchData, count, m_RenderData.elements.data(), m_RenderData.vertexTotal,
                m_RenderData.indexTotal, settings);
            m_RenderData.dirty &= uint16_t(~kCanvasRebuildGeometry);
            // The mark climbs to the outermost parent, so the canvases above also treat their
            // bounds as stale after a nested rebuild.
            for (Canvas* c = this; c != nullptr; c = c->m_ParentCanvas)
                c->m_BoundsDirty = true;
        }
        for (Canvas* nested : m_NestedCanvases)
            nested->UpdateBatches(false);
    }

    // One clipped sub-batch is enough for the whole batch, because the keyword is set on the
    // material for the batch and not for each draw. A property that is absent or 0 counts as
    // unclipped. This reads job output, so the jobs must be synced before the call.
    bool Canvas::BatchUsesClipRect(const CanvasBatch& batch) const
    {
        const int32_t id = BatchGenerator::UseClipRectId();
        for (int32_t s = 0; s < batch.subBatchCount; ++s)
        {
            const int32_t index = batch.firstSubBatch + s;
            if (index < 0 || index >= int32_t(m_BatchData.subBatches.size()))
                continue;
            const UIPropertySheet* sheet = m_BatchData.subBatches[index].properties;
            if (sheet == nullptr)
                continue;
            const int found = sheet->sheet.Find(kShaderPropFloat, id);
            if (found >= 0 && sheet->sheet.GetFloatAt(found) != 0.0f)
                return true;
        }
        return false;
    }

    void Canvas::RenderOverlays()
    {
        s_CanvasRenderOverlaysMarker.Begin();
        GetGfxDevice().BeginProfileEvent(&s_CanvasRenderOverlaysMarker);
        SyncBatchJobs();
        // Nested canvases pair with the kind 1 batches by order alone. With batches A, marker, B
        // and nested canvases X and Y, the drawing order is A, X, B, and Y follows in the loop
        // after.
        size_t nested = 0;
        for (const CanvasBatch& batch : m_BatchData.batches)
        {
            if (batch.kind == 1)
            {
                if (nested < m_NestedCanvases.size())
                    m_NestedCanvases[nested++]->RenderOverlays();
                continue;
            }
            GfxDevice& device = GetGfxDevice();
            // The matrices are set again for each batch, since a nested canvas drawn in between
            // sets its own. The root's transform is folded into the projection, which leaves view
            // and world as identity.
            const Vector2f size = GetTargetDisplaySize(GetTargetDisplay());
            Matrix4x4f ortho;
            ortho.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
            Transform* rootTransform = GetRootCanvas().GetTransformPtr();
            const Matrix4x4f rootMatrix = rootTransform ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
            MultiplyMatrices4x4(ortho, rootMatrix, m_OverlayProjection);
            device.SetProjectionMatrix(m_OverlayProjection);
            device.SetViewMatrix(Matrix4x4f::identity);
            device.SetWorldMatrix(Matrix4x4f::identity);
            if (m_BatchData.geometry != nullptr)
                DrawBatch(batch);
        }
        for (; nested < m_NestedCanvases.size(); ++nested)
            m_NestedCanvases[nested]->RenderOverlays();
        GetGfxDevice().EndProfileEvent(&s_CanvasRenderOverlaysMarker);
        s_CanvasRenderOverlaysMarker.End();
    }

    void Canvas::DrawBatch(const CanvasBatch& batch)
    {
        Material* material = dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(batch.materialID, false));
        if (material == nullptr || m_BatchData.geometry == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        const core::string keyword(kClipKeyword);
        const bool hadKeyword = material->IsKeywordEnabled(keyword);
        const bool useClip = BatchUsesClipRect(batch);
        // The keyword must be right before the passes are applied below, and the end of the method
        // puts the material back as it was found.
        if (useClip && !hadKeyword)
            material->EnableKeyword(keyword);
        else if (!useClip && hadKeyword)
            material->DisableKeyword(keyword);

        const uint32_t stride = m_BatchData.geometry->stride;
        const VertexChannelsInfo layout = GetCanvasVertexLayout(m_BatchData.channelMask);
        VertexDeclaration* declaration = device.GetVertexDeclaration(layout);

        const ShaderStateOverride* opaque = OpaqueBatchOverride(batch, *material);
        const int passes = material->GetPassCount();
        // Each pass covers all sub-batches before the next begins: two passes over three
        // sub-batches make six draws, in the order 0, 1, 2, 0, 1, 2.
        for (int pass = 0; pass < passes; ++pass)
        {
            if (ApplyBatchPass(*material, pass, opaque) < 0)
                continue;
            for (int32_t s = 0; s < batch.subBatchCount; ++s)
            {
                const int32_t index = batch.firstSubBatch + s;
                if (index < 0 || index >= int32_t(m_BatchData.subBatches.size()))
                    continue;
                const CanvasSubBatch& sub = m_BatchData.subBatches[index];
                if (sub.properties != nullptr)
                    device.SetShaderPropertiesCopied(sub.properties->sheet);
                GfxBuffer* vertexBuffer = m_BatchData.geometry->vertexBuffer;
                device.DrawBuffers(m_BatchData.geometry->indexBuffer, &vertexBuffer, &stride, 1, &sub.range, 1,
                    declaration);
            }
        }
        if (useClip != hadKeyword)
        {
            if (hadKeyword)
                material->EnableKeyword(keyword);
            else
                material->DisableKeyword(keyword);
        }
    }

    void Canvas::EmitBatchesForCamera(Camera* camera, uint16_t& counter, bool force)
    {
        SyncBatchJobs();
        // With force set, the camera's state is not checked. A null camera passes too, and its
        // batches go to the scene-wide list.
        if (camera != nullptr && !force)
        {
            GameObject* cameraObject = camera->GetGameObjectPtr();
            if (!camera->GetEnabled() || cameraObject == nullptr || !cameraObject->IsActive())
                return;
        }
        GameObject* go = GetGameObjectPtr();
        const int32_t layer = go != nullptr ? int32_t(go->GetLayer()) : 0;
        Transform* rootTransform = GetRootCanvas().GetTransformPtr();
        const Matrix4x4f matrix = rootTransform ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        size_t nested = 0;
        for (const CanvasBatch& batch : m_BatchData.batches)
        {
            if (batch.kind == 1)
            {
                if (nested < m_NestedCanvases.size())
                    m_NestedCanvases[nested++]->EmitBatchesForCamera(camera, counter, force);
                continue;
            }
            // The counter is passed by reference through the nested canvases, so numbers rise in
            // walking order across the whole tree. Starting at 0, batches A, marker, B with two
            // batches inside the nested canvas get 1 for A, 2 and 3 inside, and 4 for B.
            ++counter;
            EmitBatch(batch, matrix, layer, camera, counter);
        }
        for (; nested < m_NestedCanvases.size(); ++nested)
            m_NestedCanvases[nested]->EmitBatchesForCamera(camera, counter, force);
    }

    void Canvas::EmitBatch(const CanvasBatch& batch, const Matrix4x4f& matrix, int32_t layer, Camera* camera,
        uint16_t index)
    {
        Canvas& sorting = const_cast<Canvas&>(GetSortingCanvas());
        const MinMaxAABB bounds = sorting.GetBounds();
        const Vector3f mn = bounds.GetMin(), mx = bounds.GetMax();
        // Infinite corners mean bounds that took in nothing. Going on would add plus and minus
        // infinity for the centre below and give NaN.
        if ((mn.x == kInfinity && mn.y == kInfinity && mn.z == kInfinity) ||
            (mx.x == -kInfinity && mx.y == -kInfinity && mx.z == -kInfinity))
            return;
        // The box belongs to the sorting canvas and not to the single batch. Minimum 0, 0, 0 and
        // maximum 4, 2, 0 give centre 2, 1, 0 and extent 2, 1, 0.
        CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(this, m_BatchData.geometry,
            m_BatchData.channelMask, matrix, int16_t(index), AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f), batch.materialID,
            layer, camera, BatchUsesClipRect(batch));
        if (renderer == nullptr)
            return;
        const uint32_t layerValue = uint32_t(uint16_t(sorting.GetSortingLayerValue()));
        // Flipping the top bit and adding 32768 map signed values to unsigned ones in the same
        // order. Layer 1 with order 5 gives 0x80018005; layer -1 with order 0 gives 0x7FFF8000,
        // below the 0x80008000 of layer 0. The layer outweighs the order because it fills the
        // upper half.
        const uint32_t value = ((layerValue << 16) ^ 0x80000000u) | uint32_t(int32_t(sorting.m_SortingOrder) + 32768);
        renderer->SetSortingKeys(0, (uint64_t(value) << 32) | (uint64_t(BaseRenderer::kNoSortingGroup) << 12));
        for (int32_t s = 0; s < batch.subBatchCount; ++s)
        {
            const int32_t at = batch.firstSubBatch + s;
            if (at < 0 || at >= int32_t(m_BatchData.subBatches.size()))
                continue;
            const CanvasSubBatch& sub = m_BatchData.subBatches[at];
            // The renderer takes its own reference to the sheet, so the sheet outlives a later
            // rebuild of this canvas for as long as the renderer needs it.
            renderer->AddSubBatch(sub.range, sub.properties);
        }
    }
}
