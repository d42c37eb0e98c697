/*
 * Keeps a stack of open blocks over one growing byte buffer: Push opens an aligned,
 * filled-in-later block at the end of the output and Pop closes it. Blocks hold offsets from the
 * start of the buffer, not addresses, so they stay valid when the output is resized.
 */
#include "Runtime/Serialize/Blobification/BlobWrite.h"

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int32_t targetPlatform)
    : TransferBase(flags)
    , m_Output(&output)
    , m_TargetPlatform(targetPlatform)
    , m_AllocateNext(true)
    , m_Use64BitOffsets(targetPlatform == -2 || targetPlatform == 20 || targetPlatform == 23)
    , m_Blocks(kMemTempAlloc)
{
    m_Blocks.reserve(15);
}

void BlobWrite::Push(size_t size, const void* /*value*/, size_t alignment)
{
    const int64_t start = RoundUp(int64_t(m_Output->size()), int64_t(alignment));
    m_Blocks.push_back(Block{start, 0});
    m_Output->resize_initialized(size_t(start) + size, true);
    m_AllocateNext = false;
}

void BlobWrite::Pop()
{
    m_Blocks.pop_back();
}

void BlobWrite::WriteOffsetPtr(bool notNull, BlobOffsetPtrRecord* out, size_t alignment)
{
    m_AllocateNext = notNull;
    const int64_t outputSize = int64_t(m_Output->size());
    // Must land where the caller's following Push starts its block: both round the same output
    // size by the same alignment. With 20 bytes written, a pointer at 16 and alignment 8, the
    // target is 24 and the stored distance 8.
    const int64_t target = RoundUp(outputSize, int64_t(alignment));
    Block& b = m_Blocks.back();
    const int64_t pointer = b.start + b.used;
    const int64_t distance = notNull ? target - pointer : 0;
    if (m_Use64BitOffsets)
        std::memcpy(m_Output->data() + pointer, &distance, 8);
    else
    {
        const int32_t d32 = int32_t(distance);
        std::memcpy(m_Output->data() + pointer, &d32, 4);
    }
    if (out)
        *out = notNull
            ? BlobOffsetPtrRecord{pointer, target, outputSize}
            : BlobOffsetPtrRecord{0xfffff, 0xfffff, 0xfffff};
    b.used += m_Use64BitOffsets ? 8 : 4;
}
