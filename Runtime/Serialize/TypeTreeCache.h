// Generated type trees of the running code, cached per (class, transfer flags), and the tree
// comparisons and lookups built on them.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

namespace TypeTreeCache
{
    struct CachedTypeTreeData
    {
        bool empty = true;
        uint32_t flags = 0;
        TypeTreeShareableData* payload = nullptr;

        bool operator==(const CachedTypeTreeData& o) const
        {
            return empty == o.empty && flags == o.flags && payload == o.payload;
        }
    };

    // Releases every cached payload and empties the cache.
    void Clear();
    // Number of cached trees.
    size_t GetCount();

    // 64-bit hash of a managed class's assembly name, namespace and name (cached per class).
    uint64_t GetScriptClassHash(ScriptingClassPtr klass);
    // Keeps a tree built for a managed-reference class under (class hash, flags) unless one is
    // there. False for a null class or when an entry exists.
    bool AddManagedReferenceTree(ScriptingClassPtr klass, uint32_t flags, const TypeTree& tree);
}

// The object's tree for these flags, from the cache or freshly generated. True when the tree is
// held by the cache; false when it was built but not cached, or for a null object (out then holds
// an empty tree of its own).
bool GenerateTypeTree(const Object* object, uint32_t flags, TypeTree& out);

// Same sizes, versions, names, types and align-after flags, with pairwise equal children.
bool TypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
// The node reached by a dotted path of child names from the iterator (null iterator when absent).
TypeTreeIterator FindNodeByPath(const TypeTreeIterator& from, const char* path);
