/*
 * Turns animation bindings, which name a property by hashed path and attribute, into BoundCurve
 * records that point at live memory or at a provider, and moves values through those records. A
 * binding is made from text, bound against a transform's game object, then read or written. Custom
 * types go to the provider registered under that number, while component and script fields are
 * searched in sorted tables of name hash and byte offset, built on first use and kept by the
 * cache. The text hash and the hash built up name by name for the tables must agree, or the
 * property is not found.
 */
#include "Modules/Animation/GenericAnimationBindingCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace
{
    GenericAnimationBindingCache* s_Cache = nullptr;

    // The CRC32 state before any byte is hashed. The table walks also take it to mean that there
    // is no parent name, so top-level names get no leading dot.
    const uint32_t kCRCNone = 0xFFFFFFFFu;
    const uint32_t kMetaDontAnimate = 0x800000;
    const uint32_t kMetaTreatAsBool = 0x100;
    const int32_t kDefaultAwakeMode = 16;

    uint32_t HashText(const core::string& text)
    {
        return ComputeCRC32(text.c_str(), text.size());
    }

    // Gives null without a type manager or without such a class, so a caller that may hold a null
    // type has to check that before comparing.
    const ClassDescriptor* AnimatorType()
    {
        TypeManager* types = TypeManager::GetPtr();
        return types != nullptr ? types->ClassNameToType("Animator", false) : nullptr;
    }

    int32_t BindTypeOfNode(const TypeTreeIterator& node)
    {
        const TypeTreeNode& n = node.GetNode();
        if ((n.metaFlags & kMetaDontAnimate) != 0)
            return kUnbound;
        const char* type = node.Type();
        if (std::strcmp(type, "float") == 0)
            return kBindFloat;
        if (std::strcmp(type, "bool") == 0)
            return kBindBool;
        if (std::strcmp(type, "UInt8") == 0 && (n.metaFlags & kMetaTreatAsBool) != 0)
            return kBindBool;
        if (std::strcmp(type, "int") == 0)
            return kBindInt;
        return kUnbound;
    }

    // Walks depth first with an unfinished CRC, so that a node's hash equals the hash of its full
    // dotted name: a child "y" under "m_Size" is hashed as "m_Size.y", the text
    // CreateGenericBinding would hash. The state is passed by value, so siblings start from the
    // same parent state.
    void CollectTableEntries(const TypeTreeIterator& node, uint32_t parentState,
        dynamic_array<GenericAnimationBindingCache::TableEntry>& entries)
    {
        uint32_t state = parentState;
        if (state != kCRCNone)
            state = CRC32Update(state, ".", 1);
        const char* name = node.Name();
        state = CRC32Update(state, name, std::strlen(name));
        const int32_t kind = BindTypeOfNode(node);
        const int32_t offset = node.ByteOffset();
        // Native fields only: offsets with bit 31 lie in a managed instance, -1 is none.
        if (kind != kUnbound && offset >= 0)
            entries.push_back(GenericAnimationBindingCache::TableEntry{CRC32End(state), offset, kind, nullptr});
        // Children are visited even when the node itself has no kind: a struct is unbound, yet its
        // float members get entries.
        for (TypeTreeIterator child = node.Children(); child; child = child.Next())
            CollectTableEntries(child, state, entries);
    }

    // Element type codes of the managed runtime.
    const int kScriptTypeValueType = 0x11;
    const int kScriptTypeClass = 0x12;
    // Marks an offset inside the managed instance. The value -1, used for no offset, has this bit
    // set too and must be ruled out before the bit is tested.
    const uint32_t kManagedOffsetBit = 0x80000000u;

    // The attribute that keeps a script field out of animation; null without the module's assembly.
    ScriptingClassPtr NotKeyableAttributeClass()
    {
        const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
        return classes != nullptr ? classes->notKeyableAttribute : nullptr;
    }

    // Searches the class and then its parents, so a field of a derived class wins over one of the
    // same name in a base.
    ScriptingFieldPtr FindScriptField(ScriptingClassPtr klass, const char* name)
    {
        for (; klass != nullptr; klass = ScriptingApi::ClassParent(klass))
            if (ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, name))
                return field;
        return nullptr;
    }

    bool IsEnumField(ScriptingFieldPtr field)
    {
        ScriptingTypePtr type = ScriptingApi::FieldType(field);
        if (type == nullptr || ScriptingApi::TypeKind(type) != kScriptTypeValueType)
            return false;
        ScriptingClassPtr klass = ScriptingApi::TypeClass(type);
        return klass != nullptr && ScriptingApi::ClassIsEnum(klass);
    }

    // State shared by the recursion of CollectScriptTableEntries. The chain holds pointers to
    // names, not copies, so the type tree has to stay alive during the walk.
    struct ScriptTableWalk
    {
        ScriptingClassPtr instanceClass;
        ScriptingClassPtr notKeyable;
        // Field names from the top-level field down to the current node.
        dynamic_array<const char*> chain{kMemTempAlloc};
        dynamic_array<GenericAnimationBindingCache::TableEntry> entries{kMemTempAlloc};
    };

    // The kind a value field of a script binds as: 0 when a field on its chain is not keyable;
    // an int whose field is an enum binds as an enum when every name on the chain was found.
    int32_t ScriptValueKind(const ScriptTableWalk& walk, int32_t kind)
    {
        ScriptingClassPtr klass = walk.instanceClass;
        ScriptingFieldPtr field = nullptr;
        // Each name is looked up in the class of the field before it. For the chain "a", "b", the
        // first is sought in the instance's class and the second in the class of a's type, so the
        // attribute on "a" also keeps "a.b" out.
        for (const char* name : walk.chain)
        {
            field = klass != nullptr ? FindScriptField(klass, name) : nullptr;
            // Without a matching managed field neither the attribute nor an enum type can be told,
            // so the kind from the tree stands.
            if (field == nullptr)
                return kind;
            if (walk.notKeyable != nullptr && ScriptingApi::FieldHasAttribute(field, walk.notKeyable))
                return kUnbound;
            ScriptingTypePtr type = ScriptingApi::FieldType(field);
            klass = type != nullptr ? ScriptingApi::TypeClass(type) : nullptr;
        }
        return kind == kBindInt && field != nullptr && IsEnumField(field) ? kBindEnum : kind;
    }

    // A top-level object-reference field whose class stands for a native class other than
    // MonoBehaviour and Object; null otherwise.
    const ClassDescriptor* ScriptReferenceType(const ScriptTableWalk& walk, ScriptingFieldPtr field)
    {
        if (field == nullptr || ScriptingApi::FieldOffset(field) == -1)
            return nullptr;
        if (walk.notKeyable != nullptr && ScriptingApi::FieldHasAttribute(field, walk.notKeyable))
            return nullptr;
        ScriptingTypePtr type = ScriptingApi::FieldType(field);
        if (type == nullptr || ScriptingApi::TypeKind(type) != kScriptTypeClass)
            return nullptr;
        const ClassDescriptor* native = Scripting::GetNativeTypeFromManagedClass(ScriptingApi::TypeClass(type));
        if (native == nullptr || native == TypeOf<MonoBehaviour>() || native == TypeOf<Object>())
            return nullptr;
        return native;
    }

    // Hashes names as CollectTableEntries does. Value nodes must lie in the managed instance and
    // pass ScriptValueKind; object references are taken at the top level only.
    void CollectScriptTableEntries(const TypeTreeIterator& node, uint32_t parentState, ScriptTableWalk& walk)
    {
        uint32_t state = parentState;
        if (state != kCRCNone)
            state = CRC32Update(state, ".", 1);
        const char* name = node.Name();
        state = CRC32Update(state, name, std::strlen(name));
        walk.chain.push_back(name);
        const int32_t offset = node.ByteOffset();
        // Script fields only: their offsets carry bit 31 and lie in the managed instance. Reference
        // nodes record no address; the managed field's own offset stands for theirs.
        const bool inInstance = offset != -1 && (uint32_t(offset) & kManagedOffsetBit) != 0;
        const bool reference = offset == -1 && walk.chain.size() == 1 && std::strncmp(node.Type(), "PPtr<", 5) == 0;
        if (inInstance || reference)
        {
            // Clears the marker bit: 0x80000018 becomes 0x18, 24 bytes into the instance. For a
            // reference node at -1 the result goes unused, because a PPtr type has no value kind
            // and takes the other branch.
            const int32_t stored = int32_t(uint32_t(offset) & ~kManagedOffsetBit);
            const int32_t kind = BindTypeOfNode(node);
            if (kind == kBindFloat || kind == kBindBool || kind == kBindInt)
            {
                const int32_t scriptKind = ScriptValueKind(walk, kind);
                if (scriptKind != kUnbound)
                    walk.entries.push_back(
                        GenericAnimationBindingCache::TableEntry{CRC32End(state), stored, scriptKind, nullptr});
            }
            else if (walk.chain.size() == 1)
            {
                ScriptingFieldPtr field = FindScriptField(walk.instanceClass, name);
                if (const ClassDescriptor* referenced = ScriptReferenceType(walk, field))
                    walk.entries.push_back(GenericAnimationBindingCache::TableEntry{CRC32End(state),
                        ScriptingApi::FieldOffset(field), kBindScriptObjectReference, referenced});
            }
        }
        for (TypeTreeIterator child = node.Children(); child; child = child.Next())
            CollectScriptTableEntries(child, state, walk);
        walk.chain.pop_back();
    }

    // An object in memory (scripts made at run time have negative IDs), else the persistent one.
    Object* BindingCacheResolveInstanceID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        if (Object* object = Object::FindInstanceIDInMemory(instanceID, true))
            return object;
        return Object::IDToPointer(instanceID);
    }

    // The script component on the game object whose managed class is the script's or derives from it.
    MonoBehaviour* FindScriptComponent(const GenericBinding& binding, Transform& transform)
    {
        MonoScript* script = dynamic_ludex_cast<MonoScript>(BindingCacheResolveInstanceID(binding.script));
        GameObject* gameObject = transform.GetGameObjectPtr();
        if (script == nullptr || script->GetClass() == nullptr || gameObject == nullptr)
            return nullptr;
        ScriptingClassPtr scriptClass = script->GetClass();
        // The first match in component order wins, so with two behaviours of one script the curves
        // go to the earlier one.
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(gameObject->GetComponentAtIndex(i));
            if (behaviour == nullptr || behaviour->GetClass() == nullptr)
                continue;
            ScriptingClassPtr klass = behaviour->GetClass();
            if (klass == scriptClass || ScriptingApi::ClassIsSubclassOf(klass, scriptClass))
                return behaviour;
        }
        return nullptr;
    }

    // A script field named by the whole attribute text whose type is an enum: its curve steps.
    bool IsEnumScriptField(int32_t scriptInstanceID, const core::string& attribute, const ClassDescriptor* type)
    {
        if (scriptInstanceID == 0 || !type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            return false;
        MonoScript* script = dynamic_ludex_cast<MonoScript>(BindingCacheResolveInstanceID(scriptInstanceID));
        if (script == nullptr || script->GetClass() == nullptr)
            return false;
        ScriptingFieldPtr field = FindScriptField(script->GetClass(), attribute.c_str());
        return field != nullptr && IsEnumField(field);
    }

    // Looks up the hash and points out at base plus offset. The base must be what the table's
    // offsets count from: the component for native tables, the managed instance for script tables.
    // The owner is the engine object to wake later. out.customBinding is not set here and has to
    // be null on entry, because the float getter and setter try it first.
    const ClassDescriptor* BindFromTable(const GenericAnimationBindingCache::BindingTable& table,
        const GenericBinding& binding, uint8_t* base, Object* owner, BoundCurve& out)
    {
        const GenericAnimationBindingCache::TableEntry* begin = table.entries;
        const GenericAnimationBindingCache::TableEntry* end = table.entries + table.count;
        // Relies on the table being sorted by hash. Among equal hashes it lands on the first, the
        // one met first in the tree.
        const GenericAnimationBindingCache::TableEntry* found = std::lower_bound(begin, end, binding.attribute,
            [](const GenericAnimationBindingCache::TableEntry& e, uint32_t hash) { return e.hash < hash; });
        if (found == end || found->hash != binding.attribute)
        {
            out.bindType = kUnbound;
            return nullptr;
        }
        out.targetObject = owner;
        out.targetPtr = base + found->offset;
        out.bindType = found->bindType;
        if (!binding.isObjectReference)
        {
            switch (found->bindType)
            {
                case kBindFloat: return TypeOf<float>();
                case kBindBool: return TypeOf<bool>();
                case kBindInt:
                case kBindEnum: return TypeOf<int>();
                default: break;
            }
        }
        else if (found->bindType == kBindScriptObjectReference)
            return found->referencedType;
        // The name was found but the binding asks for another sort of value, such as a float curve
        // on an object reference. The fields filled in above are reset, so out does not look
        // bound.
        out.targetPtr = nullptr;
        out.targetObject = nullptr;
        out.bindType = kUnbound;
        return nullptr;
    }
}

