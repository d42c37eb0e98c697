// Descriptions of the visual-effects runtime's buffers: a GPU buffer's and a CPU-side copy's.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class VFXBufferDesc
{
public:
    VFXBufferDesc() : layout(kMemDefault) {}
    virtual ~VFXBufferDesc() = default;
    VFXBufferDesc(const VFXBufferDesc&) = delete;
    VFXBufferDesc& operator=(const VFXBufferDesc&) = delete;

    dynamic_array<uint32_t> layout;
    uint32_t target = 0;
    uint32_t size = 0;
    uint32_t stride = 0;
    uint32_t mode = 0;
};

class VFXCPUBufferDesc : public VFXBufferDesc
{
public:
    VFXCPUBufferDesc() : initialData(kMemDefault) {}
    ~VFXCPUBufferDesc() override = default;

    dynamic_array<uint32_t> initialData;
};
