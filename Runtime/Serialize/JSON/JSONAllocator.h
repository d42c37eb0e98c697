// The memory of JSON documents: a RapidJSON allocator over the memory manager (temporary label,
// 16-byte alignment), and the document and value types built on it. Nodes and strings come from
// pool chunks the adapter hands out, so a document of any depth is freed as a few blocks, without
// walking its tree.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"

#include <rapidjson/allocators.h>
#include <rapidjson/document.h>

class JSONAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        return size
            ? MallocInternal(size, 16, kMemTempAlloc, kAllocateOptionNone, "Modules/JSONSerialize/Public/JSONAllocator",
                  13)
            : nullptr;
    }
    void* Realloc(void* original, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return ReallocInternal(original, newSize, 16, kMemTempAlloc, kAllocateOptionNone,
            "Modules/JSONSerialize/Public/JSONAllocator", 22);
    }
    static void Free(void* pointer) { FreeWithLabel(pointer, kMemTempAlloc); }
};

typedef rapidjson::MemoryPoolAllocator<JSONAllocator> JSONPoolAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONPoolAllocator> JSONValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONPoolAllocator, JSONAllocator> JSONDocument;

// The parse stack's first capacity.
constexpr size_t kJSONParseStackCapacity = 1024;