GenericAnimationBindingCache::GenericAnimationBindingCache()
    : m_Registrations(kMemDynamicArray)
    , m_Providers(kMemDynamicArray)
    , m_NativeTables(kMemDynamicArray)
    , m_ScriptTables(kMemDynamicArray)
{
    m_IsActiveHash = ComputeCRC32("m_IsActive", 10);
    m_Providers.resize_initialized(kMaxCustomBindingTypes, nullptr);
    m_NativeTables.resize_initialized(GetRuntimeTypeArray().count, nullptr);
}

// A table is one raw block with its entries behind the header, so a single free releases both.
// Providers are not owned and are left alone.
GenericAnimationBindingCache::~GenericAnimationBindingCache()
{
    for (BindingTable* table : m_NativeTables)
        if (table != nullptr)
            LUDEX_FREE(kMemAnimation, table);
    ClearScriptBindingTables();
}

// Script tables are found by class pointer, so they have to go before their classes are unloaded:
// a new class at the same address would match old offsets. Bound curves do not point into the
// tables, and BindScript rebuilds them on demand.
void GenericAnimationBindingCache::ClearScriptBindingTables()
{
    for (BindingTable* table : m_ScriptTables)
        LUDEX_FREE(kMemAnimation, table);
    m_ScriptTables.clear_dealloc();
}

