#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/CommonString.h"
#include "Runtime/Logging/LogAssert.h"

const char* const kTypeTreeHeaderInvalidMessage = "Fatal error while reading file. Header is invalid!";

namespace
{
    TypeTreeNode MakeRootNode()
    {
        return TypeTreeNode();
    }

    // The common-buffer copy of a text, also before the lookup table exists.
    const char* FindCommonString(const char* text)
    {
        if (IsCommonString(text))
            return text;
        if (CommonStringTable::Get())
            return CommonStringTable::Find(text);
        const char* buffer = GetCommonStringBuffer();
        for (const char* p = buffer; p < buffer + kCommonStringBufferSize - 1; p += std::strlen(p) + 1)
            if (std::strcmp(p, text) == 0)
                return p;
        return nullptr;
    }

    uint32_t CommonOffset(const char* text)
    {
        return uint32_t(text - GetCommonStringBuffer()) | TypeTreeNode::kCommonStringBit;
    }

    template<class T>
    T Load(const uint8_t* p, bool swap)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        if (swap)
        {
            uint8_t b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
            {
                const uint8_t t = b[i];
                b[i] = b[sizeof(T) - 1 - i];
                b[sizeof(T) - 1 - i] = t;
            }
            std::memcpy(&v, b, sizeof(T));
        }
        return v;
    }

    // Reads a 4-byte value; false when fewer than 4 bytes are left.
    template<class T>
    bool Read4(const uint8_t*& cursor, const uint8_t* end, bool swap, T& out)
    {
        static_assert(sizeof(T) == 4, "4-byte field");
        if (end - cursor < 4)
            return false;
        out = Load<T>(cursor, swap);
        cursor += 4;
        return true;
    }

    // A NUL-terminated text that must end before the end of the data.
    bool ReadCString(const uint8_t*& cursor, const uint8_t* end, const char*& out)
    {
        const void* nul = std::memchr(cursor, 0, size_t(end - cursor));
        if (!nul)
            return false;
        out = reinterpret_cast<const char*>(cursor);
        cursor = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Payload

TypeTreeShareableData::TypeTreeShareableData(MemLabelId l)
    : nodes(l), stringBuffer(l), byteOffsets(l), label(l), m_InlineRoot(MakeRootNode())
{
    // Outgrown (copied into a block of its own) by the first node added or array sized past one.
    nodes.assign_external(&m_InlineRoot, &m_InlineRoot + 1);
}

void TypeTreeShareableData::CopyFrom(const TypeTreeShareableData& other)
{
    nodes.assign(other.nodes.begin(), other.nodes.end());
    stringBuffer.assign(other.stringBuffer.begin(), other.stringBuffer.end());
    byteOffsets.assign(other.byteOffsets.begin(), other.byteOffsets.end());
    transferFlags = other.transferFlags;
}

void TypeTreeShareableData::Reset()
{
    nodes.clear();
    nodes.push_back(MakeRootNode());
    stringBuffer.clear();
    byteOffsets.clear();
    transferFlags = 0;
}

void TypeTreeShareableData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId l = label;
        this->~TypeTreeShareableData();
        FreeWithLabel(this, l);
    }
}

TypeTreeShareableData* NewTypeTreeShareableData(MemLabelId label)
{
    return LUDEX_NEW(TypeTreeShareableData, label)(label);
}

// ---------------------------------------------------------------------------------------------
// Tree

TypeTree::TypeTree(MemLabelId label, bool separatePayload) : data(&privateData), privateData(label)
{
    if (separatePayload)
        data = NewTypeTreeShareableData(label);
}

TypeTree::TypeTree(TypeTreeShareableData* payload, MemLabelId label) : data(payload), privateData(label)
{
    payload->Retain();
}

TypeTree::~TypeTree()
{
    ReleaseShared();
}

void TypeTree::ReleaseShared()
{
    if (data != &privateData)
        data->Release();
    data = &privateData;
}

void TypeTree::SharePayload(const TypeTree& other)
{
    if (&other == this)
        return;
    ReleaseShared();
    if (other.data == &other.privateData)
    {
        privateData.CopyFrom(other.privateData);
        data = &privateData;
    }
    else
    {
        data = other.data;
        data->Retain();
    }
}

void TypeTree::Reset()
{
    ReleaseShared();
    privateData.Reset();
}

void TypeTree::AttachPayload(TypeTreeShareableData* payload)
{
    payload->Retain();
    ReleaseShared();
    data = payload;
}

