/*
 * Keeps a game object's component list in step with the state derived from it: the mask of
 * supported messages, the cached active state and, for long lists, a class table that replaces
 * linear searches. Code that changes the list reports it through ComponentInserted,
 * ComponentErased or ComponentListChanged, which raise m_ListVersion; mask updates and running
 * message walks compare versions to notice a change. Activation walks the transform children
 * first, collects the components to wake by instance ID and wakes them once the walk is done.
 * Active objects are linked into one of two shared lists, tagged or untagged. Reading stored data
 * refills the component list, and AwakeFromLoad then brings the mask and the list membership up to
 * date.
 */
#include "Runtime/GameObjects/GameObject.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/ComponentClassTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

LUDEX_IMPLEMENT_CLASS_FULL(GameObject, EditorExtension, 1, "", &GameObject::ProduceWithComponentRoom, false, false,
    &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(GameObject)

namespace
{
    const char* const kSource = "Runtime/BaseClasses/GameObject";
    // Created on first use and null again after CleanupClass.
    ActiveGameObjectLists* s_ActiveLists = nullptr;

    // A game object read from disk recomputes its active state when it wakes.
    void InvalidateLoadedGameObject(Object& object)
    {
        if (object.Is<GameObject>())
            static_cast<GameObject&>(object).InvalidateActiveCache();
    }
    // The comma expression runs the setter during static initialization; the bool only gives it a
    // place to run.
    const bool s_BeforeAwakeFromDiskSet =
        (AwakeFromLoadQueue::SetBeforeAwakeFromDiskCallback(&InvalidateLoadedGameObject), true);

    // The result tells the caller whether the object was a game object and so was handled here.
    bool RepairLoadedGameObjectAlone(Object& object)
    {
        if (!object.Is<GameObject>())
            return false;
        static_cast<GameObject&>(object).RepairAlone();
        return true;
    }
    const bool s_RepairAloneSet = (AwakeFromLoadQueue::SetRepairAloneCallback(&RepairLoadedGameObjectAlone), true);

    // An empty list is a sentinel linked to itself, so inserting and removing never meet a null
    // neighbour. The null object tells the sentinel from a game object's node.
    void InitList(GameObjectListNode& sentinel)
    {
        sentinel.next = &sentinel;
        sentinel.previous = &sentinel;
        sentinel.object = nullptr;
    }
}

// May be called repeatedly: GetActiveGameObjectLists calls it on each use, and lists that exist
// already are kept.
void GameObject::InitializeClass()
{
    if (s_ActiveLists)
        return;
    s_ActiveLists = LUDEX_NEW(ActiveGameObjectLists, kMemBaseObject)();
    InitList(s_ActiveLists->tagged);
    InitList(s_ActiveLists->untagged);
}

void GameObject::CleanupClass()
{
    if (!s_ActiveLists)
        return;
    LUDEX_DELETE(s_ActiveLists, kMemBaseObject);
    s_ActiveLists = nullptr;
}

ActiveGameObjectLists& GetActiveGameObjectLists()
{
    GameObject::InitializeClass();
    return *s_ActiveLists;
}

// The node must not be in a list, since its own links are overwritten. Inserting A and then B
// after a sentinel S gives S, B, A.
void GameObjectListNode::InsertAfter(GameObjectListNode& where)
{
    next = where.next;
    previous = &where;
    where.next->previous = this;
    where.next = this;
}

void GameObjectListNode::RemoveFromList()
{
    // A null next marks a node that is in no list, so a second removal does nothing.
    if (!next)
        return;
    previous->next = next;
    next->previous = previous;
    next = nullptr;
    previous = nullptr;
}

ComponentPair MakeComponentPair(Component* component)
{
    // An empty slot gets an index far outside the class ranges: as unsigned it is 2147483648, and
    // for a class at index 10 with 5 descendants the range test compares 2147483638 with 5 and
    // fails.
    if (!component)
        return ComponentPair{int32_t(0x80000000), nullptr};
    return ComponentPair{int32_t(component->GetRuntimeTypeIndex()), component};
}

std::atomic<uint64_t> GameObject::s_ActiveStateGeneration{0};

// An m_IsActiveCached of 0xFF means the active state was never worked out; 0 and 1 are real
// answers. RefreshActiveState, CopyFieldsFrom and the activation walk treat the three cases
// differently.
GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_Component(label)
    , m_ClassTable(nullptr)
    , m_ListVersion(0)
    , m_MaskListVersion(0)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(0)
    , m_IsActiveCached(0xFF)
    , m_ActivationState(kIdle)
    , m_SupportedMessages(0)
{
    m_ActiveListNode.object = this;
}

// Puts the object and room for one component pair into a single block, so the list can start out
// on memory that belongs to the object's own allocation.
Object* GameObject::ProduceWithComponentRoom(MemLabelId label, ObjectCreationMode mode)
{
    // Rounds the object's size up to the alignment of a pair: a size of 180 with an alignment of 8
    // would give (180 + 7) & ~7 = 184.
    constexpr size_t kRoomOffset = (sizeof(GameObject) + alignof(ComponentPair) - 1) & ~(alignof(ComponentPair) - 1);
    void* memory = MallocInternal(kRoomOffset + sizeof(ComponentPair),
        alignof(GameObject) > 16 ? alignof(GameObject) : 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    GameObject* go = new (memory) GameObject(label, mode);
    ComponentPair* room = reinterpret_cast<ComponentPair*>(static_cast<char*>(memory) + kRoomOffset);
    // The list is given a range of one element and emptied at once, because no pair has been
    // constructed in the room yet.
    go->m_Component.assign_external(room, room + 1);
    go->m_Component.clear();
    return go;
}

GameObject::~GameObject()
{
    // Must happen before the memory goes, or the neighbours in the active list would keep pointing
    // at this node.
    m_ActiveListNode.RemoveFromList();
    if (m_ClassTable)
        LUDEX_DELETE(m_ClassTable, GetMemoryLabel());
}

uint64_t GameObject::GetComponentListVisits()
{
    return t_ComponentListVisits;
}

// Call after the insertion, with the index in the new list. When the list first reaches
// kMinComponents, ComponentListChanged builds the table and raises the version a second time.
// AddComponentInternal and AddTransformComponent rely on that: the new table has no message bits
// yet, and a difference of 2 sends them to the full mask update.
void GameObject::ComponentInserted(size_t index)
{
    ++m_ListVersion;
    if (m_ClassTable)
        m_ClassTable->Inserted(m_Component.data(), m_Component.size(), index);
    else if (m_Component.size() >= ComponentClassTable::kMinComponents)
        ComponentListChanged();
}

// Call after the erase, with the index the pair used to have. A table is kept even when the list
// shrinks below kMinComponents.
void GameObject::ComponentErased(size_t index, const ComponentPair& erased)
{
    ++m_ListVersion;
    if (m_ClassTable)
        m_ClassTable->Erased(m_Component.data(), m_Component.size(), index, erased);
}

// For changes that are not a single insert or erase, such as pairs overwritten in place. The table
// is rebuilt from the whole list, and the mask counts as out of date until the next update.
void GameObject::ComponentListChanged()
{
    ++m_ListVersion;
    if (!m_ClassTable && m_Component.size() >= ComponentClassTable::kMinComponents)
        m_ClassTable = LUDEX_NEW(ComponentClassTable, GetMemoryLabel())(GetMemoryLabel());
    if (m_ClassTable)
        m_ClassTable->Rebuild(m_Component.data(), m_Component.size());
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name ? name : "", GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Super::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            pair.component->SetHideFlags(flags);
}

// Compares pointers, so a null argument finds the first empty slot. A hit in the third slot (i =
// 2) counts 3 visits, a miss counts the whole list.
int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
        {
            t_ComponentListVisits += i + 1;
            return int(i);
        }
    t_ComponentListVisits += m_Component.size();
    return -1;
}

// A null question goes to the linear search even when there is a table, so it is answered by
// whether the list has an empty slot.
bool GameObject::HoldsComponent(const Component* component) const
{
    return m_ClassTable && component ? m_ClassTable->Holds(component) : GetComponentIndex(component) >= 0;
}

int GameObject::FindComponentIndexDerivedFrom(const ClassDescriptor* type) const
{
    if (m_ClassTable)
        return m_ClassTable->FirstDerivedFrom(type);
    // A class and its descendants have consecutive type indices, so one unsigned comparison tests
    // the range. For a class at 10 with a count of 5, index 12 gives 2 and matches, while index 9
    // wraps around to 4294967295 and does not.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (uint32_t(m_Component[i].typeIndex) - type->runtimeTypeIndex < type->descendantCount)
        {
            t_ComponentListVisits += i + 1;
            return int(i);
        }
    t_ComponentListVisits += m_Component.size();
    return -1;
}

Component* GameObject::QueryComponentByType(const ClassDescriptor* type) const
{
    const int index = FindComponentIndexDerivedFrom(type);
    return index >= 0 ? m_Component[index].component : nullptr;
}

// Matches the class itself only; a component of a derived class is passed over, unlike in
// QueryComponentByType.
Component* GameObject::QueryComponentExactType(const ClassDescriptor* type) const
{
    if (m_ClassTable)
    {
        const int index = m_ClassTable->FirstOfClass(type->runtimeTypeIndex);
        return index >= 0 ? m_Component[index].component : nullptr;
    }
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (uint32_t(m_Component[i].typeIndex) == type->runtimeTypeIndex)
        {
            t_ComponentListVisits += i + 1;
            return m_Component[i].component;
        }
    t_ComponentListVisits += m_Component.size();
    return nullptr;
}

Transform* GameObject::QueryTransform() const
{
    // The transform is the first component (ReplaceTransformComponent relies on it): a short list
    // answers from its first entry without the search, which would stop there too.
    const ClassDescriptor* type = TypeOf<Transform>();
    if (!m_ClassTable && !m_Component.empty() &&
        uint32_t(m_Component[0].typeIndex) - type->runtimeTypeIndex < type->descendantCount)
    {
        ++t_ComponentListVisits;
        return static_cast<Transform*>(m_Component[0].component);
    }
    return static_cast<Transform*>(QueryComponentByType(type));
}

// The component must be in the list already. maskCurrent is the caller's word that the mask was
// right for the list before this one insertion.
void GameObject::AttachComponent(Component* component, bool awake, bool maskCurrent)
{
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    // A long list takes the new component's messages into the mask instead of working it out again
    // from every component: the result is the same while the mask was current. Such an add only
    // sets bits, so a run of adds tells the components of a change at most once a bit.
    if (maskCurrent && m_ClassTable && (m_ActivationState & kBeingDestroyed) == 0)
        UpdateSupportedMessagesFromTable(component);
    else
        UpdateSupportedMessages();
    // Waking comes last, so the component already has its game object, its hide flags and an
    // up-to-date message mask.
    if (awake)
        component->AwakeFromLoad(IsActive() ? 8 : 0);
}

// Whether the mask is current has to be asked before the insertion, which makes it out of date. A
// version exactly one higher afterwards proves that nothing but this insertion happened: from 7 to
// 8 the table's bits can be extended, while 9 means the table was just built and the mask must be
// worked out in full.
void GameObject::AddComponentInternal(Component* component, bool awake)
{
    const uint32_t version = m_ListVersion;
    const bool maskCurrent = IsMaskCurrent();
    m_Component.push_back(MakeComponentPair(component));
    ComponentInserted(m_Component.size() - 1);
    AttachComponent(component, awake, maskCurrent && m_ListVersion == version + 1);
}

// Goes in at the front, because QueryTransform looks at the first entry and
// ReplaceTransformComponent overwrites index 0.
void GameObject::AddTransformComponent(Transform* transform, bool awake)
{
    const uint32_t version = m_ListVersion;
    const bool maskCurrent = IsMaskCurrent();
    m_Component.insert(m_Component.begin(), MakeComponentPair(transform));
    ComponentInserted(0);
    AttachComponent(transform, awake, maskCurrent && m_ListVersion == version + 1);
}

// Leaves the message mask, the hide flags and the waking to later steps. The mask is out of date
// until UpdateSupportedMessages runs, as it does in AwakeFromLoad.
void GameObject::AppendComponentNoAwake(Component* component)
{
    m_Component.push_back(MakeComponentPair(component));
    ComponentInserted(m_Component.size() - 1);
    component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(int i)
{
    // Copied, since the erase reuses the slot and both the component and its type index are needed
    // afterwards.
    const ComponentPair erased = m_Component[i];
    Component* component = erased.component;
    // A long list's table drops the bits of a component no longer listed: a current mask stays current.
    const bool maskCurrent = m_ClassTable && IsMaskCurrent();
    m_Component.erase(m_Component.begin() + i);
    ComponentErased(size_t(i), erased);
    // Taken after the erase: a handler of the message below may change the list again, and then
    // the table's shortcut no longer applies.
    const uint32_t version = m_ListVersion;
    if (component)
    {
        // The component is already out of the list, so the message reaches only the remaining
        // ones, with the removed component as its argument.
        component->SetGameObjectInternal(nullptr);
        MessageArgument argument(component, TypeOf<Component>());
        SendMessageAny(kOnDidRemoveComponent, argument);
    }
    if (maskCurrent && m_ListVersion == version && (m_ActivationState & kBeingDestroyed) == 0)
        UpdateSupportedMessagesFromTable(nullptr);
    else
        UpdateSupportedMessages();
}

// For a component whose own supported messages changed. Only its bits are replaced if the table
// holds it and the mask is current; otherwise the bits of the whole list are worked out again.
void GameObject::UpdateSupportedMessagesOf(Component& component)
{
    if (m_ClassTable && IsMaskCurrent() && (m_ActivationState & kBeingDestroyed) == 0 &&
        m_ClassTable->Holds(&component))
        UpdateSupportedMessagesFromTable(&component);
    else
        UpdateSupportedMessages();
}

// Needs the table, with correct bits for the components other than the changed one. Null means
// that no component has new bits and only the combined mask is read again, as after a removal.
void GameObject::UpdateSupportedMessagesFromTable(Component* changed)
{
    const uint32_t old = m_SupportedMessages;
    if (changed)
        m_ClassTable->SetMessageBits(changed, MessageBitsOf(*changed, MakeComponentPair(changed).typeIndex));
    m_SupportedMessages = m_ClassTable->MessageMask();
    m_MaskListVersion = m_ListVersion;
    if (m_SupportedMessages != old)
        SupportedMessagesChanged();
}

// Joins what the component itself reports with the messages its class handles natively.
uint32_t GameObject::MessageBitsOf(Component& component, int32_t typeIndex)
{
    return component.GetSupportedMessages(typeIndex) | GetMessageHandler().GetNativeMessageMask(uint32_t(typeIndex));
}

// Overwrites the pairs in place, so the table must be rebuilt from the new indices at the end.
void GameObject::RefreshComponentTypeIndices()
{
    for (ComponentPair& pair : m_Component)
        pair.typeIndex = pair.component ? int32_t(pair.component->GetRuntimeTypeIndex()) : 0;
    ComponentListChanged();
}

// Active means that the own flag is set, the object is not persistent and the parent's game
// object, if there is one, is active too. Asking the parent carries the question up the hierarchy:
// a flag of 1 under an inactive parent is cached as 0.
bool GameObject::ComputeActive() const
{
    bool result = m_IsActive != 0 && !IsPersistent();
    m_IsActiveCached = result ? 1 : 0;
    Transform* transform = QueryTransform();
    if (transform && transform->GetParent() && transform->GetParent()->GetGameObjectPtr() && result)
    {
        result = transform->GetParent()->GetGameObject().IsActive();
        m_IsActiveCached = result ? 1 : 0;
    }
    return result;
}

// Under an inactive parent the flag is set but the walk finds no change, so the components wake
// only when the parent becomes active.
void GameObject::Activate()
{
    if (IsActive())
        return;
    if (m_ActivationState & kBeingDestroyed)
    {
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, GetInstanceID(),
            "GameObjects can not be made active when they are being destroyed.");
        return;
    }
    m_IsActive = 1;
    ActivateAwakeRecursively(0);
}

// The flag is cleared before the walk, which works the state out again from it. An object that is
// inactive only because of its parent just loses its flag: its components hear nothing, and it
// stays inactive when the parent is activated.
void GameObject::Deactivate(int32_t deactivateMode)
{
    if (IsActive())
    {
        m_IsActive = 0;
        ActivateAwakeRecursively(deactivateMode);
    }
    else
        m_IsActive = 0;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

void GameObject::RefreshActiveState()
{
    // A state never worked out would count as changed in the walk and wake the components, so such
    // an object is left alone.
    if (m_IsActiveCached != 0xFF)
        ActivateAwakeRecursively(0);
}

// The walk sets the new states and only collects the components to wake; the first awake call
// therefore finds the whole subtree updated. Components being deactivated are told during the walk
// itself.
void GameObject::ActivateAwakeRecursively(int32_t deactivateMode)
{
    dynamic_array<int32_t> queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    // By ID: an awake call may destroy components queued after it.
    for (int32_t instanceID : queue)
        if (Object* object = Object::IDToPointerThreadSafe(instanceID, false))
            object->AwakeFromLoad(8);
}

void GameObject::ActivateAwakeRecursivelyInternal(int32_t deactivateMode, dynamic_array<int32_t>& queue)
{
    // Stops a component's callback from starting a second walk on an object whose first one is
    // still running.
    if (m_ActivationState &
        (kActivatingChildren | kActivatingComponents | kDeactivatingChildren | kDeactivatingComponents))
    {
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, GetInstanceID(),
            "GameObject is already being activated or deactivated.");
        return;
    }
    bool nowActive;
    bool changed;
    // With no earlier answer to compare, the state counts as changed and the components are told.
    if (m_IsActiveCached == 0xFF)
    {
        nowActive = IsActive();
        changed = true;
    }
    else
    {
        // The old answer must be read before it is dropped. An object already inactive through its
        // own flag stays unchanged when its parent is deactivated, so its components are not told
        // twice.
        const bool wasActive = m_IsActiveCached != 0;
        DropActiveState();
        nowActive = IsActive();
        changed = wasActive != nowActive;
    }
    m_ActivationState = nowActive ? kActivatingChildren : kDeactivatingChildren;

    // The object's own state is settled above, because each child asks its parent when it works
    // out its state. Children come before the own components: a parent P with children A and B
    // queues the components of A, then B, then P.
    if (Transform* transform = QueryTransform())
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            Transform& child = transform->GetChild(i);
            if (GameObject* go = child.GetGameObjectPtr())
                go->ActivateAwakeRecursivelyInternal(deactivateMode, queue);
        }
    }

    // The children are visited even without a change here, but the own components and the active
    // list are touched only on a real change.
    if (changed)
    {
        m_ActivationState = nowActive ? kActivatingComponents : kDeactivatingComponents;
        // Goes by index and reads the size on each pass, since a component's Deactivate may change
        // the list.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (!component)
                continue;
            if (nowActive)
            {
                component->SetGameObjectInternal(this);
                queue.push_back(component->GetInstanceID());
            }
            else
                component->Deactivate(deactivateMode);
        }
        if (nowActive)
            UpdateActiveGameObjectList();
        else
            m_ActiveListNode.RemoveFromList();
    }
    m_ActivationState = kIdle;
}

