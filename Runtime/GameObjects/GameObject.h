// A node of the scene: a named object with a layer, a tag, an active flag and an ordered list of
// components, the first of which is its Transform.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/ConstantString.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;
class GameObject;
class ComponentClassTable;

struct ComponentPair
{
    int32_t typeIndex;
    Component* component;
};

ComponentPair MakeComponentPair(Component* component);

// Node of the intrusive circular active lists; a list's sentinel has a null object.
struct GameObjectListNode
{
    GameObjectListNode* next = nullptr;
    GameObjectListNode* previous = nullptr;
    GameObject* object = nullptr;

    bool IsInList() const { return next != nullptr; }
    void InsertAfter(GameObjectListNode& where);
    void RemoveFromList();
};

struct ActiveGameObjectLists
{
    GameObjectListNode tagged;
    GameObjectListNode untagged;
};

// The two lists (tagged first); tag searches walk them from the front.
ActiveGameObjectLists& GetActiveGameObjectLists();

class GameObject : public EditorExtension
{
    LUDEX_DECLARE_OBJECT(GameObject, EditorExtension)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum ActivationState : uint32_t
    {
        kIdle = 0,
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16,
    };
    static constexpr int32_t kTransferVersion = 6;

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;
    // The class's factory: the game object and room for one component entry in one block (most
    // game objects hold their transform alone); the list moves to a block of its own past that.
    static Object* ProduceWithComponentRoom(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    // The repairs of CheckConsistency for a game object read from disk that wakes alone, before its
    // components are entered: the list's links only, no transform added or merged.
    void RepairAlone();
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;

    // Components.
    int GetComponentCount() const { return int(m_Component.size()); }
    Component* GetComponentAtIndex(int i) const { return m_Component[i].component; }
    int32_t GetComponentTypeIndexAtIndex(int i) const { return m_Component[i].typeIndex; }
    int GetComponentIndex(const Component* component) const;
    bool HoldsComponent(const Component* component) const;
    Component* QueryComponentByType(const ClassDescriptor* type) const;
    // Start loading the component list's record and its entries, for passes over many objects.
    void PrefetchComponentList() const { __builtin_prefetch(&m_Component); }
    void PrefetchComponents() const { __builtin_prefetch(m_Component.data()); }
    Component* QueryComponentExactType(const ClassDescriptor* type) const;
    // The index of the first component of the class or of a derived one, -1 for none.
    int FindComponentIndexDerivedFrom(const ClassDescriptor* type) const;
    // Entries of component lists that this thread's walks have read (tests count what an add costs).
    static uint64_t GetComponentListVisits();
    template<class T>
    T* QueryComponent() const
    {
        return static_cast<T*>(QueryComponentByType(TypeOf<T>()));
    }
    Transform* QueryTransform() const;
    // Without awake, the caller runs the component's AwakeFromLoad itself once it is set up.
    void AddComponentInternal(Component* component, bool awake = true);
    void AddTransformComponent(Transform* transform, bool awake = true);
    void AppendComponentNoAwake(Component* component);
    void RemoveComponentAtIndex(int i);
    void ReplaceTransformComponent(Transform* newTransform, bool awake = true);
    bool EnsureSingleTransform();

    // Activation. Active in the hierarchy: self-active, not persistent, and so is every parent.
    bool IsActive() const
    {
        if (m_IsActiveCached <= 1)
            return m_IsActiveCached != 0;
        return ComputeActive();
    }
    bool IsSelfActive() const { return m_IsActive != 0; }
    // Moves on whenever a game object's kept active state is dropped: while it stays, every game
    // object that answered IsActive true since still does.
    static uint64_t GetActiveStateGeneration() { return s_ActiveStateGeneration.load(std::memory_order_relaxed); }
    void Activate();
    void Deactivate(int32_t deactivateMode);
    void SetActive(bool active);
    void ActivateAwakeRecursively(int32_t deactivateMode);
    void RefreshActiveState();
    // Makes the next IsActive recompute the state (after loading).
    void InvalidateActiveCache() const { DropActiveState(); }
    // What IsActive would work out once the parent's state is known (true for a root or a parent
    // without a game object): a new copy's, set top-down as its tree is made.
    bool SetActiveStateUnder(bool parentActive) const
    {
        m_IsActiveCached = m_IsActive != 0 && !IsPersistent() && parentActive ? 1 : 0;
        return m_IsActiveCached != 0;
    }
    void WillDestroyGameObject();
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsDestroying() const { return (m_ActivationState & kBeingDestroyed) != 0; }

    // Layer, tag and lists.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    void UpdateActiveGameObjectList();
    bool IsInActiveList() const { return m_ActiveListNode.IsInList(); }

    // Messages.
    void SendMessageAny(const MessageIdentifier& message, MessageArgument& argument);
    bool WillHandleMessage(const MessageIdentifier& message);
    void UpdateSupportedMessages();
    // The same after one listed component's own messages may have changed (a script's).
    void UpdateSupportedMessagesOf(Component& component);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }

    int32_t GetSceneHandle() const;
    void CopyFieldsFrom(const GameObject& source);
    void SetIsStatic(bool) {}
    bool GetIsStatic() const { return false; }

    // Reads data stored with version 4 or older ("pair" components) through a streamed reader.
    void ReadLegacyData(StreamedReadTransfer& transfer);

    static void InitializeClass();
    static void CleanupClass();

private:
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer, bool legacyComponents);
    void ActivateAwakeRecursivelyInternal(int32_t deactivateMode, dynamic_array<int32_t>& queue);
    // `maskCurrent`: the supported-messages mask and the class table's bits were worked out from the list as
    // it was before this component came (and the table was there), so the component's own messages complete it.
    void AttachComponent(Component* component, bool awake, bool maskCurrent);
    bool IsMaskCurrent() const { return m_MaskListVersion == m_ListVersion; }
    // Tells every component the new mask.
    void SupportedMessagesChanged();
    // A long list's mask from its table's bits, the changed component's worked out again first.
    void UpdateSupportedMessagesFromTable(Component* changed);
    // The component's part of the supported-messages mask.
    static uint32_t MessageBitsOf(Component& component, int32_t typeIndex);
    // Every change to the component list goes through these, which keep the class table.
    void ComponentInserted(size_t index);
    void ComponentErased(size_t index, const ComponentPair& erased);
    void ComponentListChanged();
    void RefreshComponentTypeIndices();
    void RemoveDuplicateComponentEntries();
    void RepairComponentList(bool alone);
    // Takes a transform merged into the kept one out of the list and out of this object.
    void DropMergedTransform(size_t index);
    void MoveComponentToFront(size_t index);
    // IsActive when the cached state is unset: recomputes and caches it.
    bool ComputeActive() const;
    void DropActiveState() const
    {
        m_IsActiveCached = 0xFF;
        s_ActiveStateGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    dynamic_array<ComponentPair> m_Component;
    // Null until the list is long (ComponentClassTable::kMinComponents).
    ComponentClassTable* m_ClassTable;
    // Moves on with every change to the list; the mask's is the list's when the mask was worked out.
    uint32_t m_ListVersion;
    uint32_t m_MaskListVersion;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    mutable uint8_t m_IsActiveCached;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    GameObjectListNode m_ActiveListNode;

    static std::atomic<uint64_t> s_ActiveStateGeneration;
};

// Moves everything that hangs on the source Transform to the target.
void MergeTransforms(Transform* source, Transform* target, bool copyValues);
