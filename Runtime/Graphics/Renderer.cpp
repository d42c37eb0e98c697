/*
 * Ties a renderer component to the render scene and turns its state into render nodes. Loading,
 * enabling and the owner's permission lead to UpdateSceneRegistration, which compares what should
 * be with what is and calls AddToScene or RemoveFromScene; these keep the scene node, update
 * manager, texture streaming and a per-object renderer count in step. For drawing, AddAsRenderNode
 * copies transform, probes, property sheets and materials into a queue node. Setters call
 * MarkNodeInputsChanged when they touch what a node is built from. Visibility messages and scene
 * removal can run scripts that destroy the renderer, so code that goes on afterwards checks
 * StillExists with an ID taken earlier.
 */
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/RuntimeStatic.h"

LUDEX_IMPLEMENT_CLASS_FULL(Renderer, Component, 25, "", nullptr, true, false, &Renderer::InitializeClass,
    &Renderer::PostInitializeClass, &Renderer::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
    typedef core::hash_map<int32_t, int32_t> RendererCountMap;
    // Number of renderers in the scene per game object instance ID. A game object can hold several
    // renderers but its transform has one interest setting, so the count tells when the first
    // arrives and the last leaves.
    RuntimeStatic<RendererCountMap> s_RendererCounts(kMemRenderer, 16, "Renderers", "RendererCounts");
    // -1 means the system is not registered; SetParentHierarchyInterest then does nothing.
    int32_t s_ParentHierarchySystem = -1;
    // Kept as a PPtr and resolved on each use, so a null result makes GetIdentityTransform build a
    // new object.
    PPtr<Transform> s_IdentityTransform;

    // Every renderer on the re-parented transforms' game objects leaves its sorting group until the
    // sorting group manager assigns it again.
    void OnRendererParentHierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // The change event names a hierarchy and an index; the owners array leads back to the
            // Transform, and an entry may be null.
            const Transform* transform = accesses[i].hierarchy->owners[accesses[i].index];
            const GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
            if (go == nullptr)
                continue;
            for (int c = 0, n = go->GetComponentCount(); c < n; ++c)
            {
                Component* component = go->GetComponentAtIndex(c);
                if (component == nullptr || !component->Is<Renderer>())
                    continue;
                Renderer* renderer = static_cast<Renderer*>(component);
                for (int32_t slot = 0; slot < renderer->GetSortingGroupSlotCount(); ++slot)
                    renderer->SetSortingGroupID(slot, BaseRenderer::kNoSortingGroup);
            }
        }
    }

    void OnRendererLayersChanged(void* receiver, int32_t, MessageArgument&)
    {
        Renderer* renderer = static_cast<Renderer*>(receiver);
        renderer->MarkNodeInputsChanged();
        // The scene node holds its own copy of the layer. A renderer outside the scene has no node
        // to write, and AddToScene reads the layer afresh when it registers.
        if (renderer->IsInScene())
            GetRendererScene().GetNode(renderer->GetSceneHandle()).layer = renderer->GetLayer();
    }

    // Turns parent-change events on or off for one transform. It sets a state rather than
    // counting, so callers must call it only for the first and last renderer of a game object.
    void SetParentHierarchyInterest(Transform& transform, bool interested)
    {
        const TransformAccess access = transform.GetTransformAccess();
        if (access.hierarchy != nullptr && s_ParentHierarchySystem != -1)
            GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index,
                s_ParentHierarchySystem, interested);
    }
}

void Renderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Renderer>(), kOnLayersChanged, &OnRendererLayersChanged,
        nullptr);
    // The check keeps a second initialization from registering the system twice and losing the
    // first ID.
    if (s_ParentHierarchySystem == -1)
        s_ParentHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem(
            "Renderer::kSystemParentHierarchy", kHierarchyEventParentChanged, &OnRendererParentHierarchyChanged);
    RendererAnimationBinding::Initialize();
}

void Renderer::PostInitializeClass()
{
    // Creates the identity transform up front, so later calls usually just look it up.
    GetIdentityTransform();
}

void Renderer::CleanupClass()
{
    if (s_ParentHierarchySystem != -1)
        GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ParentHierarchySystem);
    GetRendererUpdateManager().UnregisterAll();
    // Drops only the reference; the game object that owns the transform is not destroyed here.
    s_IdentityTransform = PPtr<Transform>();
    RendererAnimationBinding::Cleanup();
}