// The state is set before the components are told, so that from then on Activate refuses and mask
// updates leave the mask at 0.
void GameObject::WillDestroyGameObject()
{
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component)
            m_Component[i].component->WillDestroyComponent();
}

void GameObject::SetLayer(uint32_t layer)
{
    // The argument is unsigned, so a negative number converted to it is rejected here too. The old
    // layer is kept and no message is sent.
    if (layer >= 32)
    {
        LogFormattedWithMode(kLogModeError, kSource, __LINE__, GetInstanceID(),
            "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    MessageArgument argument;
    SendMessageAny(kOnLayersChanged, argument);
}

// A change between zero and another value moves an active object to the other list. Tag changes
// are announced with the same message as layer changes.
void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveGameObjectList();
    MessageArgument argument;
    SendMessageAny(kOnLayersChanged, argument);
}

// The node is unlinked first because InsertAfter overwrites its links. An inactive object ends up
// in neither list.
void GameObject::UpdateActiveGameObjectList()
{
    m_ActiveListNode.RemoveFromList();
    if (!IsActive())
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    m_ActiveListNode.InsertAfter(m_Tag != 0 ? lists.tagged : lists.untagged);
}

// Sends the message to the listed components in order, and stops as soon as a handler has
// destroyed the game object. The restriction check only logs a warning; the message is still sent.
void GameObject::SendMessageAny(const MessageIdentifier& message, MessageArgument& argument)
{
    if (GetExecutionRestrictions() & kExecutionRestrictionInsideAwakeOrValidate)
        LogFormattedWithMode(kLogModeScriptingWarning, kSource, __LINE__, GetInstanceID(),
            "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");
    // The wrapper, held on the stack, outlives the game object: destruction clears its native pointer.
    const ScriptingObjectPtr wrapper = GetCachedScriptingObject();
    const bool hadWrapper = wrapper != nullptr;
    // Copied to the stack, because once the object is gone its members may not be read; the test
    // below uses only stack values and the address in this.
    const int32_t self = GetInstanceID();
    // A handler may destroy the game object: with a wrapper its native pointer is cleared, without one
    // only the instance ID tells.
    auto destroyed = [&]() {
        return (hadWrapper && ScriptingObjectGetNativePtr(wrapper) == nullptr) ||
            Object::FindInstanceIDInMemory(self, false) != this;
    };
    const MessageHandler& handler = GetMessageHandler();
    size_t i = 0;
    if (m_ClassTable && !(hadWrapper && ScriptingObjectGetNativePtr(wrapper) == nullptr))
    {
        // A long list goes straight to the components whose classes have the message: the one component
        // of each such class, or the walk from the first to the last of them. Once a handler changes the
        // list, the walk goes on below as it would have from there.
        ComponentClassTable::Receivers receivers;
        m_ClassTable->FindReceivers(handler, message.messageID, receivers);
        const uint32_t version = m_ListVersion;
        // Counts the receivers still to be served, so the walk ends at the last one and not at the
        // end of the list. With receivers at 3 and 9 of 40 components, a walk from the first looks
        // at seven entries.
        size_t left = receivers.count;
        for (size_t next = 0; left > 0 && (!receivers.singles || next < receivers.singleCount); ++next)
        {
            i = receivers.singles ? receivers.single[next] : size_t(receivers.first) + next;
            if (i >= m_Component.size())
                break;
            ++t_ComponentListVisits;
            // A copy, since the handler may change the list and move its entries.
            const ComponentPair pair = m_Component[i];
            if (!pair.component || !handler.WillHandleMessage(uint32_t(pair.typeIndex), message.messageID))
                continue;
            handler.HandleMessage(pair.component, uint32_t(pair.typeIndex), message.messageID, argument);
            if (destroyed())
                return;
            // Leaves before counting this receiver as served. Even if it was the last one, left
            // stays above 0, and the plain loop goes on to components the handler has just added
            // behind it.
            if (m_ListVersion != version)
                break;
            --left;
        }
        if (left == 0)
            return;
        // Continues behind the entry just served: after a change made at index 4 the plain loop
        // starts at 5, or at the end if the list has become shorter.
        i = std::min(i + 1, m_Component.size());
    }
    // The size is read on each pass, so components appended by a handler get the message as well.
    for (; i < m_Component.size(); ++i)
    {
        ++t_ComponentListVisits;
        const ComponentPair pair = m_Component[i];
        if (pair.component && handler.WillHandleMessage(uint32_t(pair.typeIndex), message.messageID))
        {
            handler.HandleMessage(pair.component, uint32_t(pair.typeIndex), message.messageID, argument);
            if (destroyed())
                return;
        }
    }
}

// Asks in two steps: whether the component's class takes the message, then whether this particular
// component has a callback for it.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (const ComponentPair& pair : m_Component)
    {
        if (!pair.component || !handler.WillHandleMessage(uint32_t(pair.typeIndex), message.messageID))
            continue;
        if (handler.HasMessageCallback(pair.component, uint32_t(pair.typeIndex), message))
            return true;
    }
    return false;
}

