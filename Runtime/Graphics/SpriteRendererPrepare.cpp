#include "Runtime/Graphics/SpriteRendererJobs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobsInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    std::atomic<float> s_SpritePixelSnapUnit{0.0f};

    void SnapSpriteNodeTranslation(RenderNode& node, float unit)
    {
        const Vector3f p = node.worldMatrix.GetPosition();
        node.worldMatrix.SetPosition(
            Vector3f(std::round(p.x / unit) * unit, std::round(p.y / unit) * unit, std::round(p.z / unit) * unit));
    }

    // The mesh and sheet the last node this thread prepared into a queue holds references for: the
    // next nodes of that queue drawing with the same ones take none (a queue releases all its nodes
    // at once), so a frame of sprites of one sheet and mesh touches one reference count each. The
    // same for a one-material array (the material's ID, resolved on the main thread or not), an
    // array of one null property sheet and the last record made, which the next nodes point to.
    struct SpritePrepareShare
    {
        uint64_t queueGeneration = 0;
        const SharedMeshData* mesh = nullptr;
        SpritePropertySheet* sheet = nullptr;
        RenderNodeMaterial* materials = nullptr;
        int32_t materialID = 0;
        bool materialsMainThread = false;
        SharedPropertySheet** noSheets = nullptr;
        SpriteRenderNodeData* record = nullptr;
    };
    thread_local SpritePrepareShare t_SpritePrepareShare;

    SpritePrepareShare& GetSpritePrepareShare(const RenderNodeQueue& queue)
    {
        SpritePrepareShare& share = t_SpritePrepareShare;
        if (share.queueGeneration != queue.GetGeneration())
        {
            share = SpritePrepareShare();
            share.queueGeneration = queue.GetGeneration();
        }
        return share;
    }

    // The node's material slots, one reference each; off the main thread only materials whose
    // shared data is current are taken. With `mayShare`, a single slot of the material the share
    // holds points to its array and takes no reference. True when the node holds references.
    bool FillSpriteNodeMaterials(const SpriteRenderer& renderer, RenderNodeQueue& queue, RenderNode& node,
        bool mainThread, SpritePrepareShare& share, bool mayShare)
    {
        const int32_t count = renderer.GetMaterialCount();
        const int32_t first = count > 0 ? renderer.GetMaterial(0) : 0;
        if (mayShare && count == 1 && share.materials != nullptr && share.materialID == first &&
            share.materialsMainThread == mainThread)
        {
            node.materialCount = 1;
            node.materials = share.materials;
            return false;
        }
        if (mainThread)
            BaseRenderer::FillRenderNodeMaterials(renderer, queue, node);
        else
        {
            RenderNodeMaterial* scratch = count > 0
                ? static_cast<RenderNodeMaterial*>(queue.AllocateScratch(sizeof(RenderNodeMaterial) * size_t(count)))
                : nullptr;
            BaseRenderer::FillRenderNodeMaterialsIfReady(renderer, scratch, node);
        }
        if (node.materials == nullptr)
            return false;
        if (count == 1)
        {
            share.materials = node.materials;
            share.materialID = first;
            share.materialsMainThread = mainThread;
        }
        for (int32_t i = 0; i < node.materialCount; ++i)
            if (node.materials[i].sharedMaterialData != nullptr)
                return true;
        return false;
    }

    // The renderer's property sheets (see Renderer::FillPerMaterialProperties); a renderer without
    // any shares one null entry. True when the node holds references.
    bool FillSpriteNodeSheets(const SpriteRenderer& renderer, RenderNodeQueue& queue, RenderNode& node,
        SpritePrepareShare& share)
    {
        if (!renderer.HasPerMaterialProperties() && renderer.GetDrawnCustomProperties() == nullptr)
        {
            if (share.noSheets == nullptr)
            {
                share.noSheets = static_cast<SharedPropertySheet**>(
                    queue.AllocateScratch(sizeof(SharedPropertySheet*)));
                if (share.noSheets != nullptr)
                    share.noSheets[0] = nullptr;
            }
            if (share.noSheets != nullptr)
            {
                node.propertySheets = share.noSheets;
                node.propertySheetCount = 1;
                return false;
            }
        }
        renderer.FillPerMaterialProperties(queue, node);
        if (node.propertySheets == nullptr)
            return false;
        for (int32_t i = 0; i < node.propertySheetCount; ++i)
            if (node.propertySheets[i] != nullptr)
                return true;
        return false;
    }

    // What the last renderer of one preparation pass resolved: the next ones of the same render data
    // and texture (nothing is destroyed or changed during a pass) skip the lookup and the sheet check.
    struct SpritePassCache
    {
        const SpriteRenderData* renderData = nullptr;
        Texture2D* texture = nullptr;
        SpritePropertySheet* sheet = nullptr;
        // The last sprite whose render data a kept node brought up to date.
        Sprite* preparedSprite = nullptr;
    };

    void UpdatePassTexture(SpriteRenderData& renderData, SpritePassCache& pass)
    {
        if (&renderData != pass.renderData)
        {
            pass.renderData = &renderData;
            Texture2D* texture = renderData.ResolveTexture();
            if (texture != pass.texture)
                pass.sheet = nullptr;
            pass.texture = texture;
        }
    }

    SpritePropertySheet* UpdatePassSheet(SpriteRenderer& renderer, SpriteRenderData& renderData,
        SpritePrepareShare& share, SpritePassCache& pass)
    {
        UpdatePassTexture(renderData, pass);
        if (pass.texture != nullptr && pass.sheet != nullptr && share.sheet == pass.sheet &&
            renderer.GetPropertySheetAddress() == pass.sheet &&
            pass.sheet->maskInteractionEnabled == renderer.GetMaskInteractionEnabled() &&
            pass.sheet->secondary.empty() && pass.sheet->alphaTextureID == 0 && !renderer.HasExtraTextures())
            return pass.sheet;
        SpritePropertySheet* sheet = renderer.UpdatePropertySheet(pass.texture, share.sheet);
        pass.sheet = sheet;
        return sheet;
    }

    // Whether two records draw the same (their owners aside).
    bool SameSpriteRecordValues(const SpriteRenderNodeData& a, const SpriteRenderNodeData& b)
    {
        if (a.meshData != b.meshData || a.positionOverride != b.positionOverride || !(a.color == b.color) ||
            a.flipX != b.flipX || a.flipY != b.flipY || a.maskInteraction != b.maskInteraction ||
            a.properties != b.properties || a.vertexDeclaration != b.vertexDeclaration ||
            a.indexBuffer != b.indexBuffer || a.vertexBufferCount != b.vertexBufferCount)
            return false;
        for (int32_t s = 0; s < a.vertexBufferCount; ++s)
            if (a.vertexBuffers[s] != b.vertexBuffers[s])
                return false;
        return true;
    }

    // The record's values for the renderer drawing the mesh of `renderData` with `sheet`.
    void FillSpriteRecordValues(const SpriteRenderer& renderer, const SpriteRenderData& renderData,
        SharedMeshData* mesh, const SpritePropertySheet* sheet, SpriteRenderNodeData& values)
    {
        values.meshData = mesh;
        values.meshOwner = nullptr;
        values.positionOverride = nullptr;
        values.color = renderer.GetColor();
        values.flipX = renderer.GetFlipX() ? 1 : 0;
        values.flipY = renderer.GetFlipY() ? 1 : 0;
        values.maskInteraction = renderer.GetMaskInteraction();
        values.properties = sheet ? &sheet->sheet : nullptr;
        values.propertiesOwner = nullptr;
        values.vertexDeclaration = renderData.GetVertexDeclaration();
        values.indexBuffer = renderData.GetIndexBuffer();
        values.vertexBufferCount = 0;
        for (int s = 0; s < 4; ++s)
        {
            values.vertexBuffers[s] = renderData.GetVertexBuffer(s);
            if (values.vertexBuffers[s] != nullptr)
                values.vertexBufferCount = s + 1;
        }
    }

    // Whether probe resolution in this queue reads probe data: light probes to search or proxy
    // volumes to pick from. Without any it reads nothing but the renderer.
    bool HasSceneProbeData(const RenderNodeQueue& queue)
    {
        const LightProbeContext* probes = queue.GetLightProbeContext();
        if (probes != nullptr && probes->mesh.tetrahedra != nullptr && probes->mesh.tetrahedronCount > 0)
            return true;
        const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager();
        return volumes != nullptr && volumes->enabled;
    }

    // What the renderer's probe resolution reads besides the renderer itself (whose changes bump its
    // node inputs version): an anchor's place and probe, or the scene's probe data for light probe use.
    SpriteRenderer::KeptProbes KeptProbesOf(const SpriteRenderer& renderer, bool sceneProbes)
    {
        if (renderer.GetProbeAnchorInstanceID() != 0)
            return SpriteRenderer::kKeptProbesFromScene;
        if ((renderer.GetRendererFlags() & BaseRenderer::kLightProbeMask) == 0)
            return SpriteRenderer::kKeptProbesFromRenderer;
        return sceneProbes ? SpriteRenderer::kKeptProbesFromScene : SpriteRenderer::kKeptProbesWithoutProbeData;
    }

    // On the main thread, the node the renderer's last preparation left in the queue's next slot,
    // when none of its inputs changed since (its node inputs version) and it shares this queue's
    // record, materials and empty sheets: the slot is appended as it is, only its pointers into the
    // queue's memory written again. Reads the renderer's version and kept node and the record's
    // values, not the rest of it; `sceneProbes`, whether this queue's probe resolution reads probe
    // data. False (nothing added) otherwise.
    bool KeepSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, bool sceneProbes,
        SpritePrepareShare& share, SpritePassCache& pass, int32_t lodFade)
    {
        const SpriteRenderer::KeptNode& kept = renderer.GetKeptNode();
        // A kept slot holds the translation of its own preparation, snapped or not, and no LOD fade.
        if (GetSpritePixelSnapUnit() != 0.0f || lodFade != 0)
            return false;
        if (kept.node == nullptr || kept.version != renderer.GetNodeInputsVersion() || share.record == nullptr ||
            share.noSheets == nullptr || share.materials == nullptr || !share.materialsMainThread ||
            share.materialID != kept.material)
            return false;
        // Probes resolved again would come out the same: from the renderer alone, or from no probe data.
        if (kept.probes != SpriteRenderer::kKeptProbesFromRenderer && sceneProbes)
            return false;
        const RenderNode* slot = queue.GetNextKeptSlot();
        if (slot != kept.node || slot->renderer != &renderer)
            return false;
        // A simple sprite's: the sprite's render data, brought up to date once a pass.
        Sprite* sprite = kept.sprite;
        if (sprite != pass.preparedSprite)
        {
            if (!sprite->PrepareRenderData(true))
                return false;
            pass.preparedSprite = sprite;
        }
        SpriteRenderData& renderData = sprite->GetRenderData();
        SharedMeshData* mesh = renderData.GetSharedMesh();
        if (mesh == nullptr || mesh != share.mesh)
            return false;
        UpdatePassTexture(renderData, pass);
        if (pass.texture == nullptr || pass.sheet == nullptr || share.sheet != pass.sheet || kept.sheet != pass.sheet)
            return false;
        SpriteRenderNodeData values;
        FillSpriteRecordValues(renderer, renderData, mesh, pass.sheet, values);
        if (!SameSpriteRecordValues(*share.record, values))
            return false;
        RenderNode& node = queue.AddKept();
        node.customData = share.record;
        node.cleanup = &CleanupSpriteRenderNode;
        node.materials = share.materials;
        node.materialCount = 1;
        node.propertySheets = share.noSheets;
        node.propertySheetCount = 1;
        queue.MarkLastNodeNothingToRelease();
        return true;
    }

    // Bounds centred on the sprite's pivot, for sorting by the pivot: a sliced or tiled renderer's sized box
    // is moved so that the pivot (mirrored by the flips) is its centre and grown to keep covering it.
    AABB PivotSortBounds(const SpriteRenderer& renderer, const Sprite& sprite)
    {
        if (renderer.GetDrawMode() == SpriteRenderer::kDrawModeSimple)
            return sprite.GetBounds(renderer.GetFlipX(), renderer.GetFlipY(), true);
        const AABB sized = renderer.GetLocalBounds();
        const Vector3f& c = sized.GetCenter();
        const Vector3f& e = sized.GetExtent();
        const float px = renderer.GetFlipX() ? 1.0f - sprite.GetPivot().x : sprite.GetPivot().x;
        const float py = renderer.GetFlipY() ? 1.0f - sprite.GetPivot().y : sprite.GetPivot().y;
        return AABB(Vector3f(c.x + (2.0f * px - 1.0f) * e.x, c.y + (2.0f * py - 1.0f) * e.y, c.z),
            Vector3f((std::fabs(px - 0.5f) + 0.5f) * e.x, (std::fabs(py - 0.5f) + 0.5f) * e.y, e.z));
    }

    // Fills one node for the renderer; false (and no node) when it has nothing to draw.
    bool PrepareSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, bool mainThread, bool sceneProbes,
        bool reportIncomplete, int32_t lodFade, SpritePrepareShare& share, SpritePassCache& pass)
    {
        if (mainThread)
        {
            renderer.SetKeptNode(SpriteRenderer::KeptNode());
            if (!renderer.PrepareForDraw(false))
                return false;
        }
        SpriteRenderData* renderData = renderer.SelectRenderData();
        if (renderData == nullptr)
            return false;
        SharedMeshData* mesh = renderData->GetSharedMesh();
        if (mesh == nullptr)
            return false;
        if (mesh->subMeshes.size() != 1 || mesh->GetIndexCount() == 0)
        {
            if (!reportIncomplete)
                return false;
            ::LogFormattedWithMode(kLogModeScriptingWarning, "Runtime/2D/Renderer/SpriteRendererJobs", 600,
                renderer.GetInstanceID(), "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
            return false;
        }
        if (mesh->vertexData.GetVertexCount() == 0)
            return false;
        Sprite* sprite = renderer.GetCurrentSprite();
        // Every field before the cold ones is written below.
        RenderNode& node = queue.AddWithColdDefaults();
        // The entry's LOD fade, as every renderer's node carries it.
        BaseRenderer::FillRenderNodeHotTransform(renderer, lodFade, node);
        if (BaseRenderer::FillRenderNodeColdTransform(renderer, lodFade, node.coldFieldsDefault != 0, node))
            node.coldFieldsDefault = 0;
        // Probes in every pass, as any renderer's node has them; they lie among the cold fields.
        renderer.FillRendererRenderNodeProbes(queue, node);
        node.coldFieldsDefault = 0;
        node.geometryID = 0;
        node.drawCallback = &DrawSpriteRenderNodeCallback;
        node.customCallback = &DrawSpriteRenderNodeBatch;
        node.material = renderer.GetMaterialCount() > 0 ? renderer.GetMaterial(0) : 0;
        bool holdsReferences = FillSpriteNodeSheets(renderer, queue, node, share);
        node.instanceID = renderer.GetInstanceID();
        node.spriteID = sprite ? sprite->GetSpriteID() : 0;
        if (renderer.GetSpriteSortPoint() == 1 && sprite != nullptr)
        {
            const AABB local = PivotSortBounds(renderer, *sprite);
            node.localAABB = local;
            TransformAABB(local, node.worldMatrix, node.worldAABB);
        }
        const float snapUnit = GetSpritePixelSnapUnit();
        if (snapUnit != 0.0f)
            SnapSpriteNodeTranslation(node, snapUnit);

        // The record's values; a node drawing with the same ones as the last record made (that
        // record's node holds the references) points to it.
        SpritePropertySheet* sheet = UpdatePassSheet(renderer, *renderData, share, pass);
        SpriteRenderNodeData values;
        FillSpriteRecordValues(renderer, *renderData, mesh, sheet, values);
        // A node sharing a record (or a materials array) is one clearing passes by: only nodes that
        // hold nothing else take them.
        SpriteRenderNodeData* data = nullptr;
        bool materialsFilled = false;
        if (share.record != nullptr && mesh == share.mesh && (sheet == nullptr || sheet == share.sheet) &&
            SameSpriteRecordValues(*share.record, values))
        {
            if (FillSpriteNodeMaterials(renderer, queue, node, mainThread, share, !holdsReferences))
                holdsReferences = true;
            materialsFilled = true;
            if (!holdsReferences)
                data = share.record;
        }
        if (data == nullptr)
        {
            void* record = queue.AllocateScratch(sizeof(SpriteRenderNodeData), alignof(SpriteRenderNodeData));
            if (record == nullptr)
            {
                // No record, no draw.
                node.customData = nullptr;
                node.cleanup = nullptr;
                if (!materialsFilled && FillSpriteNodeMaterials(renderer, queue, node, mainThread, share, false))
                    holdsReferences = true;
                if (!holdsReferences)
                    queue.MarkLastNodeNothingToRelease();
                return true;
            }
            data = new (record) SpriteRenderNodeData(values);
            if (mesh != share.mesh)
            {
                mesh->AddRef();
                data->meshOwner = mesh;
                share.mesh = mesh;
            }
            if (sheet != nullptr && sheet != share.sheet)
            {
                sheet->Retain();
                data->propertiesOwner = sheet;
                share.sheet = sheet;
            }
            share.record = data;
            holdsReferences = holdsReferences || data->meshOwner != nullptr || data->propertiesOwner != nullptr;
        }
        node.customData = data;
        node.cleanup = &CleanupSpriteRenderNode;
        node.batchWordA = 3;
        node.batchWordB = int32_t(uint32_t(SpriteSheetKey(*data)));
        // A node holding references keeps its own materials array (clearing releases it).
        if (!materialsFilled && FillSpriteNodeMaterials(renderer, queue, node, mainThread, share, !holdsReferences))
            holdsReferences = true;
        if (!holdsReferences)
            queue.MarkLastNodeNothingToRelease();
        // A simple sprite's node of one material, no sheets of its own, a texture, bounds not taken
        // from the sprite's pivot, no LOD fade and probes not read from the scene's probe data, may be
        // kept by the next preparation.
        if (mainThread && sprite != nullptr && renderData == &sprite->GetRenderData() && sheet != nullptr &&
            node.materialCount == 1 && node.propertySheets == share.noSheets && share.noSheets != nullptr &&
            node.customData != nullptr && renderer.GetSpriteSortPoint() != 1 && snapUnit == 0.0f && lodFade == 0)
        {
            const SpriteRenderer::KeptProbes probes = KeptProbesOf(renderer, sceneProbes);
            if (probes == SpriteRenderer::kKeptProbesFromScene)
                return true;
            SpriteRenderer::KeptNode kept;
            kept.node = &node;
            kept.sprite = sprite;
            kept.sheet = sheet;
            kept.version = renderer.GetNodeInputsVersion();
            kept.material = node.material;
            kept.probes = probes;
            renderer.SetKeptNode(kept);
        }
        return true;
    }

    // How far ahead of the renderer being prepared its successors' lines are loaded: the renderers
    // themselves first, then (once those have arrived) what they point to.
    constexpr int32_t kSpritePrefetchRenderers = 8;
    constexpr int32_t kSpritePrefetchReferences = 4;
    // How far ahead of the node being filled the queue's next slots are loaded.
    constexpr size_t kSpritePrefetchNodes = 4;

    // Starts loading a cache line (a hint, never a fault).
    inline void PrefetchLine(const void* address)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
        __builtin_prefetch(address);
#endif
    }

    void PrefetchSpriteRenderer(const BaseRenderer* base)
    {
        if (base == nullptr)
            return;
        // Up to the sliced data, which a simple sprite's preparation does not read (a sliced or
        // tiled one loads it when it gets there).
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(base));
        const uintptr_t begin = reinterpret_cast<uintptr_t>(renderer) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(renderer->GetSlicedDataAddress());
        for (uintptr_t line = begin; line < end; line += 64)
            PrefetchLine(reinterpret_cast<const void*>(line));
    }

    // What keeping a node reads of the renderer: its flags and version, its kept node and the
    // record's values.
    void PrefetchSpriteRendererKeptNode(const BaseRenderer* base)
    {
        if (base == nullptr)
            return;
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(base));
        const char* version = static_cast<const char*>(base->GetNodeInputsVersionAddress());
        PrefetchLine(version);
        PrefetchLine(version + 8);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(renderer->GetKeptNodeAddress()) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(renderer->GetKeptNodeEnd());
        for (uintptr_t line = begin; line < end; line += 64)
            PrefetchLine(reinterpret_cast<const void*>(line));
    }

    // A renderer whose node is not kept: the rest of it, once its kept node has arrived.
    bool SpriteNodeMayBeKept(const BaseRenderer* base)
    {
        if (base == nullptr || base->GetRendererType() != kRendererSprite)
            return false;
        const SpriteRenderer& renderer = *static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(base));
        const SpriteRenderer::KeptNode& kept = renderer.GetKeptNode();
        return kept.node != nullptr && kept.version == renderer.GetNodeInputsVersion();
    }

    void PrefetchSpriteRendererReferences(const BaseRenderer* base)
    {
        if (base == nullptr || base->GetRendererType() != kRendererSprite)
            return;
        const SpriteRenderer& renderer = *static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(base));
        if (const void* gameObject = renderer.GetGameObjectPtr())
            PrefetchLine(gameObject);
        if (const void* sheet = renderer.GetPropertySheetAddress())
            PrefetchLine(sheet);
    }

    // Loads the hot lines of a slot of the queue's node array that a node added soon will be written
    // to, so the fill does not wait for them.
    void PrefetchSpriteNodeSlot(const RenderNodeQueue& queue, size_t ahead)
    {
        const size_t slot = queue.size() + ahead;
        if (slot >= queue.capacity())
            return;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(queue.GetNodes() + slot);
        const uintptr_t end = begin + kRenderNodeColdFieldsOffset;
        for (uintptr_t line = begin; line < end; line += 64)
            PrefetchLine(reinterpret_cast<const void*>(line));
    }

    // The same for a node that may be kept: the line of its pointers into the queue's memory.
    void PrefetchSpriteKeptNodeSlot(const RenderNodeQueue& queue, size_t ahead)
    {
        const size_t slot = queue.size() + ahead;
        if (slot >= queue.capacity())
            return;
        PrefetchLine(&queue.GetNodes()[slot].customData);
    }

    // Whether a job may prepare the renderer: what the main thread would update, warn about or
    // build first is left to it.
    bool SpriteReadyOffMainThread(SpriteRenderer& renderer)
    {
        if (renderer.GetMaterialCount() >= 2 || renderer.GetSprite() != renderer.GetCurrentSprite() ||
            (renderer.GetSprite() != nullptr && !renderer.IsAttached()))
            return false;
        if (!renderer.PrepareForDraw(true) || !BaseRenderer::AreMaterialsReady(renderer))
            return false;
        const SpriteRenderData* renderData = renderer.SelectRenderData();
        const SharedMeshData* mesh = renderData != nullptr ? renderData->GetSharedMesh() : nullptr;
        // An incomplete mesh is reported from the main thread.
        return mesh == nullptr || (mesh->subMeshes.size() == 1 && mesh->GetIndexCount() != 0);
    }

    void PrepareSpriteRenderNodesImpl(SpriteNodePrepareContext& context, bool mainThread)
    {
        if (context.queue == nullptr)
            return;
        SpritePrepareShare& share = GetSpritePrepareShare(*context.queue);
        SpritePassCache pass;
        const bool sceneProbes = HasSceneProbeData(*context.queue);
        // The main thread keeps unchanged renderers' nodes: it loads what that reads first, and the
        // rest of a renderer (and its node slot) only when its node cannot be kept.
        using PrefetchRenderer = void (*)(const BaseRenderer*);
        const PrefetchRenderer prefetchRenderer = mainThread
            ? &PrefetchSpriteRendererKeptNode
            : &PrefetchSpriteRenderer;
        for (int32_t ahead = context.position;
             ahead < std::min(context.count, context.position + kSpritePrefetchRenderers); ++ahead)
            prefetchRenderer(context.renderers[ahead]);
        for (; context.position < context.count; ++context.position)
        {
            if (context.position + kSpritePrefetchRenderers < context.count)
                prefetchRenderer(context.renderers[context.position + kSpritePrefetchRenderers]);
            if (context.position + kSpritePrefetchReferences < context.count)
            {
                const BaseRenderer* ahead = context.renderers[context.position + kSpritePrefetchReferences];
                if (!mainThread || !SpriteNodeMayBeKept(ahead))
                {
                    if (mainThread)
                        PrefetchSpriteRenderer(ahead);
                    PrefetchSpriteRendererReferences(ahead);
                    PrefetchSpriteNodeSlot(*context.queue, kSpritePrefetchNodes);
                }
                else
                    PrefetchSpriteKeptNodeSlot(*context.queue, kSpritePrefetchNodes);
            }
            BaseRenderer* base = context.renderers[context.position];
            if (base == nullptr)
                continue;
            if (base->GetRendererType() != kRendererSprite)
                break;
            SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(static_cast<Renderer*>(base));
            const int32_t lodFade = context.lodFades != nullptr
                ? context.lodFades[context.position]
                : context.queue->GetPreparingLodFade();
            if (mainThread && KeepSpriteRenderNode(renderer, *context.queue, sceneProbes, share, pass, lodFade))
                continue;
            if (renderer.GetCurrentSprite() == nullptr && renderer.GetSprite() == nullptr)
                continue;
            if (!mainThread && !SpriteReadyOffMainThread(renderer))
            {
                if (context.deferred)
                    context.deferred->push_back(context.position);
                continue;
            }
            PrepareSpriteRenderNode(renderer, *context.queue, mainThread, sceneProbes, context.reportIncompleteMesh,
                lodFade, share, pass);
        }
    }
}