int32_t Renderer::GetParentHierarchySystem()
{
    return s_ParentHierarchySystem;
}

// Creates the hidden game object on first use, or again if the stored reference no longer
// resolves. FindIdentityTransform is the variant that never creates.
Transform& Renderer::GetIdentityTransform()
{
    Transform* transform = s_IdentityTransform;
    if (transform == nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags("InternalIdentityTransform", true, 125, "Transform", nullptr);
        transform = go.QueryTransform();
        s_IdentityTransform = PPtr<Transform>(transform);
    }
    return *transform;
}

// Returns null if the transform has not been created, so it suits callers that must not create
// objects.
Transform* Renderer::FindIdentityTransform()
{
    return s_IdentityTransform;
}

// Both enable flags start true, so an active game object is all that ShouldBeInScene still needs.
// The index values of -1 mean "none": the destructor and RemoveFromScene test
// m_TextureStreamingIndex against it before they unregister.
Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , BaseRenderer(type)
    , m_Materials(label)
    , m_LightProbeTetIndex(-1)
    , m_LODGroup(nullptr)
    , m_CustomProperties(nullptr)
    , m_PerMaterialProperties(label)
    , m_TextureStreamingIndex(-1)
    , m_Enabled(true)
    , m_AllowedByOwner(true)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_SortingLayer(0)
{
    // Components use reflection and light probes.
    SetRendererFlagBits(kReflectionProbeMask | kLightProbeMask,
        (1u << kReflectionProbeShift) | (1u << kLightProbeShift));
}

Renderer::~Renderer()
{
    if (m_TextureStreamingIndex != -1)
        GetTextureStreamingManager().RemoveRenderer(*this);
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    // The renderer owns one reference for each non-null entry; slots without a sheet of their own
    // are null.
    for (SharedPropertySheet* sheet : m_PerMaterialProperties)
        if (sheet != nullptr)
            sheet->Release();
}

void Renderer::ReleasePropertyBlock()
{
    MarkNodeInputsChanged();
    if (m_CustomProperties == nullptr)
        return;
    // Gives up only the renderer's reference. Nodes that retained the sheet in
    // FillPerMaterialProperties can go on using it.
    m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

// Returns a sheet the renderer may write to. The pointer is borrowed, as no reference is added for
// the caller. Ask again before each round of writes: a node built in between may have retained the
// sheet, and writing through the old pointer would change what that node draws.
SharedPropertySheet* Renderer::GetOrCreateCustomProperties()
{
    MarkNodeInputsChanged();
    if (m_CustomProperties == nullptr)
        m_CustomProperties = SharedPropertySheet::Create();
    else if (m_CustomProperties->GetRefCount() > 1)
    {
        // Nodes and a threaded device still drawing with the sheet keep its values: the renderer
        // writes into a copy.
        SharedPropertySheet* copy = SharedPropertySheet::Create();
        // With a count of 2, one reference is the renderer's and one a node's. The values are
        // copied before the renderer lets go, after which the node alone holds the old sheet and
        // the renderer holds the copy.
        copy->sheet = m_CustomProperties->sheet;
        m_CustomProperties->Release();
        m_CustomProperties = copy;
    }
    return m_CustomProperties;
}

// Gives one material slot its own sheet, or clears it with null. The renderer takes its own
// reference, so the caller keeps the one it had. An index outside the material list is ignored.
void Renderer::SetPerMaterialProperties(int32_t slot, SharedPropertySheet* sheet)
{
    MarkNodeInputsChanged();
    if (slot < 0 || slot >= GetMaterialCount())
        return;
    if (m_PerMaterialProperties.empty())
    {
        // An empty array means that no slot has a sheet, so clearing a slot needs no allocation.
        if (sheet == nullptr)
            return;
        // The array is either empty or as long as the material list. FitPerMaterialProperties
        // keeps that true when the list changes length.
        m_PerMaterialProperties.resize_initialized(m_Materials.size(), nullptr);
    }
    // Retain comes before release because the same sheet may already be in the slot. If that slot
    // held the last reference, releasing first would free the sheet about to be stored.
    if (sheet != nullptr)
        sheet->Retain();
    if (SharedPropertySheet* previous = m_PerMaterialProperties[size_t(slot)])
        previous->Release();
    m_PerMaterialProperties[size_t(slot)] = sheet;
}

SharedPropertySheet* Renderer::GetPerMaterialProperties(int32_t slot) const
{
    return slot >= 0 && size_t(slot) < m_PerMaterialProperties.size() ? m_PerMaterialProperties[size_t(slot)] : nullptr;
}

// Resolves the sheets at the time the node is built. Without per-slot sheets the node gets one
// entry, the renderer-wide sheet. Otherwise it gets one per slot, with the renderer-wide sheet
// filling the gaps: three slots with a sheet only in slot 1 give custom, own, custom.
void Renderer::FillPerMaterialProperties(RenderNodeQueue& queue, RenderNode& node) const
{
    const size_t count = m_PerMaterialProperties.empty() ? 1 : m_PerMaterialProperties.size();
    node.propertySheets = static_cast<SharedPropertySheet**>(
        queue.AllocateScratch(sizeof(SharedPropertySheet*) * count));
    node.propertySheetCount = int32_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        SharedPropertySheet* sheet = m_PerMaterialProperties.empty() ? nullptr : m_PerMaterialProperties[i];
        if (sheet == nullptr)
            sheet = m_CustomProperties;
        // Each non-null entry carries its own reference, even when several entries are the same
        // sheet, so whoever retires the node has to release once per entry. These references are
        // also what makes GetOrCreateCustomProperties copy instead of overwrite.
        if (sheet != nullptr)
            sheet->Retain();
        node.propertySheets[i] = sheet;
    }
}