// Accepts numbers from 1 to kMaxCustomBindingTypes - 1 and silently ignores others; 0 marks a
// binding without a provider. Providers are stored by number, so registering a number twice
// replaces the provider for both types. CreateGenericBinding tries registrations in the order
// added. Only the pointer is kept, so the provider must outlive its use.
void GenericAnimationBindingCache::RegisterIAnimationBinding(const ClassDescriptor* type, int32_t customType,
    IAnimationBinding* binding)
{
    if (type == nullptr || customType <= 0 || customType >= kMaxCustomBindingTypes)
        return;
    m_Registrations.push_back(Registration{type, customType});
    m_Providers[customType] = binding;
}

// Tries the special forms in order: muscle names of the Animator, then the registered providers
// whose type fits. If none takes the attribute, the plain hashed binding stands. A null type keeps
// ID -1 and skips these steps.
void GenericAnimationBindingCache::CreateGenericBinding(const core::string& path, const ClassDescriptor* type,
    int32_t scriptInstanceID, const core::string& attribute, bool isObjectReference, GenericBinding& out) const
{
    out.path = HashText(path);
    out.attribute = HashText(attribute);
    out.typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
    out.customType = 0;
    out.isObjectReference = isObjectReference;
    out.script = scriptInstanceID;
    out.customFlags = 0;
    if (type == nullptr)
        return;
    // Recorded now, while the attribute text is at hand; the binding itself keeps only its hash.
    if (!isObjectReference && IsEnumScriptField(scriptInstanceID, attribute, type))
        out.customFlags = 1;
    if (!isObjectReference && type == AnimatorType())
    {
        const int32_t index = kinetra::GetMuscleCurveIndex(out.attribute);
        if (index >= 0)
        {
            out.attribute = uint32_t(index);
            out.customType = kAnimatorAttributeCustomType;
            return;
        }
    }
    for (const Registration& registration : m_Registrations)
    {
        IAnimationBinding* provider = m_Providers[registration.customType];
        if (provider == nullptr || !type->IsDerivedFrom(registration.type))
            continue;
        // The provider works on a copy, so one that declines cannot leave half-made changes in
        // out.
        GenericBinding candidate = out;
        if (provider->ResolvePath(attribute, isObjectReference, candidate))
        {
            out = candidate;
            out.path = HashText(path);
            out.customType = uint8_t(registration.customType);
            return;
        }
    }
}

