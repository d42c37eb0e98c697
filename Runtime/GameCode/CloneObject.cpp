#include "Runtime/GameCode/CloneObject.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    // Transfer options: the write leaves out transform links; the read and the remap mark a
    // cloning read and skip serialization callbacks.
    constexpr uint32_t kCloneWriteFlags = TransferInstructionFlags::CopyingObject;
    constexpr uint32_t kCloneReadFlags = 0x10000000u | TransferInstructionFlags::CopyingObject |
        TransferInstructionFlags::SkipSerializationCallbacks;
    constexpr uint32_t kCloneRemapFlags = TransferInstructionFlags::CopyingObject |
        TransferInstructionFlags::SkipSerializationCallbacks;

    // A temporary array on the stack up to about 2,000 bytes, otherwise a temporary allocation.
    template<class T, size_t kStackBytes = 2000>
    class TempArray
    {
    public:
        explicit TempArray(size_t count)
            : m_Data(count * sizeof(T) < kStackBytes
                      ? m_Stack
                      : static_cast<T*>(LUDEX_MALLOC(kMemTempAlloc, count * sizeof(T))))
        {
        }
        ~TempArray()
        {
            if (m_Data != m_Stack)
                LUDEX_FREE(kMemTempAlloc, m_Data);
        }
        TempArray(const TempArray&) = delete;
        TempArray& operator=(const TempArray&) = delete;
        T& operator[](size_t i) { return m_Data[i]; }
        T* data() { return m_Data; }

    private:
        T m_Stack[kStackBytes / sizeof(T)];
        T* m_Data;
    };

    bool SourceLess(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
    {
        return a.first < b.first;
    }

    const std::pair<int32_t, int32_t>* FindPair(const TempRemapTable& table, int32_t source)
    {
        auto it = std::lower_bound(table.begin(), table.end(), std::pair<int32_t, int32_t>(source, 0), SourceLess);
        return it != table.end() && it->first == source ? &*it : nullptr;
    }

    // Sources made one after another come in falling ID order (IDs count down): reversing is enough.
    void SortBySource(TempRemapTable& table)
    {
        if (std::is_sorted(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first > b.first; }))
            std::reverse(table.begin(), table.end());
        else
            std::sort(table.begin(), table.end(), SourceLess);
    }

    // The copies in the table's order, while each is the object its ID names: valid as long as the
    // ID map's change count stays at changes (none erased or replaced since the copies entered).
    struct CopyPointers
    {
        explicit CopyPointers(MemLabelId label) : objects(label) {}
        dynamic_array<Object*> objects;
        uint64_t changes = 0;
        bool valid = false;
        // Every copy is a new game object or plain transform that got no state: its hide flags are
        // clear as it was made.
        bool stateless = false;
    };

    // Game objects and plain transforms are copied whole when they are made: they get no state.
    bool IsStatelessType(const ClassDescriptor* type)
    {
        return type == TypeOf<Transform>() || type == TypeOf<GameObject>();
    }
    bool IsStatelessCopy(const Object& source)
    {
        return IsStatelessType(source.GetType());
    }

    // The unlocked lookup of FindInstanceIDInMemory, inline: the clone looks copies up by ID once
    // state or awake code may have destroyed or replaced some.
    Object* FindLive(int32_t instanceID)
    {
        return PPtr<Object>::FromInstanceID(instanceID);
    }

    Transform* GetResultTransform(Object* result)
    {
        if (GameObject* go = dynamic_ludex_cast<GameObject>(result))
            return go->QueryTransform();
        if (Component* component = dynamic_ludex_cast<Component>(result))
            return component->GetGameObjectPtr() ? component->GetGameObjectPtr()->QueryTransform() : nullptr;
        return nullptr;
    }

    // Clearing the hide flags changes nothing on a game object or a plain transform whose flags are
    // clear already, nor on a game object that holds only such transforms: their classes keep
    // Object's and GameObject's SetHideFlags. Any other object takes the call.
    struct HideFlagsCheck
    {
        uint32_t transformType = TypeOf<Transform>()->runtimeTypeIndex;
        uint32_t gameObjectType = TypeOf<GameObject>()->runtimeTypeIndex;

        bool AlreadyClear(const Object& clone) const
        {
            if (clone.GetHideFlags() != 0)
                return false;
            const uint32_t type = clone.GetRuntimeTypeIndex();
            if (type == transformType)
                return true;
            if (type != gameObjectType)
                return false;
            const GameObject& go = static_cast<const GameObject&>(clone);
            for (int i = 0; i < go.GetComponentCount(); ++i)
            {
                const Component* component = go.GetComponentAtIndex(i);
                if (component && (component->GetRuntimeTypeIndex() != transformType || component->GetHideFlags() != 0))
                    return false;
            }
            return true;
        }
    };

    void AppendCloneSuffix(Object& result)
    {
        core::string name(result.GetName());
        name += "(Clone)";
        result.SetName(name.c_str());
    }
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t oldInstanceID, uint32_t /*metaFlags*/)
{
    const std::pair<int32_t, int32_t>* pair = FindPair(m_Table, oldInstanceID);
    return pair ? pair->second : oldInstanceID;
}