void Renderer::WillDestroy()
{
    // A renderer destroyed while registered must not leave its node behind.
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererScene().RemoveFromPendingAdd(*this);
    m_LODGroup = nullptr;
    // Balances the AddAnchor made in AwakeFromLoad or SetProbeAnchor. The manager may be null, in
    // which case there is no count to correct.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->RemoveAnchor(m_ProbeAnchor.GetInstanceID());
    Super::WillDestroy();
}

void Renderer::Reset()
{
    MarkNodeInputsChanged();
    Super::Reset();
    SetMaterialCount(1);
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_SortingLayer = 0;
    // Recomputes the sorting key from the fields just cleared; without this the old key would stay
    // in use.
    OnSortingChanged(false);
}

void Renderer::CheckConsistency()
{
    MarkNodeInputsChanged();
    Super::CheckConsistency();
    const uint16_t count = uint16_t(m_Materials.size());
    // The batch may not cover more submeshes than there are materials: a count of 5 with 3
    // materials becomes 3.
    if (m_StaticBatchInfo.subMeshCount > count)
        m_StaticBatchInfo.subMeshCount = count;
}

void Renderer::AwakeFromLoad(int32_t awakeMode)
{
    MarkNodeInputsChanged();
    Super::AwakeFromLoad(awakeMode);
    // Taken now because the ID cannot be read from the renderer once a script has destroyed it.
    const int32_t self = GetInstanceID();
    RefreshSceneState((awakeMode & 8) != 0);
    // RefreshSceneState can end in script callbacks. If they destroyed the renderer, the anchor
    // fields below must not be touched.
    if (!StillExists(self))
        return;
    // A loaded anchor replaces the one the renderer had before the read. Anchors are counted for the
    // renderer's whole life (load, SetProbeAnchor, destruction) rather than per scene registration:
    // counting on registration as well as here would count a renderer that registers during its first
    // awake twice.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
        anchors != nullptr && m_PreviousProbeAnchor != m_ProbeAnchor)
    {
        anchors->RemoveAnchor(m_PreviousProbeAnchor.GetInstanceID());
        anchors->AddAnchor(m_ProbeAnchor.GetInstanceID());
    }
    m_PreviousProbeAnchor = m_ProbeAnchor;
}

// Brings registration, sorting and node flags in line with the fields. Registration comes first
// because the flags can be written only once there is a node.
void Renderer::RefreshSceneState(bool forceGroupUpdate)
{
    const int32_t self = GetInstanceID();
    UpdateSceneRegistration();
    // Leaving the scene tells scripts, which may destroy the renderer.
    if (!StillExists(self))
        return;
    OnSortingChanged(forceGroupUpdate);
    if (IsInScene())
        WriteNodeFlags();
}