void SetSpritePixelSnapUnit(float unit)
{
    // A unit that is not a finite number snaps nothing.
    s_SpritePixelSnapUnit.store(std::isfinite(unit) ? unit : 0.0f, std::memory_order_relaxed);
}

float GetSpritePixelSnapUnit()
{
    return s_SpritePixelSnapUnit.load(std::memory_order_relaxed);
}

void PrepareSpriteRenderNodes(SpriteNodePrepareContext& context)
{
    PrepareSpriteRenderNodesImpl(context, true);
}

void PrepareSpriteRenderNodesJob(SpriteNodePrepareContext& context)
{
    PrepareSpriteRenderNodesImpl(context, false);
}

namespace
{
    // The main-thread producer: each renderer as it adds its node alone (its sprite bound first).
    void PrepareSpriteRunOnMainThread(void* jobRecord, int32_t)
    {
        RenderNodeJobRecord& record = *static_cast<RenderNodeJobRecord*>(jobRecord);
        const LODDataRecord* lodData = GetPrepareLodData(*record.context);
        for (; record.position < record.end; ++record.position)
        {
            const SceneNode& entry = GetJobRecordEntry(record, record.position);
            if (entry.renderer == nullptr || entry.renderer->GetRendererType() != kRendererSprite)
                break;
            if (entry.removed)
                continue;
            record.queue->SetPreparingLodFade(ComputeNodeLodFade(entry, lodData));
            static_cast<SpriteRenderer*>(static_cast<Renderer*>(entry.renderer))
                ->AddSpriteRenderNode(*record.queue, true);
        }
        record.queue->SetPreparingLodFade(0);
    }