// Writes out only on success; on failure it keeps its earlier contents and null is returned.
const ClassDescriptor* GenericAnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform,
    BoundCurve& out)
{
    const ClassDescriptor* type = FindTypeByPersistentTypeID(binding.typeID);
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (type == nullptr || gameObject == nullptr || binding.customType >= kMaxCustomBindingTypes)
        return nullptr;
    IAnimationBinding* provider = m_Providers[binding.customType];
    // A script's curves go to the behaviour of that script, not to the first behaviour of the object.
    Component* target = type == TypeOf<MonoBehaviour>()
        ? FindScriptComponent(binding, transform)
        : gameObject->QueryComponentByType(type);
    if (provider == nullptr || target == nullptr)
        return nullptr;
    BoundCurve provisional;
    provisional.bindType = binding.customType;
    provisional.customBinding = provider;
    provisional.targetObject = target;
    const ClassDescriptor* valueType = provider->BindProperty(*target, binding, provisional.propertyIndex);
    if (valueType != nullptr)
        out = provisional;
    return valueType;
}

// Makes a table from the type tree of one sample object. A null instance selects native offsets,
// otherwise those inside the managed instance are taken. The walk starts at the root's children,
// so the root's name is not part of any hash. The caller keeps the table and has to free it.
GenericAnimationBindingCache::BindingTable* GenericAnimationBindingCache::BuildBindingTable(const ClassDescriptor* type,
    Object& object, ScriptingObjectPtr instance, ScriptingClassPtr scriptClass)
{
    TypeTree tree(kMemTempAlloc);
    dynamic_array<TableEntry> entries(kMemTempAlloc);
    if (instance == nullptr)
    {
        GenerateTypeTree(&object, 0, tree);
        for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
            CollectTableEntries(child, kCRCNone, entries);
    }
    else
    {
        // The script's tree records its fields' offsets inside the managed instance.
        GenerateTypeTree(&object, 0, tree);
        ScriptTableWalk walk;
        walk.instanceClass = ScriptingApi::ObjectClass(instance);
        walk.notKeyable = NotKeyableAttributeClass();
        for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
            CollectScriptTableEntries(child, kCRCNone, walk);
        entries.swap(walk.entries);
    }
    // BindFromTable's binary search needs this order. A stable sort keeps equal hashes in tree
    // order, so the same entry wins each time.
    std::stable_sort(entries.begin(), entries.end(), [](const TableEntry& a, const TableEntry& b) {
        return a.hash < b.hash;
    });
    // Header and entries share one allocation. With no entries a table is still made and cached,
    // so the tree is not generated again at the next bind.
    const size_t bytes = sizeof(BindingTable) + sizeof(TableEntry) * entries.size();
    BindingTable* table = static_cast<BindingTable*>(LUDEX_MALLOC_ALIGNED(kMemAnimation, bytes, 16));
    table->scriptClass = scriptClass;
    table->type = type;
    table->count = uint32_t(entries.size());
    // The entries begin right after the header, so the size of BindingTable has to remain a
    // multiple of TableEntry's alignment.
    table->entries = reinterpret_cast<TableEntry*>(table + 1);
    std::copy(entries.begin(), entries.end(), table->entries);
    return table;
}

