// The base of every device buffer and the description it is created from.
#pragma once

#include <cstdint>

// Target bits of a buffer description.
enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 1,
    kGfxBufferTargetIndex = 2,
    kGfxBufferTargetBlendShapeOutput = 4,  // written by the GPU blend shape pass
    kGfxBufferTargetSkinningInput = 16,    // read by the GPU skinning pass as raw storage
};

struct GfxBufferDesc
{
    uint64_t size = 0;  // bytes
    uint32_t stride = 0;
    uint32_t target = 0;  // bits 0 and 1 also select the device's vertex and index upload statistics
    uint32_t usage = 0;   // 0 to 4
    uint32_t extra = 0;
    uint32_t bufferID = 0;
    uint32_t reserved = 0;
};

// One range of a multi-range buffer update; the offset counts from the start of the updated span.
struct GfxBufferRange
{
    uint32_t offset;
    uint32_t size;
    const void* data;
};

// Links of a buffer in its device's list (most recently updated first).
struct GfxBufferListNode
{
    GfxBufferListNode* next = nullptr;
    GfxBufferListNode* prev = nullptr;
};

class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc), m_ClientRecord(nullptr) {}
    virtual ~GfxBuffer() = default;
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;

    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint64_t GetSize() const { return m_Desc.size; }
    GfxBufferListNode& GetListNode() { return m_ListNode; }
    void* GetClientRecord() const { return m_ClientRecord; }
    void SetClientRecord(void* record) { m_ClientRecord = record; }

protected:
    GfxBufferListNode m_ListNode;
    GfxBufferDesc m_Desc;
    void* m_ClientRecord;  // the threaded client's per-buffer record; null on a real device
};
