// Generated type trees of the running code, cached per (class, transfer flags), and the tree
// comparisons and lookups built on them.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/TypeTree.h"

class Object;

namespace TypeTreeCache
{
    struct CachedTypeTreeData
    {
        bool empty = true;
        uint32_t flags = 0;
        TypeTreeShareableData* payload = nullptr;

        bool operator==(const CachedTypeTreeData& o) const { return empty == o.empty && flags == o.flags && payload == o.payload; }
    };

    // Releases every cached payload and empties the cache.
    void Clear();
    // Number of cached trees.
    size_t GetCount();
}

// The object's tree for these flags, from the cache or freshly generated. True when the tree is
// held by the cache; false when it was built but not cached, or for a null object (out then holds
// an empty tree of its own).
bool GenerateTypeTree(const Object* object, uint32_t flags, TypeTree& out);

// Same sizes, versions, names, types and align-after flags, with pairwise equal children.
bool TypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
// The node reached by a dotted path of child names from the iterator (null iterator when absent).
TypeTreeIterator FindNodeByPath(const TypeTreeIterator& from, const char* path);