// Works the mask out from the whole list and refreshes the table's bits on the way, which is what
// later updates from the table alone build on.
void GameObject::UpdateSupportedMessages()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_ActivationState & kBeingDestroyed)
    {
        // Left unknown: the table's bits are not worked out here.
        m_MaskListVersion = m_ListVersion - 1;
        // During destruction only the message handler is told; the components get no
        // SupportedMessagesDidChange.
        if (old != 0)
            GetMessageHandler().NoteReceiversChanged();
        return;
    }
    t_ComponentListVisits += m_Component.size();
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
        {
            const uint32_t bits = MessageBitsOf(*pair.component, pair.typeIndex);
            m_SupportedMessages |= bits;
            if (m_ClassTable)
                m_ClassTable->SetMessageBits(pair.component, bits);
        }
    m_MaskListVersion = m_ListVersion;
    if (m_SupportedMessages != old)
        SupportedMessagesChanged();
}

// Each component is given the combined mask of the whole object, not just its own bits.
void GameObject::SupportedMessagesChanged()
{
    GetMessageHandler().NoteReceiversChanged();
    t_ComponentListVisits += m_Component.size();
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            pair.component->SupportedMessagesDidChange(m_SupportedMessages);
}

// Goes by the scene of the hierarchy's root, then by the active scene; -1 means there is neither.
int32_t GameObject::GetSceneHandle() const
{
    if (Transform* transform = QueryTransform())
        if (LudexScene* scene = transform->GetRoot().GetSceneInternal())
            return scene->GetHandle();
    if (LudexScene* active = GetRuntimeSceneManager().GetActiveScene())
        return active->GetHandle();
    return -1;
}

