/*
 * Holds what one UI element is drawn with (mesh, materials, textures, colour, clipping) and copies
 * it into the element arrays of the canvas it belongs to. Setters store the value, add bits to
 * m_Dirty and queue the renderer with the canvas manager; SyncToCanvas later writes the groups
 * those bits name and flags the rebuild the canvas needs. Moves and sibling changes are polled
 * from the transform change dispatch, while parent and canvas changes arrive as callbacks that
 * attach or detach the canvas. Canvas jobs read the same elements, so destruction and a change of
 * canvas wait for those jobs before an element is released.
 */
#include "Modules/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasOpaqueRuns.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace UI
{
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(CanvasRenderer, Component, 222, "UI", "UI",
        &ProduceObjectOfType<CanvasRenderer>, false, false, &CanvasRenderer::InitializeClass, nullptr,
        &CanvasRenderer::CleanupClass)
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

    namespace
    {
        // System ids, negative until InitializeClass registers them. The id is also a bit position
        // in a hierarchy's changedSystems mask: id 3 is tested with the mask 8.
        int32_t s_TRSSystem = -1;
        int32_t s_SiblingSystem = -1;
        int32_t s_ParentSystem = -1;

        // Returns null when the transform, its object or the renderer is absent, so callers need a
        // single test per changed transform.
        CanvasRenderer* RendererOf(Transform* transform)
        {
            GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
            return go ? go->QueryComponent<CanvasRenderer>() : nullptr;
        }

        // The walk starts at the object itself, so a canvas on the same object wins over one on a
        // parent. A canvas that fails the test is passed over and the search goes on upwards.
        Canvas* FindCanvasFor(GameObject& go)
        {
            // A canvas that is being destroyed is never chosen.
            for (Transform* t = go.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
            {
                Canvas* canvas = t->GetGameObject().QueryComponent<Canvas>();
                if (canvas != nullptr && !canvas->IsDestroying() && canvas->IsAddedToManagers())
                    return canvas;
            }
            return nullptr;
        }

        void OnParentHierarchyChangedCallback(const TransformAccess* accesses, uint32_t count)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                // An access names a transform by hierarchy and index; the owners array maps that
                // index back to the Transform.
                Transform* t = accesses[i].hierarchy->owners[accesses[i].index];
                if (CanvasRenderer* renderer = RendererOf(t))
                    CanvasRenderer::OnParentChanged(*renderer);
            }
        }

        void OnRendererCanvasGroupChanged(void* receiver, int32_t, MessageArgument&)
        {
            // Only the bit is set here; the combined alpha is worked out in SyncToCanvas, so
            // several group changes before a sync cost one calculation.
            static_cast<CanvasRenderer*>(receiver)->MarkDirty(kDirtyGroupAlpha);
        }

        void OnRendererCanvasHierarchyChanged(void* receiver, int32_t, MessageArgument&)
        {
            CanvasRenderer& renderer = *static_cast<CanvasRenderer*>(receiver);
            // The canvas must be told before SetCanvas(nullptr), after which the renderer no
            // longer knows which canvas to mark.
            if (Canvas* canvas = renderer.GetCanvas())
                canvas->MarkElementOrderDirtyUpward();
            renderer.SetCanvas(nullptr);
        }

        // Sums vertices or indices over the submeshes an element can hold. Submeshes past
        // kCanvasMaxSubMeshes are left out here as they are in SyncToCanvas, so the totals match
        // what is copied.
        uint32_t MeshSubMeshTotal(const SharedMeshData* mesh, bool indices)
        {
            if (mesh == nullptr)
                return 0;
            uint32_t total = 0;
            const size_t n = std::min<size_t>(mesh->subMeshes.size(), kCanvasMaxSubMeshes);
            for (size_t i = 0; i < n; ++i)
                total += indices ? mesh->subMeshes[i].indexCount : mesh->subMeshes[i].vertexCount;
            return total;
        }
    }

    CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
        : Component(label, mode)
        , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
        , m_Mesh(nullptr)
        , m_TextureID(0)
        , m_TextureInstanceID(0)
        , m_AlphaTextureID(0)
        , m_TexelSize(0.0f, 0.0f)
        , m_TextureWidth(0.0f)
        , m_TextureHeight(0.0f)
        , m_TextureSampleAdd(false)
        , m_Dirty(0)
        , m_Cull(false)
        , m_CullTransparentMesh(false)
        , m_RectClipping(false)
        , m_ClipRect(0.0f, 0.0f, 0.0f, 0.0f)
        , m_HasPopInstruction(false)
        , m_Canvas(nullptr)
        , m_AddedVertexCount(0)
        , m_AddedIndexCount(0)
        , m_InChangeSystems(false)
    {
    }

    CanvasRenderer::~CanvasRenderer()
    {
        // Drops the reference taken in SetMeshData if Clear has not already done so.
        if (m_Mesh != nullptr)
            m_Mesh->Release();
    }

    template<class TransferFunction>
    void CanvasRenderer::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // Of the fields in this class only this flag is serialized; mesh, materials, textures and
        // colour have to be set again at run time.
        transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh", 0x800000);
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CanvasRenderer)

    void CanvasRenderer::InitializeClass()
    {
        // A system is registered only while its id is negative. The two transform systems have no
        // callback and are read in ProcessChangeSystems, while the parent system calls
        // OnParentHierarchyChangedCallback.
        if (s_TRSSystem < 0)
            s_TRSSystem = GetTransformChangeDispatch().RegisterSystemForClass(
                "gCanvasRendererTransformGlobalTRSChangeSystem", TypeOf<CanvasRenderer>(), 7);
        if (s_SiblingSystem < 0)
            s_SiblingSystem = GetTransformChangeDispatch().RegisterSystemForClass(
                "gCanvasRendererSiblingHierarchyChangeSystem", TypeOf<CanvasRenderer>(), 32);
        if (s_ParentSystem < 0)
            s_ParentSystem = GetTransformHierarchyChangeDispatch().RegisterSystemForClass(
                "gCanvasRendererParentHierarchyChangeSystem", TypeOf<CanvasRenderer>(), kHierarchyEventParentChanged,
                &OnParentHierarchyChangedCallback);
        GetMessageHandler().RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnCanvasGroupChanged,
            &OnRendererCanvasGroupChanged, nullptr);
        GetMessageHandler().RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnCanvasHierarchyChanged,
            &OnRendererCanvasHierarchyChanged, nullptr);
    }

    void CanvasRenderer::CleanupClass()
    {
        GetTransformChangeDispatch().UnregisterSystem(s_TRSSystem);
        GetTransformChangeDispatch().UnregisterSystem(s_SiblingSystem);
        GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ParentSystem);
    }

    // Turns the recorded transform changes into dirty state. A sibling change affects only the
    // order of elements, so it flags the canvas data directly; a move changes the element itself,
    // so it goes through MarkDirty.
    void CanvasRenderer::ProcessChangeSystems()
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        if (s_SiblingSystem >= 0)
        {
            dispatch.GetChangedTransforms(s_SiblingSystem, changed);
            for (const TransformAccess& access : changed)
                if (CanvasRenderer* renderer = RendererOf(access.hierarchy->owners[access.index]))
                    if (renderer->m_PrimarySlot.renderData != nullptr)
                        renderer->m_PrimarySlot.renderData->dirty |= kCanvasRebuildElementOrder;
        }
        if (s_TRSSystem >= 0)
        {
            // The list is reused, and emptying it keeps sibling changes from being handled as
            // moves in the second pass.
            changed.resize_uninitialized(0);
            dispatch.GetChangedTransforms(s_TRSSystem, changed);
            for (const TransformAccess& access : changed)
            {
                CanvasRenderer* renderer = RendererOf(access.hierarchy->owners[access.index]);
                if (renderer == nullptr || renderer->m_Canvas == nullptr)
                    continue;
                Canvas& canvas = *renderer->m_Canvas;
                // On a pixel-perfect canvas outside world space a move is also reported to the
                // object as a change of its rect's dimensions, and receivers run before the
                // renderer is marked.
                if (canvas.GetRenderMode() != kRenderModeWorldSpace && canvas.GetPixelPerfect())
                {
                    MessageArgument argument;
                    renderer->GetGameObject().SendMessageAny(kOnRectTransformDimensionsChange, argument);
                }
                // The canvas rect bit has to go with the transform bit: SyncToCanvas recomputes
                // the element's bounds for the rect and local bounds bits, not for the transform
                // bit alone.
                renderer->MarkDirty(kDirtyCanvasRect | kDirtyTransform | kDirtyClip);
            }
        }
    }

    // Looks up the canvas again after a change of parent and lets SetCanvas release elements left
    // in the previous one. With neither a canvas nor an element there is nothing to write to, so
    // the bits are only stored in m_Dirty and the renderer is not queued.
    void CanvasRenderer::OnParentChanged(CanvasRenderer& renderer)
    {
        GameObject& go = renderer.GetGameObject();
        Canvas* canvas = FindCanvasFor(go);
        renderer.SetCanvas(canvas);
        if (canvas != nullptr)
        {
            canvas->MarkElementOrderDirtyUpward();
            // SetCanvas releases just the slots that sit in the canvas being left, and does
            // nothing when the canvas is unchanged. A slot can therefore still point into another
            // canvas's data, which then has to rebuild its order too.
            if (renderer.m_PrimarySlot.renderData != nullptr &&
                renderer.m_PrimarySlot.renderData != &canvas->GetRenderData())
                renderer.m_PrimarySlot.renderData->dirty |= kCanvasRebuildElementOrder;
        }
        else if (renderer.m_PrimarySlot.renderData == nullptr)
            renderer.m_Dirty |= kDirtyCanvasRect | kDirtyTransform | kDirtyClip;
    }

    // Bits accumulate until SyncToCanvas clears them. The queue entry is filed under m_Canvas,
    // which is why SetCanvas removes it before changing that field. Without a manager the bits are
    // kept but nothing is queued.
    void CanvasRenderer::MarkDirty(uint16_t bits)
    {
        m_Dirty |= bits;
        if (CanvasManager* manager = CanvasManager::Get())
            manager->AddDirtyRenderer(m_Canvas, *this);
    }

    void CanvasRenderer::AwakeFromLoad(int32_t awakeMode)
    {
        Super::AwakeFromLoad(awakeMode);
        GameObject* go = GetGameObjectPtr();
        // An inactive object does not join the change systems; that waits for an awake call with
        // the object active.
        if (go == nullptr || !go->IsActive())
            return;
        if (!m_InChangeSystems)
        {
            SetChangeSystemsInterest(true);
            m_InChangeSystems = true;
            // Moves made while the renderer was not registered went unreported, so the matrix is
            // computed again.
            MarkDirty(kDirtyForceSync | kDirtyTransform);
        }
        // The lookup runs only while the renderer has no primary element; one that is already
        // registered keeps its canvas. Marking the order afterwards makes the found canvas collect
        // this renderer.
        if ((awakeMode & 1) == 0 && m_PrimarySlot.renderData == nullptr)
        {
            Canvas* canvas = FindCanvasFor(*go);
            SetCanvas(canvas);
            if (canvas != nullptr)
                canvas->MarkElementOrderDirtyUpward();
        }
        if ((awakeMode & 8) != 0 && m_Canvas != nullptr)
            m_Canvas->MarkElementOrderDirtyUpward();
    }

    void CanvasRenderer::Deactivate(int32_t deactivateMode)
    {
        Super::Deactivate(deactivateMode);
        // A renderer that never joined the change systems has nothing to leave, so a second call
        // changes nothing further.
        if (!m_InChangeSystems)
            return;
        m_InChangeSystems = false;
        Transform* transform = GetGameObject().QueryComponent<Transform>();
        if (deactivateMode == 0 && transform != nullptr)
        {
            // Changes reported before the renderer went inactive are taken now: none arrive while inactive.
            const TransformAccess access = transform->GetTransformAccess();
            // The bits go into m_Dirty without queuing the renderer; AwakeFromLoad queues it when
            // it becomes active again, and they are then synced with the rest.
            const uint64_t changed = access.hierarchy->changedSystems[access.index];
            if (s_TRSSystem >= 0 && (changed & (uint64_t(1) << s_TRSSystem)) != 0)
                m_Dirty |= kDirtyCanvasRect | kDirtyTransform | kDirtyClip;
        }
        SetChangeSystemsInterest(false);
        // The canvas collects its elements again without this one.
        if (m_Canvas != nullptr)
            m_Canvas->MarkElementOrderDirtyUpward();
    }

    // Interest is stored per transform in its hierarchy, so an object without a transform is
    // skipped. This switches the move and sibling systems; the parent system is not affected.
    void CanvasRenderer::SetChangeSystemsInterest(bool interested)
    {
        GameObject* go = GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
        if (transform == nullptr)
            return;
        const TransformAccess access = transform->GetTransformAccess();
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        dispatch.SetSystemInterested(*access.hierarchy, access.index, s_TRSSystem, interested);
        dispatch.SetSystemInterested(*access.hierarchy, access.index, s_SiblingSystem, interested);
    }

    void CanvasRenderer::WillDestroyComponent()
    {
        Super::WillDestroyComponent();
        // The canvas's jobs may still read this renderer's elements, which are released next.
        if (m_Canvas != nullptr)
        {
            m_Canvas->SyncBatchJobs();
            // Marked while m_Canvas is still set, since SetCanvas(nullptr) below forgets it.
            m_Canvas->MarkElementOrderDirtyUpward();
        }
        SetCanvas(nullptr);
    }

    void CanvasRenderer::WillDestroy()
    {
        // SetCanvas(nullptr) has released the slots of the renderer's own canvas by the time both
        // destroy steps have run in order; what is left here are slots that point into other data.
        if (m_PrimarySlot.renderData != nullptr || m_PopSlot.renderData != nullptr)
        {
            if (m_Canvas != nullptr)
                m_Canvas->SyncBatchJobs();
            ReleaseElement(m_PrimarySlot);
            ReleaseElement(m_PopSlot);
        }
        Clear();
        // This must follow Clear, whose MarkDirty calls queue the renderer again. In the other
        // order the manager would keep a pointer to a destroyed object.
        if (CanvasManager* manager = CanvasManager::Get())
            manager->RemoveDirtyRenderer(m_Canvas, *this);
        Super::WillDestroy();
    }

    void CanvasRenderer::CheckConsistency()
    {
        Super::CheckConsistency();
        if (m_PrimarySlot.renderData != nullptr)
            m_PrimarySlot.renderData->dirty |= kCanvasRebuildElementOrder;
    }

    // Shared mesh data comes without bounds here, so they are gathered from the vertices.
    // Positions that are not at least three 32-bit floats are not read, and the bounds then stay
    // at their default.
    void CanvasRenderer::SetMesh(SharedMeshData* mesh)
    {
        MinMaxAABB bounds;
        if (mesh != nullptr)
        {
            const VertexData& vd = mesh->vertexData;
            if (vd.HasChannel(kVertexPosition) && vd.GetChannel(kVertexPosition).format == kVertexFormatFloat32 &&
                vd.GetChannel(kVertexPosition).GetDimension() >= 3)
            {
                const StridedPointer p = vd.GetChannelData(kVertexPosition, 0);
                for (uint32_t v = 0; v < vd.GetVertexCount(); ++v)
                {
                    Vector3f position;
                    // Reads x, y and z as 12 bytes by stride: with a stride of 24, vertex 2 is
                    // read from byte 48. Copying the bytes puts no alignment demand on the vertex
                    // data.
                    std::memcpy(&position.x, p.data + size_t(v) * p.stride, 12);
                    bounds.Encapsulate(position);
                }
            }
        }
        SetMeshData(mesh, bounds, "", 0);
    }

    void CanvasRenderer::SetMesh(const Mesh* mesh)
    {
        if (mesh == nullptr)
        {
            SetMeshData(nullptr, MinMaxAABB(), "", 0);
            return;
        }
        // An unreadable mesh clears the current one, so the renderer shows nothing rather than its
        // previous mesh.
        if (!mesh->GetIsReadable())
        {
            LUDEX_LOG_ERROR_OBJECT(mesh->GetInstanceID(),
                "Mesh '%s' is not readable and can not be used. The CanvasRenderer requires read access to the mesh.",
                mesh->GetName());
            SetMeshData(nullptr, MinMaxAABB(), "", 0);
            return;
        }
        SharedMeshData* data = mesh->CreateSharedMeshData();
        SetMeshData(data, MinMaxAABB(mesh->GetBounds()), mesh->GetName(), mesh->GetInstanceID());
        // SetMeshData took its own reference, so the one from CreateSharedMeshData is given back
        // here.
        data->Release();
    }

    // Both SetMesh overloads and Clear end here. The caller must hold its own reference to the
    // mesh during the call, because the old reference is dropped before the new one is taken and
    // both may be to the same data.
    void CanvasRenderer::SetMeshData(SharedMeshData* mesh, const MinMaxAABB& bounds, const char* name,
        int32_t instanceID)
    {
        if (m_Mesh != nullptr)
            m_Mesh->Release();
        m_Mesh = nullptr;
        m_LocalBounds = MinMaxAABB();
        if (mesh != nullptr)
        {
            mesh->AddRef();
            m_Mesh = mesh;
            m_LocalBounds = bounds;
            if (mesh->subMeshes.size() > kCanvasMaxSubMeshes)
                LUDEX_LOG_WARNING_OBJECT(instanceID,
                    "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", name,
                    int(kCanvasMaxSubMeshes));
        }
        // The rect in canvas space is derived from the local bounds, so it is marked along with
        // them.
        MarkDirty(kDirtyCanvasRect | kDirtyLocalBounds | kDirtyMesh);
    }

    void CanvasRenderer::SetMaterialCount(int count)
    {
        if (count < 0 || count == int(m_Materials.size()))
            return;
        // Added entries get id 0, the value SetMaterialAt stores for a null material. The count
        // also limits how many submeshes are drawn, as SyncToCanvas takes the smaller of the two.
        m_Materials.resize_initialized(size_t(count), 0);
        MarkDirty(kDirtyMaterials);
    }

    void CanvasRenderer::SetPopMaterialCount(int count)
    {
        if (count < 0 || count == int(m_PopMaterials.size()))
            return;
        m_PopMaterials.resize_initialized(size_t(count), 0);
        MarkDirty(kDirtyMaterials);
    }

    void CanvasRenderer::SetMaterialAt(dynamic_array<int32_t>& materials, Material* material, int index)
    {
        // The unsigned cast covers both ends with one comparison: index -1 becomes 4294967295 and
        // fails like any index past the end.
        if (uint32_t(index) >= uint32_t(materials.size()))
        {
            LUDEX_LOG_ERROR("Failed setting material. Index is out of bounds.");
            return;
        }
        // The instance ID is stored instead of a pointer, so the list neither owns the material
        // nor dangles when it is destroyed; GetMaterial looks the object up on each call.
        const int32_t id = material ? material->GetInstanceID() : 0;
        if (materials[index] == id)
            return;
        materials[index] = id;
        MarkDirty(kDirtyMaterials);
    }

    void CanvasRenderer::SetMaterial(Material* material, int index)
    {
        SetMaterialAt(m_Materials, material, index);
    }

    void CanvasRenderer::SetPopMaterial(Material* material, int index)
    {
        SetMaterialAt(m_PopMaterials, material, index);
    }

    Material* CanvasRenderer::GetMaterial(int index) const
    {
        if (index < 0 || index >= int(m_Materials.size()))
            return nullptr;
        return dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(m_Materials[index], false));
    }

    void CanvasRenderer::SetTexture(Texture* texture)
    {
        const int32_t id = texture ? int32_t(texture->GetTextureID()) : 0;
        Texture2D* texture2D = dynamic_ludex_cast<Texture2D>(texture);
        // For a null texture or one that is not a Texture2D the cast gives null, and the test
        // stops before it reads the format.
        const bool sampleAdd = texture2D != nullptr && int(texture2D->GetTextureFormat()) == 1;
        const int32_t instanceID = texture ? texture->GetInstanceID() : 0;
        // Must be computed before the fields are overwritten below. The instance ID is compared as
        // well, so that two textures reporting the same texture ID still count as a change.
        const bool changed = id != m_TextureID || sampleAdd != m_TextureSampleAdd || instanceID != m_TextureInstanceID;
        m_TextureID = id;
        m_TextureInstanceID = instanceID;
        m_TextureSampleAdd = sampleAdd;
        m_TexelSize = texture ? texture->GetTexelSize() : Vector2f(0.0f, 0.0f);
        m_TextureWidth = texture ? float(texture->GetDataWidth()) : 0.0f;
        m_TextureHeight = texture ? float(texture->GetDataHeight()) : 0.0f;
        if (changed)
            MarkDirty(kDirtyMaterials);
    }

    void CanvasRenderer::SetAlphaTexture(Texture* texture)
    {
        const int32_t id = texture ? int32_t(texture->GetTextureID()) : 0;
        if (id == m_AlphaTextureID)
            return;
        m_AlphaTextureID = id;
        MarkDirty(kDirtyMaterials);
    }

    // Unlike the other setters this does not compare with the old value, so each call queues the
    // renderer. SyncToCanvas has a cheaper path for when colour is the only change.
    void CanvasRenderer::SetColor(const ColorRGBAf& color)
    {
        m_Color = color;
        MarkDirty(kDirtyColor);
    }

    void CanvasRenderer::EnableRectClipping(const Rectf& rect)
    {
        // The rect is compared only while clipping is on. DisableRectClipping leaves m_ClipRect in
        // place, so enabling again with the same rect must still mark the renderer.
        if (m_RectClipping && m_ClipRect == rect)
            return;
        m_RectClipping = true;
        m_ClipRect = rect;
        MarkDirty(kDirtyClip);
    }

    void CanvasRenderer::DisableRectClipping()
    {
        if (!m_RectClipping)
            return;
        m_RectClipping = false;
        MarkDirty(kDirtyClip);
    }

    void CanvasRenderer::SetCull(bool cull)
    {
        if (cull == m_Cull)
            return;
        m_Cull = cull;
        // Culling changes the canvas totals as well as the element: UpdateTotals counts a culled
        // renderer as zero vertices and indices.
        MarkDirty(kDirtyCull);
    }

    void CanvasRenderer::SetHasPopInstruction(bool value)
    {
        if (value == m_HasPopInstruction)
            return;
        m_HasPopInstruction = value;
        // The pop slot is an element of its own, so the canvas has to rebuild its element order;
        // the per-element bits in m_Dirty could not express that.
        if (m_Canvas != nullptr)
            m_Canvas->SetRenderDataDirty(kCanvasRebuildElementOrder);
    }

    void CanvasRenderer::Clear()
    {
        SetMeshData(nullptr, MinMaxAABB(), "", 0);
        m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        SetMaterialCount(0);
        SetTexture(nullptr);
        SetAlphaTexture(nullptr);
        // The setters above skip the marking when a value is already at its default, so the bits
        // are set here regardless. The force bit lets SyncToCanvas write the cleared state even
        // when the object is inactive.
        MarkDirty(kDirtyForceSync | kDirtyColor | kDirtyMesh | kDirtyMaterials | kDirtyLocalBounds | kDirtyCanvasRect);
    }

    // Polls the change systems first so that a move not yet processed counts. The answer stays
    // true until SyncToCanvas clears m_Dirty, and a new mesh also makes it true because its local
    // bounds are marked.
    bool CanvasRenderer::GetHasMoved()
    {
        ProcessChangeSystems();
        return (m_Dirty & (kDirtyCanvasRect | kDirtyTransform | kDirtyLocalBounds | kDirtyForceSync)) != 0;
    }

    void CanvasRenderer::SetCanvas(Canvas* canvas)
    {
        if (canvas == m_Canvas)
            return;
        // Removed under the old canvas, before m_Canvas changes. The bits in m_Dirty are kept, so
        // changes not yet synced are not lost.
        if (CanvasManager* manager = CanvasManager::Get())
            manager->RemoveDirtyRenderer(m_Canvas, *this);
        // Elements left in the old canvas are released once its jobs are done with them, so that
        // nothing frees them later while another job chain reads them.
        if (m_Canvas != nullptr &&
            (m_PrimarySlot.renderData == &m_Canvas->GetRenderData() ||
                m_PopSlot.renderData == &m_Canvas->GetRenderData()))
        {
            m_Canvas->SyncBatchJobs();
            if (m_PrimarySlot.renderData == &m_Canvas->GetRenderData())
                ReleaseElement(m_PrimarySlot);
            if (m_PopSlot.renderData == &m_Canvas->GetRenderData())
                ReleaseElement(m_PopSlot);
        }
        // These counts describe what was added to the canvas being left; kept, they would be
        // subtracted from the new canvas's totals.
        m_AddedVertexCount = 0;
        m_AddedIndexCount = 0;
        m_Canvas = canvas;
    }

    // Adds the primary or pop slot to the canvas data. SetCanvas comes first because it releases
    // slots held by the previous canvas. A new element holds none of the renderer's state, so all
    // element bits are marked.
    void CanvasRenderer::RegisterElement(Canvas& canvas, bool pop)
    {
        SetCanvas(&canvas);
        canvas.GetRenderData().AddElement(pop ? &m_PopSlot : &m_PrimarySlot);
        m_AddedVertexCount = 0;
        m_AddedIndexCount = 0;
        MarkDirty(kDirtyAllElement);
    }

    // The canvas's jobs must be finished before this is called, since it drops a mesh reference
    // they may read. The entries stay in their arrays and the slot pointer is only nulled, so the
    // indices of other elements remain valid.
    void CanvasRenderer::ReleaseElement(CanvasElementSlot& slot)
    {
        CanvasRenderData* data = slot.renderData;
        if (data == nullptr)
            return;
        // The ranges are checked because a stored index may be unset or past the end of the array.
        if (slot.elementIndex >= 0 && slot.elementIndex < int32_t(data->elements.size()))
            data->elements[slot.elementIndex].ReleaseMesh();
        if (slot.slotIndex >= 0 && slot.slotIndex < int32_t(data->slots.size()))
            data->slots[slot.slotIndex] = nullptr;
        slot.Reset();
        // Goes through the local pointer, since the slot itself has just been reset.
        data->dirty |= kCanvasRebuildGeometry | kCanvasRebuildElementOrder;
    }

    void CanvasRenderer::UpdateTotals()
    {
        if (m_Canvas == nullptr)
            return;
        uint32_t vertices = 0, indices = 0;
        if (!m_Cull)
        {
            vertices = MeshSubMeshTotal(m_Mesh, false);
            indices = MeshSubMeshTotal(m_Mesh, true);
            // The pop element draws the same mesh a second time, so it counts twice.
            if (m_HasPopInstruction)
            {
                vertices *= 2;
                indices *= 2;
            }
        }
        CanvasRenderData& data = m_Canvas->GetRenderData();
        // Replaces this renderer's earlier share with the new one: a total of 100 with 40 added
        // before and 60 now gives 100 - 40 + 60 = 120. The counts are unsigned, so a total not
        // above the old share is taken as 0 instead of wrapping around.
        data.vertexTotal = (data.vertexTotal > m_AddedVertexCount ? data.vertexTotal - m_AddedVertexCount : 0) +
            vertices;
        data.indexTotal = (data.indexTotal > m_AddedIndexCount ? data.indexTotal - m_AddedIndexCount : 0) + indices;
        m_AddedVertexCount = vertices;
        m_AddedIndexCount = indices;
    }

    void CanvasRenderer::SyncToCanvas()
    {
        // Without a primary element the bits stay set, and are written once the canvas has
        // registered one.
        if (m_PrimarySlot.renderData == nullptr || m_Dirty == 0)
            return;
        GameObject* go = GetGameObjectPtr();
        // An inactive renderer also keeps its bits for later, unless a forced sync was asked for.
        if ((go == nullptr || !go->IsActive()) && (m_Dirty & kDirtyForceSync) == 0)
            return;
        CanvasElementSlot* targets[2] = {&m_PrimarySlot, m_PopSlot.renderData ? &m_PopSlot : nullptr};
        const uint16_t d = m_Dirty;
        Matrix4x4f matrix = Matrix4x4f::identity;
        // Computed once for both elements: local to world first, then into the canvas space of the
        // primary slot's data.
        if (d & kDirtyTransform)
            if (Transform* t = go ? go->QueryComponent<Transform>() : nullptr)
                MultiplyMatrices3x4(m_PrimarySlot.renderData->canvasMatrix, t->GetLocalToWorldMatrix(), matrix);
        if (d & (kDirtyMesh | kDirtyCull))
            UpdateTotals();
        // The group alpha is worked out only when marked; the 1.0 otherwise is never written to an
        // element.
        const float groupAlpha = (d & kDirtyGroupAlpha)
            ? CalculateGroupAlpha(go ? go->QueryComponent<Transform>() : nullptr, nullptr, 1.0f)
            : 1.0f;
        // Index 0 is the primary element and 1 the pop element. They share the mesh, colour,
        // clipping and textures and differ in their material list.
        for (int t = 0; t < 2; ++t)
        {
            CanvasElementSlot* slot = targets[t];
            if (slot == nullptr || slot->elementIndex < 0 ||
                slot->elementIndex >= int32_t(slot->renderData->elements.size()))
                continue;
            CanvasRenderData& data = *slot->renderData;
            CanvasElement& e = data.elements[slot->elementIndex];
            const dynamic_array<int32_t>& materials = t == 0 ? m_Materials : m_PopMaterials;
            // A colour that keeps the element drawn (or not) changes its vertices only.
            if (d == kDirtyColor && (e.color.w > 0.0f) == (m_Color.a > 0.0f))
            {
                // e.color still holds the old colour here, as it is written further down. Alpha
                // going from 0.5 to 0.2 takes this path; from 0.5 to 0, or with another bit set,
                // the geometry is rebuilt.
                data.dirty |= kCanvasRebuildColors;
                data.colorChanged.push_back(slot->elementIndex);
            }
            else
                data.dirty |= kCanvasRebuildGeometry;
            if (d & kDirtyTransform)
                e.matrix = matrix;
            if (d & kDirtyCull)
            {
                e.cull = m_Cull;
                e.cullTransparentMesh = m_CullTransparentMesh;
            }
            const int meshSubMeshes = m_Mesh ? int(m_Mesh->subMeshes.size()) : 0;
            if (d & kDirtyMesh)
            {
                // Releasing first is harmless even when the element already holds the same mesh,
                // because m_Mesh keeps its own reference.
                e.ReleaseMesh();
                if (m_Mesh != nullptr)
                {
                    m_Mesh->AddRef();
                    e.mesh = m_Mesh;
                }
                for (int k = 0; k < kCanvasMaxSubMeshes; ++k)
                    e.subMeshes[k] = k < meshSubMeshes ? m_Mesh->subMeshes[k] : SubMesh();
                // A submesh needs a material to be drawn: a mesh with 3 submeshes and 2 materials
                // gives 2. The same value is computed in the materials block below, since either
                // side can change alone.
                e.subMeshCount = std::min({meshSubMeshes, int(materials.size()), int(kCanvasMaxSubMeshes)});
            }
            if (d & kDirtyLocalBounds)
                e.localBounds = m_LocalBounds;
            // Relies on e.matrix and e.localBounds having been updated above; run earlier, it
            // would place the box with the old transform.
            if (d & (kDirtyLocalBounds | kDirtyCanvasRect))
            {
                MinMaxAABB box;
                if (e.localBounds.IsValid())
                    TransformMinMaxAABB(e.localBounds, e.matrix, box);
                e.canvasBounds = box;
                const Vector3f mn = box.GetMin(), mx = box.GetMax();
                // The negated halves let one componentwise test, a.rectMin <= b.rectMax, decide
                // whether two rects overlap. A box over x 0 to 10 and y 0 to 5 gives (0, 0, -10,
                // -5) and (10, 5, 0, 0).
                e.rectMin = Vector4f(mn.x, mn.y, -mx.x, -mx.y);
                e.rectMax = Vector4f(mx.x, mx.y, -mn.x, -mn.y);
                // Both ends must lie within 0.001 of the canvas plane, so an element parallel to
                // the plane but lifted off it does not count as flat.
                e.flatInZ = std::fabs(mn.z) <= 0.001f && std::fabs(mx.z) <= 0.001f;
            }
            if (d & kDirtyClip)
            {
                e.clipEnabled = m_RectClipping;
                e.clipRect = Vector4f(m_ClipRect.x, m_ClipRect.y, m_ClipRect.width, m_ClipRect.height);
            }
            if (d & kDirtyColor)
                e.color = Vector4f(m_Color.r, m_Color.g, m_Color.b, m_Color.a);
            if (d & kDirtyGroupAlpha)
                e.alpha = groupAlpha;
            if (d & kDirtyMaterials)
            {
                const int n = std::min(int(materials.size()), int(kCanvasMaxSubMeshes));
                for (int k = 0; k < kCanvasMaxSubMeshes; ++k)
                    e.materialIDs[k] = k < n ? materials[k] : 0;
                e.subMeshCount = std::min({meshSubMeshes, int(materials.size()), int(kCanvasMaxSubMeshes)});
                e.textureID = m_TextureID;
                e.textureInstanceID = m_TextureInstanceID;
                e.alphaTextureID = m_AlphaTextureID;
                e.texelSizeVector = Vector4f(m_TexelSize.x, m_TexelSize.y, m_TextureWidth, m_TextureHeight);
                e.textureSampleAdd = m_TextureSampleAdd;
            }
            // The run depends on both the mesh and the texture, so it is searched for after both
            // blocks have filled the element.
            if (d & (kDirtyMesh | kDirtyMaterials))
                FindOpaqueRun(e, Canvas::GetDefaultCanvasMaterialID());
        }
        // Cleared after the loop, so that the primary and the pop element see the same bits.
        m_Dirty = 0;
    }

    // True only when no vertex can be visible. An empty mesh counts as transparent, while missing
    // colours, fewer than four components or an unhandled format give false, so in doubt the mesh
    // is kept as visible.
    bool IsMeshTransparent(const SharedMeshData& mesh)
    {
        const VertexData& vd = mesh.vertexData;
        const uint32_t count = vd.GetVertexCount();
        if (count == 0)
            return true;
        if (!vd.HasChannel(kVertexColor))
            return false;
        const ChannelInfo& info = vd.GetChannel(kVertexColor);
        const StridedPointer p = vd.GetChannelData(kVertexColor, 0);
        if (info.GetDimension() != 4)
            return false;
        if (info.format == kVertexFormatFloat32)
        {
            for (uint32_t v = 0; v < count; ++v)
            {
                float a;
                // Alpha is the fourth float of the colour, 12 bytes in.
                std::memcpy(&a, p.data + size_t(v) * p.stride + 12, 4);
                // Written as a negated comparison so that a NaN alpha counts as visible; a plain a
                // > 0.001f would let it pass as transparent.
                if (!(a <= 0.001f))
                    return false;
            }
            return true;
        }
        if (info.format == kVertexFormatUNorm8)
        {
            for (uint32_t v = 0; v < count; ++v)
                if (p.data[size_t(v) * p.stride + 3] != 0)
                    return false;
            return true;
        }
        return false;
    }
}
