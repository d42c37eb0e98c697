// Writes a tree of structures as one position-independent memory image: values at natural
// alignment, pointed-to data appended behind, and each pointer stored as the distance from the
// pointer to its target (0 for null). The image can be copied anywhere with a plain memcpy.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BlobOffsetPtrRecord
{
    int64_t pointerPosition;
    int64_t targetPosition;
    int64_t outputSizeBeforeTarget;
};

class BlobWrite : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;

    BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags = 0, int32_t targetPlatform = -2);

    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool Has64BitOffsetPtr() const { return m_Use64BitOffsets; }
    bool AllocatesNext() const { return m_AllocateNext; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }

    // Starts a block for a value of the given size at the end of the output.
    void Push(size_t size, const void* value, size_t alignment);
    void Pop();
    void WriteOffsetPtr(bool notNull, BlobOffsetPtrRecord* out, size_t alignment);

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        const bool pushed = m_AllocateNext;
        if (pushed)
            Push(sizeof(T), &data, sizeof(T));
        Block& b = m_Blocks.back();
        b.used = RoundUp(b.start + b.used, sizeof(T)) - b.start;
        std::memcpy(m_Output->data() + b.start + b.used, &data, sizeof(T));
        b.used += sizeof(T);
        if (pushed)
            Pop();
    }

    // A pointer field to count values of T (count 0 or a null target writes a null pointer).
    template<class T>
    void TransferOffsetPtr(T* target, size_t count, size_t alignment = 8, BlobOffsetPtrRecord* out = nullptr)
    {
        const bool notNull = target != nullptr && count != 0;
        const size_t pointerSize = m_Use64BitOffsets ? 8 : 4;
        const bool pushed = m_AllocateNext;
        if (pushed)
            Push(pointerSize, nullptr, pointerSize);
        Block& b = m_Blocks.back();
        b.used = RoundUp(b.start + b.used, pointerSize) - b.start;
        WriteOffsetPtr(notNull, out, alignment);
        if (notNull)
        {
            Push(sizeof(T) * count, target, alignment);
            for (size_t i = 0; i < count; ++i)
            {
                m_Blocks.back().used = int64_t(i * sizeof(T));
                SerializeTraits<T>::Transfer(target[i], *this);
            }
            Pop();
        }
        if (pushed)
            Pop();
    }

    // The root structure: a block rounded up to 16 at both ends.
    template<class T>
    void TransferRoot(T& root)
    {
        Push(RoundUp(sizeof(T), 16), &root, 16);
        SerializeTraits<T>::Transfer(root, *this);
        Pop();
    }

    void Align() {}

private:
    struct Block
    {
        int64_t start;
        int64_t used;
    };

    static int64_t RoundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

    dynamic_array<uint8_t>* m_Output;
    int32_t m_TargetPlatform;
    bool m_AllocateNext;
    bool m_Use64BitOffsets;
    dynamic_array<Block> m_Blocks;
};