// The node stores whether scripts want the will-render message. The answer is written at
// registration, so it must be written again when the game object's set of supported messages
// changes.
void Renderer::SupportedMessagesDidChange(uint32_t)
{
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).needsWillRenderObject = NeedsWillRenderObject() ? 1 : 0;
}

// Leaves the scene without asking ShouldBeInScene, so the enable flags do not matter here. A
// renderer with no node may still be waiting to be added and is taken off that list instead.
void Renderer::Deactivate(int32_t)
{
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererScene().RemoveFromPendingAdd(*this);
    for (int32_t slot = 0; slot < GetSortingGroupSlotCount(); ++slot)
        SetSortingGroupID(slot, kNoSortingGroup);
}

void Renderer::SetEnabled(bool enabled)
{
    MarkNodeInputsChanged();
    // An unchanged value stops here, so setting the same state twice does not touch the
    // registration.
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    UpdateSceneRegistration();
}

void Renderer::SetAllowedByOwner(bool allowed)
{
    MarkNodeInputsChanged();
    m_AllowedByOwner = allowed;
    UpdateSceneRegistration();
}

// All four conditions must hold: the renderer's own flag, the owner's permission, a game object,
// and that object being active.
bool Renderer::ShouldBeInScene() const
{
    const GameObject* go = GetGameObjectPtr();
    return m_Enabled && m_AllowedByOwner && go != nullptr && go->IsActive();
}

void Renderer::UpdateSceneRegistration()
{
    const bool should = ShouldBeInScene();
    // Acts only on a difference, so it can be called after any change, however often, without
    // registering twice.
    if (should == IsInScene())
        return;
    if (should)
        AddToScene();
    else
        RemoveFromScene();
}

// True if the game object's components handle the will-render message and the message is one that
// has a bit in the component mask.
bool Renderer::NeedsWillRenderObject() const
{
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !kOnWillRenderObject.HasOption(MessageIdentifier::kMessageInComponentMask))
        return false;
    // The message ID modulo 32 picks the bit in a 32-bit mask; an ID of 37, for example, tests bit
    // 5.
    return (go->GetSupportedMessages() & (1u << (uint32_t(kOnWillRenderObject.messageID) % 32))) != 0;
}

// Needs a valid scene handle; callers check IsInScene or have just obtained the handle.
void Renderer::WriteNodeFlags()
{
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.shadowCastingMode = uint8_t(GetShadowCastingMode());
    node.dynamicOccludee = IsDynamicOccludee() ? 1 : 0;
}

void Renderer::UpdateLODInfoInScene()
{
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.lodIndex = 0;
    node.lodMask = 0;
}

// Registers the renderer and fills its node. The handle must be stored before WriteNodeFlags and
// UpdateLODInfoInScene, since both find the node through it.
void Renderer::AddToScene()
{
    MarkNodeInputsChanged();
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(*this);
    // Without a handle nothing else is set up: no update manager, streaming or count entry exists
    // that would need undoing.
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = scene.GetNode(m_SceneHandle);
    node.layer = GetLayer();
    node.needsWillRenderObject = NeedsWillRenderObject() ? 1 : 0;
    WriteNodeFlags();
    UpdateLODInfoInScene();

    // Forgets the frame recorded during an earlier stay in the scene.
    m_LastTransformUpdateFrame = -1;
    // SetTransformDirty skips renderers outside the scene, so the local bounds may be out of date
    // and are computed afresh here.
    m_TransformInfo.localAABB = ComputeLocalAABB();
    GetRendererUpdateManager().AddRenderer(*this);
    GetTextureStreamingManager().AddRenderer(*this);

    // Relies on a new entry starting at 0. With two renderers on one object the first makes the
    // count 1 and turns the interest on, and the second makes it 2 and changes nothing. On
    // removal, 2 to 1 keeps the interest, and 1 to 0 erases the entry and turns it off.
    int32_t& count = (*s_RendererCounts)[GetGameObjectInstanceID()];
    if (++count == 1)
        SetParentHierarchyInterest(GetTransform(), true);
    // Called last, so overrides find the renderer fully registered.
    OnAddedToScene();
}

