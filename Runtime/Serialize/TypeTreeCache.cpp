/*
 * Builds an object's type tree by running the object's own transfer code through a builder, and
 * keeps finished trees in a process-wide table so that equal requests share one reference-counted
 * payload. A second table remembers the name hash of each managed class, which goes into the keys
 * of script-backed trees. Both tables are created and destroyed together, and both are emptied
 * before the managed domain unloads. GenerateTypeTree looks in the table first, builds on a miss
 * and then stores the result, while AddManagedReferenceTree stores a tree that its caller built.
 * The functions at the end compare and search trees and use neither table.
 */
#include "Runtime/Serialize/TypeTreeCache.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The key is its own hash.
    struct KeyHash
    {
        // Keeping the low 32 bits is enough because the keys given to this table come out of
        // CityHash64, which already spreads its input over all bits.
        uint32_t operator()(uint64_t key) const { return uint32_t(key); }
    };

    typedef GfxDoubleCache<uint64_t, TypeTreeCache::CachedTypeTreeData, KeyHash, std::equal_to<uint64_t>,
        GfxDoubleCacheConcurrencyPolicy::LocklessGet, kMemTypeTreeId>
        TreeCache;

    // Managed class (its handle's bitwise complement) to the hash of its names.
    typedef GfxDoubleCache<uint64_t, uint64_t, GfxGenericHash<uint64_t>, std::equal_to<uint64_t>,
        GfxDoubleCacheConcurrencyPolicy::LocklessGet, kMemTypeTreeId>
        ClassHashCache;

    // Both pointers are null before CreateTypeTreeCache and after DestroyTypeTreeCache, so users
    // test them and do without the cache.
    TreeCache* g_Cache = nullptr;
    ClassHashCache* g_ClassHashes = nullptr;

    // Trees of script-backed classes go stale with the managed domain.
    void ClearOnDomainUnload()
    {
        TypeTreeCache::Clear();
    }

    void CreateTypeTreeCache(void*)
    {
        // A repeated call keeps the existing tables and does not register the unload callback
        // twice.
        if (g_Cache)
            return;
        g_Cache = LUDEX_NEW(TreeCache, kMemTypeTree)(kMemTypeTree, true);
        g_ClassHashes = LUDEX_NEW(ClassHashCache, kMemTypeTree)(kMemTypeTree, true);
        GlobalCallbacks::Get().beforeDomainUnload.Register(ClearOnDomainUnload);
    }

    void DestroyTypeTreeCache(void*)
    {
        if (!g_Cache)
            return;
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(ClearOnDomainUnload);
        // Has to come before the delete: the entries hold raw pointers with no destructor, so this
        // call is what gives back their payload references.
        TypeTreeCache::Clear();
        LUDEX_DELETE(g_Cache, kMemTypeTree);
        g_Cache = nullptr;
        LUDEX_DELETE(g_ClassHashes, kMemTypeTree);
        g_ClassHashes = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_TypeTreeCacheRegistration(CreateTypeTreeCache, DestroyTypeTreeCache, -999);

    // The hash of the flags seeds the hash of the class ID, so one class has a separate entry for
    // each set of transfer flags.
    uint64_t TreeKey(const Object& object, uint32_t flags)
    {
        uint64_t k = CityHash64(reinterpret_cast<const char*>(&flags), 4);
        const int32_t classID = object.GetType()->GetPersistentTypeID();
        return CityHash64WithSeed(reinterpret_cast<const char*>(&classID), 4, k);
    }
}

void TypeTreeCache::Clear()
{
    if (!g_Cache)
        return;
    // Each entry owns one reference. A tree handed out earlier holds its own, so its payload
    // outlives this loop.
    g_Cache->ForEach([](uint64_t, CachedTypeTreeData& value) {
        if (value.payload)
            value.payload->Release();
        value.payload = nullptr;
    });
    g_Cache->Clear();
    // These hashes are keyed by class address, and after a domain unload an address can come to
    // belong to another class.
    if (g_ClassHashes)
        g_ClassHashes->Clear();
}

