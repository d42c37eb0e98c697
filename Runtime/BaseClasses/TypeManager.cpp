/*
 * Turns class registrations into a numbered class tree in which every subtree is one contiguous
 * index range. Static constructors chain records and attribute sets into global lists; after
 * Create, registration copies each record into its destination descriptor and fills the ID and
 * name maps. BuildRuntimeTypeTable has to follow registration: it links descriptors into a
 * temporary tree, numbers them, fills the global table and then sets the attribute bits.
 * Derived-type queries read that numbering, so before the first build they return nothing, while
 * ID and name lookups need only the maps.
 */
#include "Runtime/BaseClasses/TypeManager.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    ClassRegistration* g_FirstStatic = nullptr;
    // Points at the link the next record goes into. It and the head are constant-initialised, so
    // constructors in other source files can append in whatever order they run.
    ClassRegistration** g_LastStatic = &g_FirstStatic;
    TypeManager* g_TypeManager = nullptr;
    RuntimeTypeAttributeSet* g_FirstAttributeSet = nullptr;
    RuntimeTypeArray g_RuntimeTypes;

    struct TreeNode
    {
        ClassDescriptor* type;
        int32_t firstChild;
        int32_t nextSibling;
    };

    // Node index of a descriptor while the tree is built; -1 when it has none yet.
    int32_t NodeOf(const ClassDescriptor* t, const dynamic_array<TreeNode>& nodes)
    {
        // While the tree is built, runtimeTypeIndex temporarily holds a node index. It may be
        // stale or undefined, so it counts only if it lies inside the array and that node points
        // back to this descriptor.
        uint32_t i = t->runtimeTypeIndex;
        return i < nodes.size() && nodes[i].type == t ? int32_t(i) : -1;
    }

    int32_t AddNode(ClassDescriptor* t, dynamic_array<TreeNode>& nodes)
    {
        int32_t existing = NodeOf(t, nodes);
        if (existing >= 0)
            return existing;
        int32_t parent = -1;
        // The base is added first, so a parent has a lower node index than its children; the root
        // scan in BuildRuntimeTypeTable depends on that.
        if (t->base)
            parent = AddNode(const_cast<ClassDescriptor*>(t->base), nodes);
        const int32_t index = int32_t(nodes.size());
        nodes.push_back(TreeNode{t, -1, -1});
        t->runtimeTypeIndex = uint32_t(index);
        if (parent < 0)
            return index;
        // Children stay in ascending name order.
        int32_t* link = &nodes[parent].firstChild;
        // Adding B to A, C walks past A and stops at the link to C; B then points to C and A to B.
        // The link is taken after push_back, which may move the array.
        while (*link >= 0 && std::strcmp(nodes[*link].type->className, t->className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[index].nextSibling = *link;
        *link = index;
        return index;
    }

    // Numbers in preorder and returns the subtree's size, the node itself included. With next = 5
    // and two leaf children, the node gets 5, the children 6 and 7, and descendantCount becomes 3,
    // so the subtree fills 5 to 7.
    uint32_t NumberSubtree(int32_t node, uint32_t next, dynamic_array<TreeNode>& nodes)
    {
        ClassDescriptor* t = nodes[node].type;
        t->runtimeTypeIndex = next;
        uint32_t count = 1;
        for (int32_t c = nodes[node].firstChild; c >= 0; c = nodes[c].nextSibling)
            count += NumberSubtree(c, next + count, nodes);
        t->descendantCount = count;
        return count;
    }
}

RuntimeTypeAttributeSet::RuntimeTypeAttributeSet(const void* attributeTypeKey)
    : m_Key(attributeTypeKey), m_Bits{}, m_Next(g_FirstAttributeSet)
{
    g_FirstAttributeSet = this;
}

void AddStaticClassRegistration(ClassRegistration* record)
{
    record->nextStatic = nullptr;
    *g_LastStatic = record;
    g_LastStatic = &record->nextStatic;
}

ClassRegistration* GetFirstStaticClassRegistration()
{
    return g_FirstStatic;
}

uint32_t TypeManager::NameHash::operator()(const char* s) const
{
    uint32_t h = 0x811C9DC5u;
    // Hashes the characters, not the pointer, in step with NameEqual. The unsigned cast gives
    // bytes above 127 the same hash whether or not char is signed.
    for (; *s; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

bool TypeManager::NameEqual::operator()(const char* a, const char* b) const
{
    return std::strcmp(a, b) == 0;
}

TypeManager::TypeManager(RuntimeTypeArray& runtimeTypes)
    : m_RuntimeTypes(runtimeTypes)
    , m_NameToType(kMemHashMap)
    , m_IDToType(kMemHashMap)
    , m_ReservedIDs(kMemHashMap)
    , m_Placeholders(kMemHashMap)
{
}

TypeManager::~TypeManager()
{
    // Only placeholders are owned here; registered descriptors belong to whoever supplied them as
    // a destination.
    for (auto& entry : m_Placeholders)
        LUDEX_DELETE(entry.second, kMemBaseObject);
}

void TypeManager::RegisterType(const ClassRegistration& record)
{
    auto existing = m_IDToType.find(record.persistentTypeID);
    if (existing != m_IDToType.end())
        LUDEX_LOG_AT(kLogModeFatalError | 0x8000, "Runtime/BaseClasses/TypeManager", __LINE__,
            "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            record.persistentTypeID, record.className, existing->second->className);
    auto reserved = m_ReservedIDs.find(record.persistentTypeID);
    if (reserved != m_ReservedIDs.end())
        LUDEX_LOG_AT(kLogModeFatalError | 0x8000, "Runtime/BaseClasses/TypeManager", __LINE__,
            "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            record.persistentTypeID, record.className, reserved->second);

    ClassDescriptor* d = record.destination;
    // The assignment below overwrites the whole descriptor, so its numbering is saved first and
    // put back afterwards.
    const uint32_t index = d->runtimeTypeIndex, descendants = d->descendantCount;
    *d = static_cast<const ClassDescriptor&>(record);
    d->runtimeTypeIndex = index;
    d->descendantCount = descendants;

    m_IDToType[record.persistentTypeID] = d;
    if (record.staticInitialize || record.postInitialize || record.staticCleanup)
        m_StaticFunctions[record.persistentTypeID] = StaticFunctions{record.staticInitialize, record.postInitialize,
            record.staticCleanup};
    // A stripped class stays reachable by ID but not by name. The map keeps the name pointer, not
    // a copy, so the string must outlive the manager's lookups.
    if (!record.isStripped)
        m_NameToType[d->className] = d;
}

void TypeManager::RegisterPseudoType(int32_t persistentTypeID, ClassDescriptor* descriptor, const char* className,
    const char* classNamespace)
{
    ClassRegistration r;
    r.className = className;
    r.classNamespace = classNamespace;
    r.moduleName = "undefined";
    r.persistentTypeID = persistentTypeID;
    r.size = 0;
    r.destination = descriptor;
    // The record can be a local because RegisterType copies its descriptor fields and function
    // pointers and keeps no pointer to the record.
    RegisterType(r);
}

void TypeManager::RegisterAllStaticClasses()
{
    for (ClassRegistration* r = g_FirstStatic; r; r = r->nextStatic)
        RegisterType(*r);
}

void TypeManager::BuildRuntimeTypeTable()
{
    dynamic_array<TreeNode> nodes(kMemTempAlloc);
    nodes.reserve(m_IDToType.size() + 1);
    for (auto& entry : m_IDToType)
        entry.second->runtimeTypeIndex = ClassDescriptor::kUndefinedRuntimeTypeIndex;

    auto root = m_IDToType.find(0);
    if (root != m_IDToType.end())
        AddNode(root->second, nodes);
    // Apart from ID 0, a stripped class enters the tree only as a base of one that isn't stripped;
    // otherwise it stays unnumbered.
    for (auto& entry : m_IDToType)
        if (!entry.second->isStripped)
            AddNode(entry.second, nodes);

    // The indices still hold node positions. They are reset because the numbering loop reads
    // undefined as "not numbered yet".
    for (auto& entry : m_IDToType)
        entry.second->runtimeTypeIndex = ClassDescriptor::kUndefinedRuntimeTypeIndex;
    // Bases outside the ID table (never registered) were pulled into the tree too.
    for (TreeNode& n : nodes)
        n.type->runtimeTypeIndex = ClassDescriptor::kUndefinedRuntimeTypeIndex;

    // Parents precede children in the array and one call numbers a whole subtree, so only roots
    // are still undefined when reached. If the first tree has 5 classes, it takes 0 to 4 and the
    // next starts at 5.
    uint32_t total = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].type->runtimeTypeIndex == ClassDescriptor::kUndefinedRuntimeTypeIndex)
            total += NumberSubtree(int32_t(i), total, nodes);

    const uint32_t capacity = uint32_t(sizeof(m_RuntimeTypes.types) / sizeof(m_RuntimeTypes.types[0]));
    // Types numbered past the table's 2048 entries keep their index but can't be looked up by it.
    m_RuntimeTypes.count = total < capacity ? total : capacity;
    for (uint32_t i = 0; i < capacity; ++i)
        m_RuntimeTypes.types[i] = nullptr;
    for (TreeNode& n : nodes)
        if (n.type->runtimeTypeIndex < capacity)
            m_RuntimeTypes.types[n.type->runtimeTypeIndex] = n.type;
    FillAttributeSets();
}

void TypeManager::FillAttributeSets()
{
    for (RuntimeTypeAttributeSet* set = g_FirstAttributeSet; set; set = set->m_Next)
        for (uint32_t& word : set->m_Bits)
            word = 0;
    for (auto& entry : m_IDToType)
    {
        const ClassDescriptor* t = entry.second;
        // Index 70 sets bit 6 of word 2. Indices from 1024 up have no bit, and Contains answers
        // false for them.
        if (t->runtimeTypeIndex >= RuntimeTypeAttributeSet::kBitCount)
            continue;
        for (uint32_t a = 0; a < t->attributeCount; ++a)
            for (RuntimeTypeAttributeSet* set = g_FirstAttributeSet; set; set = set->m_Next)
                if (set->m_Key == t->attributes[a].typeKey)
                    set->m_Bits[t->runtimeTypeIndex / 32] |= 1u << (t->runtimeTypeIndex % 32);
    }
}

void TypeManager::CallStaticInitializers()
{
    for (auto& entry : m_StaticFunctions)
        if (entry.second.staticInitialize)
            entry.second.staticInitialize();
}

void TypeManager::CallPostInitializers()
{
    for (auto& entry : m_StaticFunctions)
        if (entry.second.postInitialize)
            entry.second.postInitialize();
}

void TypeManager::CallStaticCleanups()
{
    // Initialisers run in ascending persistent ID, the map's order; walking it backwards tears
    // classes down in the opposite order.
    for (auto it = m_StaticFunctions.rbegin(); it != m_StaticFunctions.rend(); ++it)
        if (it->second.staticCleanup)
            it->second.staticCleanup();
}

const ClassDescriptor* TypeManager::FindTypeByPersistentTypeID(int32_t id) const
{
    auto it = m_IDToType.find(id);
    return it != m_IDToType.end() ? it->second : nullptr;
}

const ClassDescriptor* TypeManager::PersistentTypeIDToType(int32_t id)
{
    {
        ReadWriteSpinLock::AutoReadLock lock(m_PlaceholderLock);
        auto it = m_Placeholders.find(id);
        if (it != m_Placeholders.end())
            return it->second;
    }
    ClassDescriptor* placeholder = LUDEX_NEW(ClassDescriptor, kMemBaseObject)();
    placeholder->persistentTypeID = id;
    ReadWriteSpinLock::AutoWriteLock lock(m_PlaceholderLock);
    // Another thread may have added this ID between the two locks. The insert then keeps the
    // earlier entry and this copy is deleted, so callers share one descriptor per ID.
    auto inserted = m_Placeholders.insert(id, placeholder);
    if (!inserted.second)
        LUDEX_DELETE(placeholder, kMemBaseObject);
    return inserted.first->second;
}

const ClassDescriptor* TypeManager::ClassNameToType(const char* name, bool caseInsensitive) const
{
    if (!name)
        return nullptr;
    if (!caseInsensitive)
    {
        auto it = m_NameToType.find(name);
        return it != m_NameToType.end() ? it->second : nullptr;
    }
    // The hash is case-sensitive, so this path has to compare names one by one until the first
    // match.
    for (auto& entry : m_NameToType)
        if (StrICmp(entry.first, name) == 0)
            return entry.second;
    return nullptr;
}

void TypeManager::FindAllDerivedTypes(const ClassDescriptor* type, dynamic_array<const ClassDescriptor*>& out,
    bool onlyNonAbstract) const
{
    if (!type || type->runtimeTypeIndex >= m_RuntimeTypes.count)
        return;
    if (out.capacity() < out.size() + type->descendantCount)
        out.reserve(out.size() + type->descendantCount);
    // The range starts at the type itself, so it is part of its own result unless filtered out as
    // abstract. Index 5 with descendantCount 3 yields 5, 6 and 7, appended after whatever out
    // already holds.
    const uint32_t end = type->runtimeTypeIndex + type->descendantCount;
    for (uint32_t i = type->runtimeTypeIndex; i < end && i < m_RuntimeTypes.count; ++i)
    {
        const ClassDescriptor* t = m_RuntimeTypes.types[i];
        if (t && !(onlyNonAbstract && t->isAbstract))
            out.push_back(t);
    }
}

TypeManager& TypeManager::Get()
{
    return *g_TypeManager;
}
TypeManager* TypeManager::GetPtr()
{
    return g_TypeManager;
}

void TypeManager::Create()
{
    if (!g_TypeManager)
        g_TypeManager = LUDEX_NEW(TypeManager, kMemBaseObject)(g_RuntimeTypes);
}

void TypeManager::Destroy()
{
    LUDEX_DELETE(g_TypeManager, kMemBaseObject);
    g_TypeManager = nullptr;
}

RuntimeTypeArray& GetRuntimeTypeArray()
{
    return g_RuntimeTypes;
}

void RegisterNativeType(const ClassRegistration& record)
{
    TypeManager::Get().RegisterType(record);
}
const ClassDescriptor* FindTypeByPersistentTypeID(int32_t id)
{
    return TypeManager::Get().FindTypeByPersistentTypeID(id);
}
const ClassDescriptor* GetTypeByPersistentTypeID(int32_t id)
{
    return TypeManager::Get().PersistentTypeIDToType(id);
}
const ClassDescriptor* FindManagerTypeByName(const char* name, int32_t caseInsensitive)
{
    // Only exactly 1 asks for case-insensitive matching; a value of 2 is treated as
    // case-sensitive.
    return TypeManager::Get().ClassNameToType(name, caseInsensitive == 1);
}
void FindAllDerivedTypes(const ClassDescriptor* type, dynamic_array<const ClassDescriptor*>& out, bool onlyNonAbstract)
{
    TypeManager::Get().FindAllDerivedTypes(type, out, onlyNonAbstract);
}