void Renderer::RemoveFromScene()
{
    if (m_TextureStreamingIndex != -1)
        GetTextureStreamingManager().RemoveRenderer(*this);
    GetRendererUpdateManager().RemoveRenderer(*this);
    // The handle is passed on before it is cleared, as it is the only link to the node.
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    const bool wasVisible = IsVisibleInScene();

    RendererCountMap& counts = *s_RendererCounts;
    // Uses find rather than the index operator, so a game object without an entry does not gain
    // one.
    auto it = counts.find(GetGameObjectInstanceID());
    if (it != counts.end() && --it->second <= 0)
    {
        counts.erase(it);
        SetParentHierarchyInterest(GetTransform(), false);
    }
    OnRemovedFromScene();
    // Last: the scripts told may destroy the renderer.
    if (wasVisible)
        BecameInvisible();
}

// Entries are erased when they reach zero, so a missing entry means that no renderer of the object
// is in the scene.
int32_t Renderer::GetSceneRendererCount(int32_t gameObjectInstanceID)
{
    const RendererCountMap& counts = *s_RendererCounts;
    auto it = counts.find(gameObjectInstanceID);
    return it == counts.end() ? 0 : it->second;
}

void Renderer::BecameVisible()
{
    MarkNodeInputsChanged();
    // The flag is set before the event and the message, so scripts that ask during the callback
    // already see the renderer as visible.
    m_RendererFlags |= kVisibleBit;
    InvokeEvent(0);
    if (GameObject* go = GetGameObjectPtr())
    {
        MessageArgument argument;
        go->SendMessageAny(kOnBecameVisible, argument);
    }
}

void Renderer::SendWillRenderObject()
{
    if (GameObject* go = GetGameObjectPtr())
    {
        MessageArgument argument;
        go->SendMessageAny(kOnWillRenderObject, argument);
    }
}

void Renderer::BecameInvisible()
{
    MarkNodeInputsChanged();
    // Cleared before scripts are told, so they see the new state. The message goes out before the
    // event here, the reverse of BecameVisible.
    m_RendererFlags &= ~uint32_t(kVisibleBit);
    const int32_t self = GetInstanceID();
    if (GameObject* go = GetGameObjectPtr())
    {
        MessageArgument argument;
        go->SendMessageAny(kOnBecameInvisible, argument);
    }
    // A script told may have destroyed the renderer.
    if (!StillExists(self))
        return;
    InvokeEvent(1);
}

int32_t Renderer::GetLayer() const
{
    const GameObject* go = GetGameObjectPtr();
    return go ? int32_t(go->GetLayer()) : 0;
}

// Resizes the material list and everything that depends on its length. Negative counts are treated
// as 0, and added slots hold ID 0, meaning no material. Going from 4 slots to 2 also cuts a batch
// submesh count of 3 to 2 and releases the sheets of slots 2 and 3.
void Renderer::SetMaterialCount(int32_t count)
{
    MarkNodeInputsChanged();
    if (count < 0)
        count = 0;
    if (int32_t(m_Materials.size()) == count)
        return;
    m_Materials.resize_initialized(size_t(count), 0);
    FitPerMaterialProperties();
    if (m_StaticBatchInfo.subMeshCount > uint16_t(count))
        m_StaticBatchInfo.subMeshCount = uint16_t(count);
    SetTransformDirty();
}

// Restores the rule that the sheet array is empty or matches the material list. An empty array
// stays empty, and one that grows gets null entries.
void Renderer::FitPerMaterialProperties()
{
    const size_t count = m_Materials.size();
    if (m_PerMaterialProperties.empty() || m_PerMaterialProperties.size() == count)
        return;
    // The array holds plain pointers, so dropping entries in the resize would leak their
    // references. The loop does not run when the list has grown.
    for (size_t i = count; i < m_PerMaterialProperties.size(); ++i)
        if (m_PerMaterialProperties[i] != nullptr)
            m_PerMaterialProperties[i]->Release();
    m_PerMaterialProperties.resize_initialized(count, nullptr);
}

void Renderer::SetProbeAnchor(Transform* anchor)
{
    MarkNodeInputsChanged();
    // Saved before the assignment, since the manager must give up the old anchor's ID. Setting the
    // same anchor again leaves its count alone.
    const int32_t previous = m_ProbeAnchor.GetInstanceID();
    m_ProbeAnchor = anchor;
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
        anchors != nullptr && previous != m_ProbeAnchor.GetInstanceID())
    {
        anchors->RemoveAnchor(previous);
        anchors->AddAnchor(m_ProbeAnchor.GetInstanceID());
    }
}