// The table comes from the first component bound for the type and is reused for others, since it
// holds only offsets and the base address is passed on each bind.
const ClassDescriptor* GenericAnimationBindingCache::BindComponent(const GenericBinding& binding, Transform& transform,
    BoundCurve& out)
{
    const ClassDescriptor* type = FindTypeByPersistentTypeID(binding.typeID);
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (type == nullptr || gameObject == nullptr)
        return nullptr;
    Component* component = gameObject->QueryComponentByType(type);
    if (component == nullptr)
        return nullptr;
    const uint32_t index = type->GetRuntimeTypeIndex();
    // Covers an index beyond the types counted by the constructor. With 650 slots and index 700
    // the array grows to at least 701, and null slots mean not built yet.
    if (index >= m_NativeTables.size())
        m_NativeTables.resize_initialized(std::max<size_t>(GetRuntimeTypeArray().count, index + 1), nullptr);
    if (m_NativeTables[index] == nullptr)
        m_NativeTables[index] = BuildBindingTable(type, *component, nullptr, nullptr);
    return BindFromTable(*m_NativeTables[index], binding, reinterpret_cast<uint8_t*>(component), component, out);
}

const ClassDescriptor* GenericAnimationBindingCache::BindGeneric(const GenericBinding& binding, Transform& transform,
    BoundCurve& out)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, out);
    const ClassDescriptor* type = FindTypeByPersistentTypeID(binding.typeID);
    if (type == TypeOf<GameObject>())
    {
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || transform.GetGameObjectPtr() == nullptr)
            return nullptr;
        out.targetPtr = nullptr;
        out.bindType = kBindGameObjectActive;
        out.customBinding = nullptr;
        out.targetObject = transform.GetGameObjectPtr();
        return TypeOf<bool>();
    }
    // Without the null check an unknown type ID would equal a missing Animator class, as both are
    // null. The match reports a float but leaves out untouched, so there is no new address to use.
    if (type != nullptr && type == AnimatorType())
        return TypeOf<float>();
    if (type == TypeOf<MonoBehaviour>())
        return BindScript(binding, transform, out);
    return BindComponent(binding, transform, out);
}

