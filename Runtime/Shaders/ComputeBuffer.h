// A GPU buffer of `count` elements of `stride` bytes that compute kernels read and write, bound to
// kernels by its buffer id. Types 2 and 4 (append and counter buffers) carry a hidden counter.
// Without compute support no device buffer is made and every operation does nothing.
#pragma once

#include <cstdint>

class GfxBuffer;
class GfxDevice;

enum ComputeBufferType : uint32_t
{
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferConstant = 8,
    kComputeBufferStructured = 16,
    kComputeBufferIndirectArguments = 256,
};

class ComputeBuffer
{
public:
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type, uint32_t usage);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // The device buffer's target flags for a buffer type.
    static uint32_t TargetFlagsForType(uint32_t type);

    void CreateGPUBuffer();
    void SetData(GfxDevice& device, const void* data, uint64_t byteCount, uint64_t byteOffset);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);
    // The live buffer with the buffer id, or null.
    static ComputeBuffer* FindByBufferID(uint32_t bufferID);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetBufferID() const { return m_BufferID; }
    uint32_t GetType() const { return m_Type; }
    uint32_t GetUsage() const { return m_Usage; }
    GfxBuffer* GetGPUBuffer() const { return m_GPUBuffer; }

private:
    bool HasCounter() const { return (m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0; }

    uint64_t m_Count;
    uint64_t m_Stride;
    uint32_t m_BufferID = 0;
    uint32_t m_Type;
    uint32_t m_Usage;
    GfxBuffer* m_GPUBuffer = nullptr;
};