GameObject* Renderer::GetLightProbeVolumeOverride() const
{
    return m_LightProbeVolumeOverride;
}

void Renderer::SetLightProbeVolumeOverride(GameObject* go)
{
    MarkNodeInputsChanged();
    m_LightProbeVolumeOverride = go;
}

int32_t Renderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    return AddRendererRenderNode(queue, false);
}

// Appends one node and returns its index in the queue. The job path takes scratch memory for
// materials and calls the variant that fills them only if ready; the other path uses
// FillRenderNodeMaterials.
int32_t Renderer::AddRendererRenderNode(RenderNodeQueue& queue, bool onJob)
{
    RenderNode& node = queue.Add();
    FillRenderNodeTransform(*this, queue.GetPreparingLodFade(), node);
    FillRenderNodeSlotGeometry(*this, queue, node);
    node.lodMask = 0;  // no LOD group lists a renderer yet
    node.instanceID = GetInstanceID();
    FillRendererRenderNodeProbes(queue, node);
    FillPerMaterialProperties(queue, node);
    if (onJob)
    {
        const int32_t count = GetMaterialCount();
        // No scratch memory is requested for an empty material list, so the fill function then
        // gets a null pointer.
        RenderNodeMaterial* scratch = count > 0
            ? static_cast<RenderNodeMaterial*>(queue.AllocateScratch(sizeof(RenderNodeMaterial) * size_t(count)))
            : nullptr;
        FillRenderNodeMaterialsIfReady(*this, scratch, node);
    }
    else
        FillRenderNodeMaterials(*this, queue, node);
    node.customData = nullptr;
    node.drawCallback = nullptr;
    node.motionVectorDrawCallback = nullptr;
    node.customCallback = nullptr;
    // The node is the last one as long as none of the steps above adds another to the queue.
    return int32_t(queue.size() - 1);
}

void Renderer::FillRendererRenderNodeProbes(RenderNodeQueue& queue, RenderNode& node)
{
    const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager();
    // -1 stands for no proxy volume, and is also used when there is no volume manager.
    const int32_t volume = volumes != nullptr ? GetLightProbeProxyVolumeIndex(*volumes, *this) : -1;
    FillRenderNodeProbes(m_ProbeAnchor.GetInstanceID(), m_LightProbeTetIndex, volume, queue.GetLightProbeContext(),
        node);
}

// Returns the material instance belonging to this renderer for a slot and stores it there. An
// index past the end is allowed: index 2 on a list of one grows it to three, leaving slot 1 empty.
// A negative index gives null.
Material* Renderer::GetInstantiatedMaterial(int32_t index, bool quiet)
{
    if (index < 0)
        return nullptr;
    Material* shared = nullptr;
    // The slot stores a bare instance ID, so the cast yields null if the ID is 0 or names an
    // object that is not a material.
    if (index < GetMaterialCount())
        shared = dynamic_cast<Material*>(
            static_cast<Object*>(PPtr<Object>::FromInstanceID(m_Materials[size_t(index)])));
    Material* instance = Material::GetInstantiatedMaterial(shared, *this, quiet);
    // If the shared material itself comes back, the slot already holds it and nothing needs
    // storing.
    if (instance != nullptr && instance != shared)
    {
        if (GetMaterialCount() < index + 1)
            SetMaterialCount(index + 1);
        SetMaterial(instance->GetInstanceID(), index);
    }
    return instance;
}

void Renderer::OnSortingChanged(bool forceGroupUpdate)
{
    MarkNodeInputsChanged();
    // The key is derived from layer and order, so each change to either must come through here.
    m_SortingKey = MakeRendererSortingKey(m_SortingLayer, m_SortingOrder);
    // A renderer outside any sorting group has nothing to refresh in the manager, unless the
    // caller forces it, as loading can.
    if (!forceGroupUpdate && GetSortingGroupID(0) == kNoSortingGroup)
        return;
    if (SortingGroupManager* manager = SortingGroupManager::Get())
        manager->MarkRendererDirty(*this);
}