// Native tables hold only value kinds, so an object reference curve needs a provider or a script
// field; other bindings are refused.
const ClassDescriptor* GenericAnimationBindingCache::BindPPtrGeneric(const GenericBinding& binding,
    Transform& transform, BoundCurve& out)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, out);
    if (FindTypeByPersistentTypeID(binding.typeID) == TypeOf<MonoBehaviour>())
        return BindScript(binding, transform, out);
    return nullptr;
}

// Tables are kept by the behaviour's own class, not the class of the binding's script, because a
// derived class can add fields of its own.
const ClassDescriptor* GenericAnimationBindingCache::BindScript(const GenericBinding& binding, Transform& transform,
    BoundCurve& out)
{
    MonoBehaviour* behaviour = FindScriptComponent(binding, transform);
    if (behaviour == nullptr)
        return nullptr;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingClassPtr scriptClass = behaviour->GetClass();
    if (instance == nullptr || scriptClass == nullptr)
        return nullptr;
    BindingTable* table = nullptr;
    for (BindingTable* candidate : m_ScriptTables)
        if (candidate->scriptClass == scriptClass)
            table = candidate;
    if (table == nullptr)
    {
        table = BuildBindingTable(TypeOf<MonoBehaviour>(), *behaviour, instance, scriptClass);
        m_ScriptTables.push_back(table);
    }
    // The curve gets a raw address inside the managed instance, so it holds only while that
    // instance exists and stays in place.
    return BindFromTable(*table, binding, reinterpret_cast<uint8_t*>(instance), behaviour, out);
}

GenericAnimationBindingCache* GetGenericAnimationBindingCache()
{
    return s_Cache;
}

// A second call keeps the existing cache and its registrations. The constructor sizes its array
// from the runtime type array, so types should be set up first.
void InitializeGenericAnimationBindingCache()
{
    if (s_Cache == nullptr)
        s_Cache = LUDEX_NEW(GenericAnimationBindingCache, kMemAnimation)();
}

void CleanupGenericAnimationBindingCache()
{
    if (s_Cache == nullptr)
        return;
    LUDEX_DELETE(s_Cache, kMemAnimation);
    s_Cache = nullptr;
}

void CreateTransformBinding(const core::string& path, int32_t channel, GenericBinding& out)
{
    out.path = HashText(path);
    out.attribute = uint32_t(channel);
    out.script = 0;
    out.typeID = TypeOf<Transform>()->GetPersistentTypeID();
    out.customType = 0;
    out.isObjectReference = false;
}

// Recognises what CreateGenericBinding writes for a muscle name, where the attribute is a curve
// index instead of a hash.
bool IsMuscleBinding(const GenericBinding& binding)
{
    const ClassDescriptor* animator = AnimatorType();
    return animator != nullptr && binding.typeID == animator->GetPersistentTypeID() &&
        binding.customType == kAnimatorAttributeCustomType;
}