namespace
{
    // Each hash seeds the next, so the split between the parts counts: "Ab" with "c" is hashed
    // differently from "A" with "bc". Names rather than the address go in, so the value stays the
    // same when a class is loaded again elsewhere.
    uint64_t ComputeScriptClassHash(ScriptingClassPtr klass)
    {
        const char* assembly = ScriptingApi::ClassAssemblyName(klass);
        const char* ns = ScriptingApi::ClassNamespace(klass);
        const char* name = ScriptingApi::ClassName(klass);
        // strlen must not be given null, so a missing name is hashed as an empty one.
        assembly = assembly ? assembly : "";
        ns = ns ? ns : "";
        name = name ? name : "";
        uint64_t h = CityHash64(assembly, std::strlen(assembly));
        h = CityHash64WithSeed(ns, std::strlen(ns), h);
        return CityHash64WithSeed(name, std::strlen(name), h);
    }
}

uint64_t TypeTreeCache::GetScriptClassHash(ScriptingClassPtr klass)
{
    if (!g_ClassHashes)
        return ComputeScriptClassHash(klass);
    // The complement is one to one, so distinct classes keep distinct keys: handle 0x1000 becomes
    // 0xFFFFFFFFFFFFEFFF.
    const uint64_t key = ~uint64_t(reinterpret_cast<uintptr_t>(klass));
    if (const uint64_t* hit = g_ClassHashes->Find(key))
        return *hit;
    return g_ClassHashes->GetOrCreate(key, [&](uint64_t) { return ComputeScriptClassHash(klass); });
}

bool TypeTreeCache::AddManagedReferenceTree(ScriptingClassPtr klass, uint32_t flags, const TypeTree& tree)
{
    if (!klass || !g_Cache)
        return false;
    const uint64_t classHash = GetScriptClassHash(klass);
    // Same order as in GenerateTypeTree, flags first and class hash last, but without a native
    // class ID in between.
    const uint64_t key = CityHash64WithSeed(reinterpret_cast<const char*>(&classHash), 8,
        CityHash64(reinterpret_cast<const char*>(&flags), 4));
    if (g_Cache->Find(key))
        return false;
    // Set only inside the callback, so it stays false if another caller adds the key between Find
    // and GetOrCreate.
    bool stored = false;
    g_Cache->GetOrCreate(key, [&](uint64_t) {
        TypeTreeShareableData* payload;
        if (tree.UsesPrivatePayload())
        {
            // A private payload belongs to its tree, so the cache takes a copy. The new object
            // starts with one reference, which becomes the cache's, hence no Retain here as in the
            // other branch.
            payload = NewTypeTreeShareableData(kMemTypeTree);
            payload->CopyFrom(*tree.data);
        }
        else
        {
            payload = tree.data;
            payload->Retain();
        }
        stored = true;
        CachedTypeTreeData value;
        value.empty = false;
        value.flags = flags;
        value.payload = payload;
        return value;
    });
    return stored;
}

size_t TypeTreeCache::GetCount()
{
    return g_Cache ? size_t(g_Cache->GetElementCount()) : 0;
}

bool GenerateTypeTree(const Object* object, uint32_t flags, TypeTree& out)
{
    // Cleared before the null test, so a failed call never leaves an earlier tree in out.
    out.Reset();
    if (!object)
        return false;

    // A script-backed object's tree holds its script's fields: keyed by its managed class as well, and not
    // cached while it has no managed instance.
    ScriptingObjectPtr managedInstance = object->HasOwnManagedInstance() ? object->GetCachedScriptingObject() : nullptr;
    ScriptingClassPtr managedClass = managedInstance ? ScriptingApi::ObjectClass(managedInstance) : nullptr;
    // Without a managed instance the key would hold only the native class and flags, and scripts
    // with different fields would land on the same entry.
    const bool cacheable = g_Cache != nullptr && (managedClass != nullptr || !object->HasOwnManagedInstance());
    uint64_t key = TreeKey(*object, flags);
    if (managedClass != nullptr)
    {
        const uint64_t classHash = TypeTreeCache::GetScriptClassHash(managedClass);
        key = CityHash64WithSeed(reinterpret_cast<const char*>(&classHash), 8, key);
    }
    if (cacheable)
    {
        if (const TypeTreeCache::CachedTypeTreeData* hit = g_Cache->Find(key))
        {
            // out shares the cached payload instead of copying it.
            out.AttachPayload(hit->payload);
            return true;
        }
    }

    TypeTreeShareableData* payload = NewTypeTreeShareableData(kMemTypeTree);
    out.AttachPayload(payload);
    payload->Release();  // out holds the only reference

    const ClassDescriptor* type = object->GetType();
    TypeTreeBuilder builder(out, flags);
    // A negative size becomes 0; cast directly, -1 would turn into a range of 4294967295 bytes.
    builder.SetObjectRange(object, uint32_t(type->GetSize() > 0 ? type->GetSize() : 0));
    // Script fields record their offsets inside the managed instance, marked with bit 31.
    if (managedClass != nullptr)
    {
        const int32_t instanceSize = ScriptingApi::ClassInstanceSize(managedClass);
        builder.SetSecondRange(managedInstance, uint32_t(instanceSize > 0 ? instanceSize : 0));
    }
    Object* mutableObject = const_cast<Object*>(object);
    mutableObject->VirtualTransfer(builder);
    if (!builder.HasBegunRoot())
    {
        // A class without fields of its own still gets its root.
        builder.BeginTransfer("Base", type->GetName(), object, 0);
        builder.EndTransfer();
    }

    // The tree in out is complete at this point; false only says that no cache entry stands behind
    // it.
    if (!cacheable)
        return false;
    g_Cache->GetOrCreate(key, [&](uint64_t) {
        // Taken inside the callback, so no reference is left over when the key turns out to be
        // present already.
        payload->Retain();
        TypeTreeCache::CachedTypeTreeData value;
        value.empty = false;
        value.flags = flags;
        value.payload = payload;
        return value;
    });
    return true;
}