// Takes a layer's unique ID but stores its position in the layer list, which is what the sorting
// key uses. An unknown ID logs an error and leaves the layer as it was. Without a tag manager only
// ID 0 is accepted.
void Renderer::SetSortingLayerID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManagerPtr();
    const bool known = tags ? tags->HasSortingLayerUniqueID(uint32_t(uniqueID)) : uniqueID == 0;
    if (!known)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
        return;
    }
    m_SortingLayer = tags ? int16_t(tags->GetSortingLayerIndexFromUniqueID(uint32_t(uniqueID))) : int16_t(0);
    OnSortingChanged(false);
}

int32_t Renderer::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManagerPtr();
    // Translates the stored layer value back into a unique ID, the reverse of SetSortingLayerID.
    return tags ? int32_t(tags->SortingLayerValueToUniqueID(m_SortingLayer)) : 0;
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (m_SortingOrder == order)
        return;
    m_SortingOrder = order;
    OnSortingChanged(false);
}

void Renderer::SetShadowCastingMode(uint32_t mode)
{
    SetRendererFlagBits(kShadowCastingMask, mode << kShadowCastingShift);
    // The mode is read back from the flag word, so the node and the flags hold the same value.
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).shadowCastingMode = uint8_t(GetShadowCastingMode());
}

void Renderer::ClearStaticBatchInfo()
{
    MarkNodeInputsChanged();
    // A submesh count of 0 means not batched, so GetTransformForRendering returns the renderer's
    // own transform again. The bounds are then recomputed.
    m_StaticBatchInfo = StaticBatchInfo{0, 0};
    SetTransformDirty();
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    MarkNodeInputsChanged();
    m_StaticBatchRoot = PPtr<Transform>(root);
    SetTransformDirty();
}

void Renderer::SetLODGroup(LODGroup* group)
{
    MarkNodeInputsChanged();
    m_LODGroup = group;
    if (IsInScene())
        UpdateLODInfoInScene();
}

// Recomputes the local bounds at once but leaves the rest to the update manager. Outside the scene
// there is nothing to queue, and AddToScene computes the bounds itself.
void Renderer::SetTransformDirty()
{
    MarkNodeInputsChanged();
    if (!IsInScene())
        return;
    m_TransformInfo.localAABB = ComputeLocalAABB();
    GetRendererUpdateManager().SetDirty(*this);
}

// Does the update immediately for this one renderer instead of queuing it, for callers that need
// the result now.
void Renderer::EnsureTransformUpToDate()
{
    MarkNodeInputsChanged();
    m_TransformInfo.localAABB = ComputeLocalAABB();
    GetRendererUpdateManager().UpdateSingleRenderer(*this, GetRendererScene());
}

// Every call redoes the update, so fetch the result once instead of calling in a loop. The
// reference points into the renderer, and its contents change with later updates.
const TransformInfo& Renderer::GetTransformInfo()
{
    EnsureTransformUpToDate();
    return m_TransformInfo;
}

const AABB& Renderer::GetWorldAABB()
{
    return GetTransformInfo().worldAABB;
}

const AABB& Renderer::GetLocalAABB()
{
    return GetTransformInfo().localAABB;
}

// Needs a game object with a transform; neither is checked.
Transform& Renderer::GetTransform() const
{
    return *GetGameObject().QueryTransform();
}

// A batched renderer draws relative to the batch root rather than its own transform. With no root
// set, the identity transform takes its place.
Transform& Renderer::GetTransformForRendering() const
{
    if (m_StaticBatchInfo.subMeshCount == 0)
        return GetTransform();
    Transform* root = m_StaticBatchRoot;
    return root ? *root : GetIdentityTransform();
}

Matrix4x4f Renderer::GetWorldMatrixForRendering() const
{
    return GetTransformForRendering().GetLocalToWorldMatrix();
}