TypeTreeIterator TypeTree::Root() const
{
    return TypeTreeIterator(this, data, 0);
}

size_t TypeTree::AddChildNode(size_t parentIndex)
{
    TypeTreeNode node;
    node.level = uint8_t(data->nodes[parentIndex].level + 1);
    data->nodes.push_back(node);
    return data->nodes.size() - 1;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & TypeTreeNode::kCommonStringBit)
    {
        const uint32_t o = offset & ~TypeTreeNode::kCommonStringBit;
        return o < kCommonStringBufferSize ? GetCommonStringBuffer() + o : "";
    }
    // Own strings end in NUL (checked when read, kept when built).
    return offset < data->stringBuffer.size() ? data->stringBuffer.data() + offset : "";
}

uint32_t TypeTree::StoreString(const char* text)
{
    if (const char* common = FindCommonString(text))
        return CommonOffset(common);
    dynamic_array<char>& buffer = data->stringBuffer;
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < buffer.size();)
    {
        const char* s = buffer.data() + at;
        const size_t n = std::strlen(s);
        if (n == length && std::memcmp(s, text, n) == 0)
            return uint32_t(at);
        at += n + 1;
    }
    const uint32_t at = uint32_t(buffer.size());
    buffer.insert(buffer.end(), text, text + length + 1);
    return at;
}

// ---------------------------------------------------------------------------------------------
// Stored forms

bool TypeTree::Read(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes)
{
    if (formatVersion == 10 || formatVersion >= 12)
        return ReadBlob(cursor, end, formatVersion, swapBytes);
    return ReadNodesRecursive(cursor, end, formatVersion, swapBytes);
}

bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes)
{
    const uint8_t* p = cursor;
    uint32_t nodeCount = 0;
    if (!Read4(p, end, swapBytes, nodeCount))
        return false;
    if (nodeCount == 0)
    {
        cursor = p;
        return true;
    }
    uint32_t stringBufferSize = 0;
    if (!Read4(p, end, swapBytes, stringBufferSize))
        return false;
    const bool wide = formatVersion >= 18;
    const uint64_t recordSize = wide ? 32 : 24;
    // 64-bit bound: the product and sum cannot wrap.
    const uint64_t needed = uint64_t(nodeCount) * recordSize + uint64_t(stringBufferSize);
    if (needed > uint64_t(end - p))
        return false;

    TypeTreeShareableData& d = *data;
    d.nodes.resize_initialized(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i, p += recordSize)
    {
        TypeTreeNode& n = d.nodes[i];
        n.version = Load<int16_t>(p, swapBytes);
        n.level = p[2];
        n.typeFlags = p[3];
        n.typeStrOffset = Load<uint32_t>(p + 4, swapBytes);
        n.nameStrOffset = Load<uint32_t>(p + 8, swapBytes);
        n.byteSize = Load<int32_t>(p + 12, swapBytes);
        n.index = Load<int32_t>(p + 16, swapBytes);
        n.metaFlags = Load<uint32_t>(p + 20, swapBytes);
        if (wide)
            std::memcpy(&n.extra, p + 24, 8);
        else
        {
            n.extra = 0;
            n.typeFlags = n.typeFlags != 0 ? 1 : 0;
        }
    }
    d.stringBuffer.assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + stringBufferSize);
    p += stringBufferSize;
    d.byteOffsets.clear();

    if (!ValidateStoredStrings())
    {
        d.Reset();
        return false;
    }
    cursor = p;
    return true;
}

// Offsets and levels of a stored blob must be usable as they are: own offsets inside a buffer
// that ends in NUL, common offsets at the start of a common string, the first node at level 0
// and every later node below the root, at most one level deeper than the node before.
bool TypeTree::ValidateStoredStrings() const
{
    const TypeTreeShareableData& d = *data;
    const size_t size = d.stringBuffer.size();
    if (size != 0 && d.stringBuffer[size - 1] != 0)
        return false;
    const char* common = GetCommonStringBuffer();
    auto validOffset = [&](uint32_t offset) {
        if (offset & TypeTreeNode::kCommonStringBit)
        {
            const uint32_t o = offset & ~TypeTreeNode::kCommonStringBit;
            return o < kCommonStringBufferSize && (o == 0 || common[o - 1] == 0);
        }
        return uint64_t(offset) < uint64_t(size);
    };
    for (size_t i = 0; i < d.nodes.size(); ++i)
    {
        const TypeTreeNode& n = d.nodes[i];
        if (!validOffset(n.typeStrOffset) || !validOffset(n.nameStrOffset))
            return false;
        if (i == 0 ? n.level != 0 : (n.level == 0 || n.level > d.nodes[i - 1].level + 1))
            return false;
    }
    return true;
}