    // The job producer, over the run in slices; deferred renderers go to the main-thread pass.
    void PrepareSpriteRunOnJob(void* jobRecord)
    {
        RenderNodeJobRecord& record = *static_cast<RenderNodeJobRecord*>(jobRecord);
        constexpr int32_t kSlice = 64;
        BaseRenderer* renderers[kSlice];
        int32_t lodFades[kSlice];
        const LODDataRecord* lodData = GetPrepareLodData(*record.context);
        dynamic_array<int32_t> deferred(kMemTempJobAlloc);
        while (record.position < record.end)
        {
            const int32_t start = record.position;
            int32_t count = 0;
            bool otherType = false;
            for (; count < kSlice && start + count < record.end; ++count)
            {
                const SceneNode& entry = GetJobRecordEntry(record, start + count);
                if (entry.renderer != nullptr && entry.renderer->GetRendererType() != kRendererSprite)
                {
                    otherType = true;
                    break;
                }
                renderers[count] = entry.removed ? nullptr : entry.renderer;
                lodFades[count] = entry.removed ? 0 : ComputeNodeLodFade(entry, lodData);
            }
            SpriteNodePrepareContext context;
            context.renderers = renderers;
            context.lodFades = lodFades;
            context.count = count;
            context.queue = record.queue;
            context.deferred = &deferred;
            deferred.clear();
            PrepareSpriteRenderNodesJob(context);
            for (int32_t position : deferred)
                record.mainThreadItems->push_back(RenderNodeMainThreadItem{record.listIndex, start + position});
            record.position = start + count;
            if (otherType)
                break;
        }
    }
}

void RegisterSpriteRendererCallbacks()
{
    RegisterRendererTypeCallbacks(kRendererSprite, &PrepareSpriteRunOnMainThread, &PrepareSpriteRunOnJob, nullptr,
        nullptr, nullptr);
}