// Copies the plain fields but no components, and sends no message. The active list is not touched
// here; AwakeFromLoad sorts the object into it.
void GameObject::CopyFieldsFrom(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    // A name held under the same label is shared rather than copied.
    if (source.GetMemoryLabel().identifier == GetMemoryLabel().identifier)
        m_Name.Assign(source.m_Name);
    else
        SetName(source.GetName());
    // A state never worked out (a new copy's) has nothing to drop.
    if (m_IsActiveCached != 0xFF)
        DropActiveState();
}

void GameObject::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Dropping the state must come first, since the list update below asks IsActive.
    if (awakeMode == 3)
        DropActiveState();
    UpdateSupportedMessages();
    UpdateActiveGameObjectList();
}

// Puts a new transform into the old one's place in the list, the hierarchy and the scene, and
// destroys the old one. The list must not be empty, and its first entry must be the transform.
void GameObject::ReplaceTransformComponent(Transform* newTransform, bool awake)
{
    Transform* old = static_cast<Transform*>(m_Component[0].component);
    // The hierarchy slot is handed over below, so there has to be one.
    if (!old->HasHierarchy())
        old->CreateHierarchyForTree();
    if (Transform* parent = old->GetParent())
    {
        // Overwrites the slot in place, which keeps the order of the siblings.
        for (Transform*& slot : parent->GetChildrenInternal())
            if (slot == old)
                slot = newTransform;
        newTransform->SetParentInternal(parent);
        old->SetParentInternal(nullptr);
    }
    else if (LudexScene* scene = old->GetSceneInternal())
    {
        LudexScene::RemoveRoot(*old);
        LudexScene::AddRoot(*scene, *newTransform);
    }
    // The swap moves the whole child list at once; the children still name the old transform as
    // parent until the loop below.
    old->GetChildrenInternal().swap(newTransform->GetChildrenInternal());
    for (Transform* child : newTransform->GetChildrenInternal())
        child->SetParentInternal(newTransform);
    // Only the owner of the slot changes. The index stays the same, so the transform data in the
    // hierarchy need not move.
    const TransformAccess access = old->GetTransformAccessNoSync();
    access.hierarchy->owners[access.index] = newTransform;
    newTransform->SetTransformAccessInternal(access);
    m_Component[0] = MakeComponentPair(newTransform);
    ComponentListChanged();
    // The old transform gives up its game object and its hierarchy slot before it is destroyed,
    // because both now belong to the new one.
    old->SetGameObjectInternal(nullptr);
    old->SetTransformAccessInternal(TransformAccess{nullptr, 0});
    newTransform->WriteBackTRS();
    if (UI::RectTransform* rect = dynamic_ludex_cast<UI::RectTransform>(newTransform))
        rect->SetAnchoredPositionWithoutNotification(
            Vector2f(rect->GetSerializedPosition().x, rect->GetSerializedPosition().y));
    // Passes false because an entry was replaced and not added: the mask may still hold bits of
    // the old transform and must be worked out in full.
    AttachComponent(newTransform, awake, false);
    Object::DestroyObject(old);
    newTransform->RecalculateSystemInterests();
    GetTransformHierarchyChangeDispatch().DispatchSingle(*access.hierarchy, access.index,
        kHierarchyEventTransformReplaced);
}

