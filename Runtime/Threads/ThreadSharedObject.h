// A reference-counted object shared between threads. It starts with one reference; the last
// Release runs the virtual destructor and frees the object under its label, so it must be made
// with LUDEX_NEW under that label.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"

class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            ThreadSharedObject* self = const_cast<ThreadSharedObject*>(this);
            const MemLabelId label = m_Label;
            self->~ThreadSharedObject();
            FreeWithLabel(self, label);
        }
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    virtual ~ThreadSharedObject() = default;

private:
    MemLabelId m_Label;
    mutable std::atomic<int32_t> m_RefCount;
};