Object* ProduceClone(Object& object)
{
    const ClassDescriptor* type = object.GetType();
    return Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

// Appends the pairs of the subtree's copies to table; copies (when given) gets the copies at the
// same places. The pairs of a subtree whose sources come in falling ID order (made one after
// another: IDs count down) go in back to front, so the table needs no sort: true then.
static bool CloneHierarchy(Transform& root, TempRemapTable& table, TempRemapTable* stateful, CopyPointers* copies)
{
    const TransformAccess access = root.GetTransformAccess();
    TransformHierarchy* source = access.hierarchy;
    if (!source)
    {
        root.CreateHierarchyForTree();
        source = root.GetTransformAccess().hierarchy;
    }
    const int32_t sourceIndex = root.GetTransformAccess().index;
    const uint32_t n = uint32_t(source->subtreeSize[sourceIndex]);

    TransformHierarchy* hierarchy = CreateTransformHierarchy(n, kMemTransform);
    const uint64_t keep = GetTransformChangeDispatch().GetClassFilteredSystems();
    const uint32_t keepHierarchy = GetTransformHierarchyChangeDispatch().GetClassFilteredSystems();
    TransformHierarchy::CopySubtreeToNewHierarchy(*source, sourceIndex, *hierarchy, keep,
        Transform::GetHasChangedSystemMask(), keepHierarchy, true);

    TempArray<Transform*> sourceOwners(n);
    TempArray<GameObject*> copiedGameObjects(n);
    TempArray<int32_t> sourceToNew(source->capacity);
    size_t objectCount = 0;
    for (int32_t s = sourceIndex, i = 0; i < int32_t(n); ++i, s = source->nextInOrder[s])
        objectCount += 1 + size_t(source->owners[s]->GetGameObject().GetComponentCount());
    const size_t first = table.size();
    table.resize_initialized(first + objectCount);
    std::pair<int32_t, int32_t>* pairs = table.data() + first;
    if (copies)
        copies->objects.resize_uninitialized(first + objectCount);
    Object** copyAt = copies ? copies->objects.data() + first : nullptr;

    // The copies take their IDs in creation order and enter the maps together once all exist
    // (nothing looks them up by ID before that; the object lock is held throughout).
    TempArray<Object*> produced(objectCount);
    size_t producedCount = 0;
    int32_t nextID = Object::AllocateInstanceIDs(objectCount);
    bool falling = first == 0;
    int32_t lastSource = 0;
    // A plain transform's copy holds its side block in its own block: one allocation fewer.
    const ClassDescriptor* transformType = TypeOf<Transform>();
    auto produce = [&](const Object& from, const ClassDescriptor* type) {
        Object* object = type == transformType
            ? Object::ProduceWith(&Transform::ProduceWithSideRoom, type, nextID, kMemBaseObject,
                  kCreateObjectFromNonMainThread)
            : Object::Produce(type, type, nextID, kMemBaseObject, kCreateObjectFromNonMainThread);
        const size_t at = objectCount - 1 - producedCount;
        pairs[at] = std::make_pair(from.GetInstanceID(), nextID);
        if (copyAt)
            copyAt[at] = object;
        falling = falling && (producedCount == 0 || from.GetInstanceID() < lastSource);
        lastSource = from.GetInstanceID();
        nextID -= 2;
        produced[producedCount++] = object;
        return object;
    };
    // The copies' parents and active states as they are made: parents come first in order, and
    // each copy's state is what its awake call would work out by asking the parent.
    TempArray<uint8_t> active(n);
    for (int32_t k = 0; k != -1; k = hierarchy->nextInOrder[k])
    {
        Transform* sourceTransform = hierarchy->owners[k];
        GameObject& sourceGO = sourceTransform->GetGameObject();
        sourceOwners[size_t(k)] = sourceTransform;
        sourceToNew[size_t(sourceTransform->GetTransformAccessNoSync().index)] = k;
        const int32_t parent = k == 0
            ? -1
            : sourceToNew[size_t(sourceTransform->GetParent()->GetTransformAccessNoSync().index)];
        hierarchy->parentIndex[k] = parent;

        GameObject* go = static_cast<GameObject*>(produce(sourceGO, TypeOf<GameObject>()));
        go->CopyFieldsFrom(sourceGO);
        copiedGameObjects[size_t(k)] = go;
        active[size_t(k)] = go->SetActiveStateUnder(parent == -1 || active[size_t(parent)] != 0);
        Transform* transform = nullptr;  // the copy of the source's transform
        for (int i = 0; i < sourceGO.GetComponentCount(); ++i)
        {
            Component* component = sourceGO.GetComponentAtIndex(i);
            const ClassDescriptor* type = component->GetType();
            Component* copy = static_cast<Component*>(produce(*component, type));
            go->AppendComponentNoAwake(copy);
            if (component == sourceTransform)
                transform = static_cast<Transform*>(copy);
            if (stateful && !IsStatelessType(type))
                stateful->push_back(std::make_pair(component->GetInstanceID(), copy->GetInstanceID()));
        }
        hierarchy->owners[k] = transform;
    }
    Object::AddToMapsBatch(produced.data(), producedCount);
    if (!falling)
        std::reverse(pairs, pairs + objectCount);  // creation order, for the sort
    if (copies)
        copies->changes = Object::GetIDMapChangeCount();

    hierarchy->RebuildTransformLinks(sourceOwners.data(), sourceToNew.data(), 0);

    if (LudexScene* scene = root.GetScene())
    {
        Transform& newRoot = *hierarchy->owners[0];
        LudexScene::AddRoot(*scene, newRoot);
        MoveGameObjectToScene(newRoot.GetGameObject(), scene, nullptr);
        // The move may have switched the root off and on: the states again, top-down.
        for (int32_t k = 0; k != -1; k = hierarchy->nextInOrder[k])
            active[size_t(k)] = copiedGameObjects[size_t(k)]->SetActiveStateUnder(
                k == 0 || active[size_t(hierarchy->parentIndex[k])] != 0);
    }
    GetTransformChangeDispatch().QueueHierarchy(*hierarchy);
    return falling;
}

void CloneGameObjectHierarchy(Transform& root, TempRemapTable& table)
{
    const size_t first = table.size();
    if (CloneHierarchy(root, table, nullptr, nullptr))
        std::reverse(table.begin() + first, table.end());  // creation order
}

// As CollectAndProduceClones; the pairs of copies that get state go to stateful as well, in the
// same order; copies (when given) gets the copies in the table's order, valid when it could.
static void CollectAndProduce(Object& source, TempRemapTable& table, TempRemapTable* stateful, CopyPointers* copies)
{
    table.reserve(64);
    Object::LockObjectCreation();
    Transform* root = nullptr;
    if (GameObject* go = dynamic_ludex_cast<GameObject>(&source))
        root = go->QueryTransform();
    else if (Component* component = dynamic_ludex_cast<Component>(&source))
        root = component->GetGameObjectPtr() ? component->GetGameObjectPtr()->QueryTransform() : nullptr;

    bool sorted = false;
    if (copies)
    {
        copies->valid = false;
        copies->stateless = false;
    }
    if (root)
    {
        sorted = CloneHierarchy(*root, table, stateful, copies);
        if (copies)
            copies->stateless = stateful && stateful->empty();
    }
    else if (Object* clone = ProduceClone(source))
    {
        sorted = table.empty();
        table.push_back(std::make_pair(source.GetInstanceID(), clone->GetInstanceID()));
        if (copies)
        {
            copies->objects.assign(&clone, &clone + 1);
            copies->changes = Object::GetIDMapChangeCount();
        }
        if (stateful && !IsStatelessCopy(source))
            stateful->push_back(table.back());
    }
    Object::UnlockObjectCreation();
    if (sorted)
    {
        if (copies)
            copies->valid = copies->objects.size() == table.size();
    }
    else
        SortBySource(table);
    if (stateful)
        SortBySource(*stateful);
}

void CollectAndProduceClones(Object& source, TempRemapTable& table)
{
    CollectAndProduce(source, table, nullptr, nullptr);
}

static Object* CloneAndCopy(Object& source, TempRemapTable& table, CopyPointers* copies)
{
    TempRemapTable stateful(kMemTempAlloc);
    CollectAndProduce(source, table, &stateful, copies);

    // One block writer carries every copied object's state.
    RemapFunctorTempRemapTable functor(table);
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    // The copies that got state, by ID: only they have references to remap.
    TempArray<int32_t> copied(stateful.size());
    size_t copiedCount = 0;
    for (const std::pair<int32_t, int32_t>& pair : stateful)
    {
        Object* from = FindLive(pair.first);
        if (!from || IsStatelessCopy(*from))
            continue;
        Object* to = FindLive(pair.second);
        if (!to)
            continue;
        copied[copiedCount++] = pair.second;

        size_t size = 0;
        {
            StreamedWriteTransfer write(kCloneWriteFlags, -2);
            CachedWriter& writer = write.GetCachedWriter();
            writer.InitWrite(blocks);
            from->VirtualTransfer(write);
            size = writer.GetPosition();
            writer.CompleteWriting();
        }
        {
            MemoryCacherReadBlocks source(blocks.GetCacheBlocks(), int32_t(size), BlockMemoryCacheWriter::kBlockSize);
            StreamedReadTransfer read(kCloneReadFlags, to->GetMemoryLabel());
            CachedReader& reader = read.GetCachedReader();
            reader.InitRead(source, 0, size);
            to->VirtualTransfer(read);
            const size_t end = reader.End();
            if (reader.IsOutOfBounds() || end != size)
                LUDEX_LOG_ERROR("Error while reading serialized data.");
        }
    }
    // References are remapped once every copy holds its state: a script component makes its
    // managed instance when its copy is read, and a reference to one not read yet would be lost.
    for (size_t i = 0; i < copiedCount; ++i)
    {
        if (Object* to = FindLive(copied[i]))
        {
            PPtrRemapTransfer remap(kCloneRemapFlags, &functor, true);
            to->VirtualTransfer(remap);
        }
    }

    const std::pair<int32_t, int32_t>* result = FindPair(table, source.GetInstanceID());
    return result ? FindLive(result->second) : nullptr;
}

Object* CloneAndCopyObjects(Object& source, TempRemapTable& table)
{
    return CloneAndCopy(source, table, nullptr);
}

static void AwakeClones(Object*& result, const TempRemapTable& table, const CopyPointers* copies)
{
    const int32_t resultID = result ? result->GetInstanceID() : 0;
    int32_t gameObjectID = 0;
    if (Transform* transform = dynamic_ludex_cast<Transform>(result))
        gameObjectID = transform->GetGameObjectInstanceID();

    // The copies' pointers: those made with them while every copy is still the object its ID names,
    // else looked up now (null for a copy already gone). Awake code may destroy or replace copies: a
    // pointer is used only while no entry of the ID map has changed since, otherwise its ID is looked up.
    const size_t count = table.size();
    dynamic_array<Object*> found(kMemTempAlloc);
    Object* const* objects = nullptr;
    uint64_t changes = Object::GetIDMapChangeCount();
    auto lookUp = [&] {
        found.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
            found[i] = FindLive(table[i].second);
        objects = found.data();
        changes = Object::GetIDMapChangeCount();
    };
    if (copies && copies->valid && changes == copies->changes)
        objects = copies->objects.data();
    else
        lookUp();
    const HideFlagsCheck hideFlags;
    if (!copies || !copies->stateless)
        for (size_t i = 0; i < count; ++i)
            if (objects[i] && !hideFlags.AlreadyClear(*objects[i]))
                objects[i]->SetHideFlags(0);
    if (Object::GetIDMapChangeCount() != changes)
        lookUp();
    // The copies wake as loaded objects do: by class group (game objects, then transforms, ...,
    // scripts by execution order), through the pointers while they stand. A tree of game objects
    // and plain transforms alone wakes in that order straight from the pointers.
    if (!AwakeFromLoadQueue::AwakeTwoClasses(objects, count, TypeOf<GameObject>(), TypeOf<Transform>(), changes, 4))
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(objects, count);
        queue.SetPointersLiveAt(changes);
        queue.AwakeAll(4);
    }

    if (gameObjectID != 0)
    {
        GameObject* go = dynamic_ludex_cast<GameObject>(FindLive(gameObjectID));
        result = go ? go->QueryTransform() : nullptr;
    }
    else
        result = FindLive(resultID);
}

void AwakeClonedObjects(Object*& result, const TempRemapTable& table)
{
    AwakeClones(result, table, nullptr);
}

Object* CloneObject(Object& source)
{
    TempRemapTable table(kMemTempAlloc);
    CopyPointers copies(kMemTempAlloc);
    Object* result = CloneAndCopy(source, table, &copies);
    if (!result)
        return nullptr;
    AppendCloneSuffix(*result);
    AwakeClones(result, table, &copies);
    return result;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table(kMemTempAlloc);
    CopyPointers copies(kMemTempAlloc);
    Object* result = CloneAndCopy(source, table, &copies);
    if (!result)
        return nullptr;
    AppendCloneSuffix(*result);
    if (Transform* transform = GetResultTransform(result))
    {
        const bool rect = transform->GetType() == TypeOf<UI::RectTransform>();
        if (rect)
            transform->AwakeFromLoad(0);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        if (rect)
            UI::RectTransform::ApplyAllPendingTransformChanges();
    }
    AwakeClones(result, table, &copies);
    return result;
}
