// A property sheet shared by reference: a renderer's overrides of its materials' values, held by
// the renderer and by every render node made from it until the node is released.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"

struct SharedPropertySheet
{
    // A new sheet with one reference for the caller.
    static SharedPropertySheet* Create();

    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the sheet with the last reference.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    std::atomic<int32_t> refCount{1};
    ShaderPropertySheet sheet{kMemShader};
};