// An unbound curve reads as 0. The address is not checked, so a built-in kind requires a
// successful bind to an object that still exists.
float GetBoundCurveFloatValue(const BoundCurve& curve)
{
    // A record with a provider is its provider's, whatever its kind number.
    if (curve.customBinding != nullptr)
        return curve.customBinding->ReadFloat(curve);
    switch (curve.bindType)
    {
        case kBindBool: return *static_cast<const uint8_t*>(curve.targetPtr) != 0 ? 1.0f : 0.0f;
        case kBindFloat: return *static_cast<const float*>(curve.targetPtr);
        case kBindInt:
        case kBindEnum: return float(*static_cast<const int32_t*>(curve.targetPtr));
        case kBindGameObjectActive: return static_cast<GameObject*>(curve.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default: break;
    }
    return 0.0f;
}

// True means memory was changed directly and the object has not been told. False covers no change,
// no write, and targets that receive the value through a call, so it is not a sign of failure.
bool SetBoundCurveFloatValue(const BoundCurve& curve, float value)
{
    if (curve.customBinding != nullptr)
    {
        curve.customBinding->WriteFloat(curve, value);
        return false;
    }
    switch (curve.bindType)
    {
        case kBindBool:
        {
            uint8_t* stored = static_cast<uint8_t*>(curve.targetPtr);
            // Values within 0.001 of zero count as off: 0.0005 gives 0, while 0.5 and -1 give 1.
            // NaN fails both comparisons and gives 0.
            const uint8_t next = (value > 0.001f || value < -0.001f) ? 1 : 0;
            const bool changed = *stored != next;
            *stored = next;
            return changed;
        }
        case kBindFloat:
        {
            float* stored = static_cast<float*>(curve.targetPtr);
            // NaN equals nothing, so it counts as a change on each write; 0 and -0 compare equal
            // and count as none.
            const bool changed = !(*stored == value);
            *stored = value;
            return changed;
        }
        case kBindInt:
        case kBindEnum:
        {
            // Round half up; NaN writes nothing, values beyond int range clamp.
            if (std::isnan(value))
                return false;
            // 2.5 gives x = 3 and the result 3. -2.5 gives x = -2, then -2.99999994, cut to -2.
            // -2.75 gives x = -2.25, then -3.24999994, cut to -3. The constant is just below 1 so
            // that a whole negative x stays where it is.
            const float x = value + 0.5f;
            const double whole = x >= 0.0f ? std::trunc(double(x)) : std::trunc(double(x) - 0.99999994);
            // Clamping precedes the cast, because converting an out-of-range double to int is
            // undefined in C++. 3e9 becomes INT32_MAX.
            const int32_t next = whole >= 2147483647.0 ? INT32_MAX
                : whole <= -2147483648.0
                ? INT32_MIN
                : int32_t(whole);
            int32_t* stored = static_cast<int32_t*>(curve.targetPtr);
            const bool changed = *stored != next;
            *stored = next;
            return changed;
        }
        case kBindGameObjectActive:
            static_cast<GameObject*>(curve.targetObject)->SetActive(value > 0.001f || value < -0.001f);
            return false;
        default: break;
    }
    return false;
}

// Gives 0 for an empty field, for an ID that resolves to no object, and for a curve with neither a
// script reference nor a provider.
int32_t GetBoundCurveObjectReference(const BoundCurve& curve)
{
    if (curve.bindType == kBindScriptObjectReference)
    {
        ScriptingObjectPtr wrapper = *static_cast<ScriptingObjectPtr*>(curve.targetPtr);
        const int32_t id = wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
        return id != 0 && BindingCacheResolveInstanceID(id) != nullptr ? id : 0;
    }
    return curve.customBinding != nullptr ? curve.customBinding->ReadObjectReference(curve) : 0;
}

bool SetBoundCurveObjectReference(const BoundCurve& curve, int32_t instanceID)
{
    if (curve.bindType == kBindScriptObjectReference)
    {
        ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(curve.targetPtr);
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForInstanceID(instanceID);
        if (*slot == wrapper)
            return false;
        // The slot lies in a managed object, so the write goes through the scripting API instead
        // of a plain assignment; a garbage collector may need to learn of it.
        ScriptingApi::StoreReference(slot, wrapper);
        return true;
    }
    if (curve.customBinding != nullptr)
        curve.customBinding->WriteObjectReference(curve, instanceID);
    return false;
}

// Direct writes by the setters go unnoticed by the object, so waking it afterwards lets it take up
// the new values. For script fields the target is the behaviour, not the managed instance.
void AwakeBoundTarget(const BoundCurve& curve)
{
    if (curve.targetObject != nullptr)
        curve.targetObject->AwakeFromLoad(kDefaultAwakeMode);
}