namespace
{
    // Element of the stored component list; "pair" elements of old data also carry a class ID.
    struct StoredComponent
    {
        LUDEX_DECLARE_SERIALIZE(ComponentPair)
        PPtr<Component> component;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(component, "component");
        }
    };

    // The first value is read to keep the position in the data right but is not used; the type
    // index comes from the component itself.
    struct LegacyComponentPair
    {
        LUDEX_DECLARE_SERIALIZE(pair)
        int32_t first = 0;
        PPtr<Component> second;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
}

// The order of the transfers is the order of the stored fields and must stay the same for reading
// and writing. legacyComponents chooses the layout of the component list.
template<class TransferFunction>
void GameObject::TransferFields(TransferFunction& transfer, bool legacyComponents)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    // The component list is left out when an object is being copied; only the fields below are
    // transferred then.
    if ((transfer.GetFlags() & TransferInstructionFlags::CopyingObject) == 0)
    {
        if (legacyComponents)
        {
            dynamic_array<LegacyComponentPair> pairs(kMemTempAlloc);
            transfer.Transfer(pairs, "m_Component", 0x10000041);
            transfer.Align();
            if constexpr (TransferFunction::kIsReading)
            {
                m_Component.clear();
                m_Component.reserve(pairs.size());
                // References that give no component are dropped here, while the newer layout below
                // keeps them as empty slots.
                for (const LegacyComponentPair& pair : pairs)
                    if (Component* component = pair.second)
                        m_Component.push_back(MakeComponentPair(component));
            }
        }
        else
        {
            dynamic_array<StoredComponent> stored(kMemTempAlloc);
            if constexpr (!TransferFunction::kIsReading)
            {
                // Writing and remapping work on a temporary list of references filled from the
                // current components.
                stored.resize_initialized(m_Component.size());
                for (size_t i = 0; i < m_Component.size(); ++i)
                    stored[i].component = PPtr<Component>(m_Component[i].component);
            }
            transfer.Transfer(stored, "m_Component", 0x10000041);
            transfer.Align();
            if constexpr (TransferFunction::kIsReading)
            {
                // Looked up without loading: a read on the loading thread must not integrate objects.
                m_Component.clear();
                m_Component.reserve(stored.size());
                for (const StoredComponent& s : stored)
                    m_Component.push_back(MakeComponentPair(static_cast<Component*>(
                        ResolveImmediateReference(s.component.GetInstanceID(), transfer.IsLoadingThread()))));
            }
            else if (transfer.IsRemapPPtrTransfer())
            {
                if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
                {
                    if (transfer.IsReadingPPtr())
                    {
                        // The temporary list was filled from m_Component above, so both have the
                        // same length and order.
                        for (size_t i = 0; i < m_Component.size(); ++i)
                            m_Component[i] = MakeComponentPair(stored[i].component);
                        ComponentListChanged();
                    }
                }
            }
        }
        // Both layouts fill the list without reporting it; here the version and the class table
        // catch up.
        if constexpr (TransferFunction::kIsReading)
            RefreshComponentTypeIndices();
    }
    transfer.Transfer(m_Layer, "m_Layer");
    if constexpr (TransferFunction::kIsReading)
    {
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        m_Name.Assign(name.c_str(), name.size(), GetMemoryLabel());
    }
    else
    {
        core::string name = core::string_ref(m_Name.c_str());
        transfer.Transfer(name, "m_Name");
        transfer.Align();
    }
    transfer.Transfer(m_Tag, "m_Tag");
    if constexpr (TransferFunction::kIsReading)
    {
        // Read as a byte: stored data may hold any value there.
        uint8_t active = 0;
        transfer.Transfer(active, "m_IsActive");
        // Keeps the flag at 0 or 1: a stored 7 becomes 1.
        m_IsActive = active != 0 ? 1 : 0;
    }
    else
    {
        bool active = m_IsActive != 0;
        transfer.Transfer(active, "m_IsActive");
    }
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    TransferFields(transfer, transfer.IsOldVersion(5));
}

// Uses the pair layout whatever version the data reports.
void GameObject::ReadLegacyData(StreamedReadTransfer& transfer)
{
    TransferFields(transfer, true);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(GameObject)
