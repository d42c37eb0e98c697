#include "Runtime/Serialize/TypeTreeCache.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The key is its own hash.
    struct KeyHash
    {
        uint32_t operator()(uint64_t key) const { return uint32_t(key); }
    };

    typedef GfxDoubleCache<uint64_t, TypeTreeCache::CachedTypeTreeData, KeyHash, std::equal_to<uint64_t>,
        GfxDoubleCacheConcurrencyPolicy::LocklessGet, kMemTypeTreeId>
        TreeCache;

    TreeCache* g_Cache = nullptr;

    // Trees of script-backed classes go stale with the managed domain.
    void ClearOnDomainUnload() { TypeTreeCache::Clear(); }

    void CreateTypeTreeCache(void*)
    {
        if (g_Cache)
            return;
        g_Cache = LUDEX_NEW(TreeCache, kMemTypeTree)(kMemTypeTree, true);
        GlobalCallbacks::Get().beforeDomainUnload.Register(ClearOnDomainUnload);
    }

    void DestroyTypeTreeCache(void*)
    {
        if (!g_Cache)
            return;
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(ClearOnDomainUnload);
        TypeTreeCache::Clear();
        LUDEX_DELETE(g_Cache, kMemTypeTree);
        g_Cache = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_TypeTreeCacheRegistration(CreateTypeTreeCache, DestroyTypeTreeCache, -999);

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
    g_Cache->ForEach([](uint64_t, CachedTypeTreeData& value) {
        if (value.payload)
            value.payload->Release();
        value.payload = nullptr;
    });
    g_Cache->Clear();
}

size_t TypeTreeCache::GetCount()
{
    return g_Cache ? size_t(g_Cache->GetElementCount()) : 0;
}

bool GenerateTypeTree(const Object* object, uint32_t flags, TypeTree& out)
{
    out.Reset();
    if (!object)
        return false;

    const uint64_t key = TreeKey(*object, flags);
    if (g_Cache)
    {
        if (const TypeTreeCache::CachedTypeTreeData* hit = g_Cache->Find(key))
        {
            out.AttachPayload(hit->payload);
            return true;
        }
    }

    TypeTreeShareableData* payload = NewTypeTreeShareableData(kMemTypeTree);
    out.AttachPayload(payload);
    payload->Release();  // out holds the only reference

    const ClassDescriptor* type = object->GetType();
    TypeTreeBuilder builder(out, flags);
    builder.SetObjectRange(object, uint32_t(type->GetSize() > 0 ? type->GetSize() : 0));
    Object* mutableObject = const_cast<Object*>(object);
    mutableObject->VirtualTransfer(builder);
    if (!builder.HasBegunRoot())
    {
        // A class without fields of its own still gets its root.
        builder.BeginTransfer("Base", type->GetName(), object, 0);
        builder.EndTransfer();
    }

    if (!g_Cache)
        return false;
    g_Cache->GetOrCreate(key, [&](uint64_t) {
        payload->Retain();
        TypeTreeCache::CachedTypeTreeData value;
        value.empty = false;
        value.flags = flags;
        value.payload = payload;
        return value;
    });
    return true;
}

bool TypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    if (na.byteSize != nb.byteSize || na.version != nb.version || ((na.metaFlags ^ nb.metaFlags) & TransferMetaFlags::AlignAfter) != 0)
        return false;
    if (std::strcmp(a.Name(), b.Name()) != 0 || std::strcmp(a.Type(), b.Type()) != 0)
        return false;
    TypeTreeIterator ca = a.Children();
    TypeTreeIterator cb = b.Children();
    for (; !ca.IsNull() && !cb.IsNull(); ca = ca.Next(), cb = cb.Next())
        if (!TypeTreeEqual(ca, cb))
            return false;
    return ca.IsNull() && cb.IsNull();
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
