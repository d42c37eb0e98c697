// GL buffers of the OpenGL ES device. Every GL buffer lives in a pooled DataBufferGLES; the process
// pool hands buffers out by size and usage, keeps buffers the GPU may still read out of circulation
// until a frame fence (or an assumed latency of four frames) says they are free, and trims idle
// buffers every tenth frame. A buffer the GPU may still read is never rewritten: it is replaced.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

class DataBuffersGLES;

// Roles of data buffers; the role decides the GL usage hint, the free list and the size rule.
enum DataBufferUsageGLES : uint32_t
{
    kDataVertexImmutable = 0,
    kDataVertexDynamic = 1,
    kDataVertexStream = 2,
    kDataVertexGPUWritten = 3,
    kDataIndexImmutable = 4,
    kDataIndexDynamic = 5,
    kDataIndexStream = 6,
    kDataConstantImmutable = 7,
    kDataConstantDynamic = 8,
    kDataCompute = 9,
    kDataComputeAtomicCounter = 10,
    kDataBufferUsageCount = 11,
};

// The GL usage hint of a role; an invalid role prints an error and gives GL_DYNAMIC_DRAW.
GLenum GetDataBufferGLUsage(uint32_t usage);
BufferTargetGLES GetDataBufferTarget(uint32_t usage);

struct DataBufferGLES
{
    DataBuffersGLES* pool;
    GLuint name;  // 0 until storage is first allocated
    uint64_t size;
    uint32_t usage;
    GLenum glUsage;
    uint8_t storageAllocated;
    uint8_t mappedForRead;
    uint32_t allocFrame;
    uint32_t writeFrame;
    uint32_t useFrame;

    // A buffer of at least the size (usage rules apply), zero-filled when asked.
    static DataBufferGLES* Create(DataBuffersGLES& pool, uint64_t size, uint32_t usage, bool clear);
    // Hands the buffer back to its pool.
    static void Release(DataBufferGLES* buffer);

    void AllocateStorage(uint64_t newSize, const void* data);
    void Upload(uint64_t offset, uint64_t bytes, const void* data);
    void* Map(uint64_t offset, uint64_t bytes, GLbitfield access);
    void FlushMapped(uint64_t offset, uint64_t bytes);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t bytes);
    void RecordUse();
    void RecordWrite();
    bool IsInFlight() const;
};

class DataBuffersGLES
{
public:
    DataBuffersGLES();
    ~DataBuffersGLES();
    DataBuffersGLES(const DataBuffersGLES&) = delete;
    DataBuffersGLES& operator=(const DataBuffersGLES&) = delete;

    // The process pool, created on first use.
    static DataBuffersGLES& Get();
    // Destroys the pool and every buffer it holds.
    static void Destroy();

    // The end-of-frame step: polls frame fences, advances the frame, recycles and trims buffers.
    void AdvanceFrame();
    // Frame fences of the device: the fence id of the frame being recorded, and whether one completed.
    uint32_t GetFrameFence() const { return frame; }
    bool HasFrameFenceCompleted(uint64_t fence) const { return completedFrame >= fence || frame < fence; }

    size_t GetFreeCount(uint32_t usage) const { return freeLists[usage].size(); }
    size_t GetPendingCount() const { return pending.size(); }

    typedef std::multimap<uint64_t, DataBufferGLES*, std::less<uint64_t>,
        stl_allocator<std::pair<const uint64_t, DataBufferGLES*>, kMemGfxDeviceId>>
        FreeList;
    struct FrameFenceGLES
    {
        GLsync sync;
        uint32_t frame;
    };

    uint32_t frame;
    dynamic_array<DataBufferGLES*> pending;
    FreeList freeLists[kDataBufferUsageCount];
    dynamic_array<FrameFenceGLES> fences;  // oldest first
    uint32_t completedFrame;

private:
    friend struct DataBufferGLES;
    static void DestroyBuffer(DataBufferGLES* buffer);
};

// Bookkeeping of a compute buffer: write stamp, append/counter binding and the buffer texture.
struct ComputeBufferRecordGLES
{
    uint64_t writeStamp;
    int counterBinding;
    int counterOffset;
    int counterSlot;
    uint64_t counterStamp;
    TextureID bufferTextureID;
};

// Target bits of a buffer description beyond vertex and index.
enum BufferTargetFlagsGLES : uint32_t
{
    kBufferFlagVertex = 0x1,
    kBufferFlagIndex = 0x2,
    kBufferFlagAppend = 0x40,
    kBufferFlagCounter = 0x80,
    kBufferFlagIndirectArguments = 0x100,
    kBufferFlagsCompute = 0x1F0,
    kBufferFlagConstant = 0x200,
};

// The OpenGL ES device buffer: vertex, index, constant and compute buffers in pooled data buffers.
class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(const GfxBufferDesc& desc);
    ~BufferGLES() override;

    // Keeps the slot's buffer when it is large enough and not in flight, else takes another.
    void EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, uint32_t usage);
    void Update(const void* data);
    void UploadRange(const void* data, uint64_t size, uint64_t offset);
    // A write pointer for [offset, offset + size) (size 0: to the end), or null.
    void* BeginWrite(uint64_t offset, uint64_t size);
    void EndWrite(uint64_t bytesWritten);

    DataBufferGLES* GetDataBuffer() const { return dataBuffer; }
    DataBufferGLES* GetCounterBuffer() const { return counterBuffer; }
    uint32_t GetUsage() const { return usage; }
    const ComputeBufferRecordGLES* GetComputeRecord() const { return computeRecord; }
    ComputeBufferRecordGLES* GetComputeRecord() { return computeRecord; }

private:
    DataBufferGLES* dataBuffer;
    DataBufferGLES* counterBuffer;
    uint32_t usage;
    ComputeBufferRecordGLES* computeRecord;
    dynamic_array<uint8_t> staging;
    uint8_t mapped;
    uint64_t writeOffset;
};

// One uniform block: its CPU copy, its data buffer and binding, and eye variants for stereo.
struct ConstantBufferGLES
{
    ConstantBufferGLES* leftEye;
    ConstantBufferGLES* rightEye;
    uint8_t* data;
    DataBufferGLES* dataBuffer;
    int16_t binding;
    uint8_t dirty;
};

// Keys hold the block's size in bytes in the high 32 bits and its name id in the low 32 bits.
class ConstantBufferListGLES
{
public:
    ConstantBufferListGLES() : m_Entries(kMemGfxDevice) {}
    ~ConstantBufferListGLES() { Clear(); }
    ConstantBufferListGLES(const ConstantBufferListGLES&) = delete;
    ConstantBufferListGLES& operator=(const ConstantBufferListGLES&) = delete;

    int FindOrCreate(uint64_t key, const void* data, uint32_t size);
    int Find(uint64_t key) const;
    void SetBinding(int index, int binding);
    // The block is no longer bound at draws.
    void ClearBinding(int index);
    void SetData(int index, uint32_t offset, const void* data, uint32_t size);
    void LinkStereo(uint32_t leftName, uint32_t rightName, uint32_t baseName, uint32_t size);
    // Uploads dirty blocks (the eye's variants where linked) and binds them. Eye 2 is none.
    void UploadAndBind(ApiGLES& api, int eye, bool skipUnlinked);
    void MarkUsed();
    void Clear();

    size_t Size() const { return m_Entries.size(); }
    ConstantBufferGLES* GetRecord(int index) const { return m_Entries[index].record; }

private:
    struct Entry
    {
        uint64_t key;
        ConstantBufferGLES* record;
    };
    dynamic_array<Entry> m_Entries;
};
