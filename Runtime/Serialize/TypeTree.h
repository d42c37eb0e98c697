// The serialized layout of one class: a flat depth-first array of field nodes, each with a name, a
// type name, a byte size, a version and flags, plus the string storage the names live in. Trees
// share their payload through an atomic reference count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TypeTreeNode
{
    enum
    {
        kFlagIsArray = 1,
        kFlagIsManagedReference = 2,
        kFlagIsManagedReferenceRegistry = 4,
        kFlagIsArrayOfRefs = 8,
    };
    // Bit 31 of a string offset selects the common string buffer.
    static constexpr uint32_t kCommonStringBit = 0x80000000u;

    int16_t version = 1;
    uint8_t level = 0;
    uint8_t typeFlags = 0;
    uint32_t typeStrOffset = 0;
    uint32_t nameStrOffset = 0;
    int32_t byteSize = -1;
    int32_t index = -1;
    uint32_t metaFlags = 0;
    uint64_t extra = 0;

    bool IsArray() const { return (typeFlags & kFlagIsArray) != 0; }
};
static_assert(sizeof(TypeTreeNode) == 32, "stored node layout");

struct TypeTreeShareableData
{
    explicit TypeTreeShareableData(MemLabelId label);
    TypeTreeShareableData(const TypeTreeShareableData&) = delete;
    TypeTreeShareableData& operator=(const TypeTreeShareableData&) = delete;

    // Copies nodes, strings and byte offsets of another payload.
    void CopyFrom(const TypeTreeShareableData& other);
    // Back to a single default root with no strings and offsets.
    void Reset();

    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one destroys and frees a separately allocated payload.
    void Release();

    // Starts on the root kept inline below: a payload with only its root allocates nothing (one
    // that is replaced, shared away or read at once never used the block it made).
    dynamic_array<TypeTreeNode> nodes;
    dynamic_array<char> stringBuffer;
    dynamic_array<uint32_t> byteOffsets;
    uint32_t transferFlags = 0;
    std::atomic<int32_t> refCount{1};
    MemLabelId label;

private:
    TypeTreeNode m_InlineRoot;
};

TypeTreeShareableData* NewTypeTreeShareableData(MemLabelId label);

class TypeTreeIterator;

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree, bool separatePayload = false);
    // Uses a shared payload (one more reference).
    explicit TypeTree(TypeTreeShareableData* payload, MemLabelId label = kMemTypeTree);
    ~TypeTree();
    TypeTree(const TypeTree&) = delete;
    TypeTree& operator=(const TypeTree&) = delete;

    // Uses the other tree's payload: shared when it is separately allocated, copied when inline.
    void SharePayload(const TypeTree& other);
    // Drops the payload in use and starts again with an inline single-root payload.
    void Reset();
    // Drops the payload in use and uses a shared one (one more reference).
    void AttachPayload(TypeTreeShareableData* payload);

    TypeTreeIterator Root() const;
    bool UsesPrivatePayload() const { return data == &privateData; }

    // Appends a child of the node at parentIndex (depth first) and returns its index.
    size_t AddChildNode(size_t parentIndex);

    // Stored forms. The cursor advances past what was read; false on malformed data.
    bool Read(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes);
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes);
    bool ReadNodesRecursive(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes);

    // Texts for a stored offset (bit 31: common buffer); "" for an offset outside its buffer.
    const char* GetString(uint32_t offset) const;
    // Offset for a text: common buffer offset with bit 31, else an existing or appended own string.
    uint32_t StoreString(const char* text);

    TypeTreeShareableData* data;
    TypeTreeShareableData privateData;

private:
    bool ReadNode(size_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes,
        int depth);
    bool ValidateStoredStrings() const;
    void ReleaseShared();
};

class TypeTreeIterator
{
public:
    TypeTreeIterator() : tree(nullptr), data(nullptr), index(0) {}
    TypeTreeIterator(const TypeTree* t, const TypeTreeShareableData* d, size_t i) : tree(t), data(d), index(i) {}

    bool IsNull() const { return data == nullptr; }
    explicit operator bool() const { return data != nullptr; }
    bool operator==(const TypeTreeIterator& o) const { return data == o.data && (data == nullptr || index == o.index); }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

    const TypeTreeNode& GetNode() const { return data->nodes[index]; }
    TypeTreeNode& GetNodeMutable() const { return const_cast<TypeTreeShareableData*>(data)->nodes[index]; }
    const char* Name() const { return tree->GetString(GetNode().nameStrOffset); }
    const char* Type() const { return tree->GetString(GetNode().typeStrOffset); }
    int32_t ByteOffset() const { return index < data->byteOffsets.size() ? int32_t(data->byteOffsets[index]) : -1; }

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator Last() const;
    size_t ChildCount() const;

    // Builders (only on a payload that one tree owns).
    void SetType(const char* text) const;
    void SetName(const char* text) const;
    void SetByteOffset(uint32_t value) const;

    const TypeTree* tree;
    const TypeTreeShareableData* data;
    size_t index;
};

// Error logged for a recursive tree that is too deep or has too many children.
extern const char* const kTypeTreeHeaderInvalidMessage;
enum
{
    kTypeTreeMaxDepth = 50,
    kTypeTreeMaxChildren = 5000,
};