namespace
{
    // A material slot as stored: "PPtr<Material>".
    struct RendererMaterialRef
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<Material>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The stored type name says material, but the reference is transferred as a plain
            // Object. The check for a real material comes later, in the cast in
            // GetInstantiatedMaterial.
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };

    struct RendererStaticBatchField
    {
        // A reference, so reading writes straight into the renderer's field.
        StaticBatchInfo& value;
        static const char* GetTypeString() { return "StaticBatchInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.firstSubMesh, "firstSubMesh");
            transfer.Transfer(value.subMeshCount, "subMeshCount");
        }
    };

    struct RendererVector4Field
    {
        // Must point to at least four floats, and reading fills them in place.
        float* value;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value[0], "x");
            transfer.Transfer(value[1], "y");
            transfer.Transfer(value[2], "z");
            transfer.Transfer(value[3], "w");
        }
    };

    // One of the renderer flag word's bit fields, stored as a byte; reading keeps `width` bits.
    template<class TransferFunction>
    void TransferRendererFlagBits(TransferFunction& transfer, uint32_t& flags, uint32_t shift, uint32_t width,
        const char* name, uint32_t metaFlags)
    {
        // With shift 8 and width 1 the mask is 1, so flags of 0x100 are stored as 1, and reading 0
        // clears bit 8 while the other bits stay. A stored 5 read with width 2 is cut to 1, so it
        // cannot spill into the neighboring field.
        const uint32_t mask = (1u << width) - 1u;
        uint8_t value = uint8_t((flags >> shift) & mask);
        transfer.Transfer(value, name, metaFlags);
        if constexpr (TransferFunction::kIsReading)
            flags = (flags & ~(mask << shift)) | ((uint32_t(value) & mask) << shift);
    }
}

// One function serves reading, writing and remapping. The order of the calls is the order of the
// data in the stream, so moving a field or an Align call changes the layout.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading or remapping may change any of the node's inputs.
    MarkNodeInputsChanged();
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    TransferRendererFlagBits(transfer, m_RendererFlags, kShadowCastingShift, 2, "m_CastShadows", 0);
    TransferRendererFlagBits(transfer, m_RendererFlags, 8, 1, "m_ReceiveShadows", 0x100);
    TransferRendererFlagBits(transfer, m_RendererFlags, 18, 1, "m_DynamicOccludee", 0x100);
    TransferRendererFlagBits(transfer, m_RendererFlags, kMotionVectorShift, 2, "m_MotionVectors", 0);
    TransferRendererFlagBits(transfer, m_RendererFlags, kLightProbeShift, 3, "m_LightProbeUsage", 0);
    TransferRendererFlagBits(transfer, m_RendererFlags, kReflectionProbeShift, 2, "m_ReflectionProbeUsage", 0);
    // The single-byte values above may leave the stream off its boundary, which the wider fields
    // that follow expect.
    transfer.Align();
    transfer.Transfer(m_RenderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(m_RendererPriority, "m_RendererPriority");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", 0x800001);
    RendererVector4Field tiling{m_LightmapTilingOffset};
    transfer.Transfer(tiling, "m_LightmapTilingOffset", 0x800001);
    RendererVector4Field tilingDynamic{m_LightmapTilingOffsetDynamic};
    transfer.Transfer(tilingDynamic, "m_LightmapTilingOffsetDynamic", 0x800001);
    // The renderer stores bare IDs, so they pass through a temporary list whose elements carry the
    // material reference type.
    dynamic_array<RendererMaterialRef> materials(kMemTempAlloc);
    materials.resize_initialized(m_Materials.size());
    for (size_t i = 0; i < m_Materials.size(); ++i)
        materials[i].instanceID = m_Materials[i];
    transfer.Transfer(materials, "m_Materials");
    transfer.Align();
    // Remapping does not count as reading, yet it changes the IDs in the temporary list. Without
    // the copy back the remapped references would be lost.
    if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        m_Materials.resize_initialized(materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
            m_Materials[i] = materials[i].instanceID;
        // A read list of another length: the per-slot sheets follow, as SetMaterialCount keeps them.
        FitPerMaterialProperties();
    }
    RendererStaticBatchField batch{m_StaticBatchInfo};
    transfer.Transfer(batch, "m_StaticBatchInfo", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    // Must run before the anchor is overwritten. AwakeFromLoad compares the two and moves the
    // anchor count from the old one to the new one.
    if constexpr (TransferFunction::kIsReading)
        m_PreviousProbeAnchor = m_ProbeAnchor;
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 0x800001);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Align();
    // The sorting key is not stored, so it is rebuilt from the layer and order just read.
    if constexpr (TransferFunction::kIsReading)
        OnSortingChanged(false);
}

// The body of Transfer is in this source file, so its instantiations are made here, after the
// definition.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Renderer)