namespace
{
    // One past the last node under the iterator's node (nodes are stored depth first).
    size_t SubtreeEnd(const TypeTreeIterator& it)
    {
        const TypeTreeNode* nodes = it.data->nodes.data();
        const size_t count = it.data->nodes.size();
        const uint8_t level = nodes[it.index].level;
        // With levels 0 1 2 2 1 and index 1, the scan passes nodes 2 and 3 and stops at 4, giving
        // a run of three nodes.
        size_t end = it.index + 1;
        while (end < count && nodes[end].level > level)
            ++end;
        return end;
    }
}

// Depth-first order and levels fix a tree's shape (every stored or built tree steps at most one
// level deeper from node to node), so two subtrees are equal when their node runs are, node by node.
bool TypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const size_t count = SubtreeEnd(a) - a.index;
    if (SubtreeEnd(b) - b.index != count)
        return false;
    const TypeTreeNode* na = a.data->nodes.data() + a.index;
    const TypeTreeNode* nb = b.data->nodes.data() + b.index;
    // Levels are compared relative to each root, so a subtree at depth 3 can equal one at depth 1:
    // children at levels 4 and 2 both give 1.
    const int levelA = na[0].level;
    const int levelB = nb[0].level;
    for (size_t i = 0; i < count; ++i)
    {
        const TypeTreeNode& x = na[i];
        const TypeTreeNode& y = nb[i];
        if (x.byteSize != y.byteSize || x.version != y.version || x.level - levelA != y.level - levelB ||
            ((x.metaFlags ^ y.metaFlags) & TransferMetaFlags::AlignAfter) != 0)
            return false;
        const char* nameA = a.tree->GetString(x.nameStrOffset);
        const char* nameB = b.tree->GetString(y.nameStrOffset);
        const char* typeA = a.tree->GetString(x.typeStrOffset);
        const char* typeB = b.tree->GetString(y.typeStrOffset);
        // The string offsets belong to each tree's own tables, so the text is compared; equal
        // pointers skip the strcmp.
        if ((nameA != nameB && std::strcmp(nameA, nameB) != 0) || (typeA != typeB && std::strcmp(typeA, typeB) != 0))
            return false;
    }
    return true;
}

TypeTreeIterator FindNodeByPath(const TypeTreeIterator& from, const char* path)
{
    TypeTreeIterator node = from;
    const char* segment = path;
    for (;;)
    {
        const char* dot = std::strchr(segment, '.');
        const size_t length = dot ? size_t(dot - segment) : std::strlen(segment);
        TypeTreeIterator match;
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            const char* name = c.Name();
            // A segment inside the path has no terminator, so length and bytes are compared. For
            // "pos.x" the first segment has length 3, which "posX" fails. The first matching child
            // wins.
            if (std::strlen(name) == length && std::memcmp(name, segment, length) == 0)
            {
                match = c;
                break;
            }
        }
        if (match.IsNull() || !dot)
            return match;
        node = match;
        segment = dot + 1;
    }
}