bool TypeTree::ReadNodesRecursive(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes)
{
    data->Reset();
    const uint8_t* p = cursor;
    if (!ReadNode(0, p, end, formatVersion, swapBytes, 0))
    {
        data->Reset();
        return false;
    }
    cursor = p;
    return true;
}

bool TypeTree::ReadNode(size_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swapBytes,
    int depth)
{
    const char* type = nullptr;
    const char* name = nullptr;
    if (!ReadCString(cursor, end, type) || !ReadCString(cursor, end, name))
        return false;

    int32_t byteSize = 0, index = -1, isArray = 0, version = 0, childCount = 0;
    uint32_t metaFlags = 0;
    if (!Read4(cursor, end, swapBytes, byteSize))
        return false;
    if (formatVersion == 2)
    {
        if (end - cursor < 4)
            return false;
        cursor += 4;
    }
    if (formatVersion != 3 && !Read4(cursor, end, swapBytes, index))
        return false;
    if (!Read4(cursor, end, swapBytes, isArray) || !Read4(cursor, end, swapBytes, version))
        return false;
    if (formatVersion != 3 && !Read4(cursor, end, swapBytes, metaFlags))
        return false;
    if (!Read4(cursor, end, swapBytes, childCount))
        return false;

    // Older files name 32-bit integers by their sized names; the tree uses the plain ones.
    if (std::strcmp(type, "SInt32") == 0)
        type = "int";
    else if (std::strcmp(type, "UInt32") == 0)
        type = "unsigned int";

    {
        const uint32_t typeOffset = StoreString(type);
        const uint32_t nameOffset = StoreString(name);
        TypeTreeNode& n = data->nodes[nodeIndex];
        n.typeStrOffset = typeOffset;
        n.nameStrOffset = nameOffset;
        n.byteSize = byteSize;
        n.index = index;
        n.typeFlags = isArray != 0 ? 1 : 0;
        n.version = int16_t(version);
        n.metaFlags = metaFlags;
    }

    if (childCount < 0 || childCount > kTypeTreeMaxChildren || depth >= kTypeTreeMaxDepth)
    {
        LUDEX_LOG_ERROR("%s", kTypeTreeHeaderInvalidMessage);
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        const size_t child = AddChildNode(nodeIndex);
        if (!ReadNode(child, cursor, end, formatVersion, swapBytes, depth + 1))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Iteration

TypeTreeIterator TypeTreeIterator::Children() const
{
    const size_t next = index + 1;
    if (next < data->nodes.size() && data->nodes[next].level == data->nodes[index].level + 1)
        return TypeTreeIterator(tree, data, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const uint8_t level = data->nodes[index].level;
    for (size_t i = index + 1; i < data->nodes.size(); ++i)
    {
        const uint8_t l = data->nodes[i].level;
        if (l == level)
            return TypeTreeIterator(tree, data, i);
        if (l < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const uint8_t level = data->nodes[index].level;
    for (size_t i = index; i-- > 0;)
        if (data->nodes[i].level + 1 == level)
            return TypeTreeIterator(tree, data, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator n = it.Next(); !n.IsNull(); n = n.Next())
        it = n;
    return it;
}

size_t TypeTreeIterator::ChildCount() const
{
    size_t count = 0;
    for (TypeTreeIterator c = Children(); !c.IsNull(); c = c.Next())
        ++count;
    return count;
}

void TypeTreeIterator::SetType(const char* text) const
{
    const uint32_t offset = const_cast<TypeTree*>(tree)->StoreString(text);
    GetNodeMutable().typeStrOffset = offset;
}

void TypeTreeIterator::SetName(const char* text) const
{
    const uint32_t offset = const_cast<TypeTree*>(tree)->StoreString(text);
    GetNodeMutable().nameStrOffset = offset;
}

void TypeTreeIterator::SetByteOffset(uint32_t value) const
{
    dynamic_array<uint32_t>& offsets = const_cast<TypeTreeShareableData*>(data)->byteOffsets;
    if (offsets.size() <= index)
    {
        const size_t old = offsets.size();
        offsets.resize_uninitialized(index + 1);
        for (size_t i = old; i < offsets.size(); ++i)
            offsets[i] = 0xFFFFFFFFu;
    }
    offsets[index] = value;
}
