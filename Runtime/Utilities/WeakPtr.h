// The shared record behind weak pointers: the target allocates it, stores itself in it and clears
// that pointer when it dies; weak pointers hold a reference to the record and read null afterwards.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

class WeakPtrSharedData
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    WeakPtrSharedData(const WeakPtrSharedData&) = delete;
    WeakPtrSharedData& operator=(const WeakPtrSharedData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the record under its label.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            LUDEX_DELETE(this, m_Label);
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetLabel() const { return m_Label; }

    virtual ~WeakPtrSharedData() = 0;

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

inline WeakPtrSharedData::~WeakPtrSharedData() {}

template<typename T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(MemLabelId label, T* target) : WeakPtrSharedData(label), m_Target(target) {}
        T* Get() const { return m_Target.load(std::memory_order_acquire); }
        // The target calls this when it dies.
        void Clear() { m_Target.store(nullptr, std::memory_order_release); }
        ~SharedData() override {}

    private:
        std::atomic<T*> m_Target;
    };

    WeakPtr() : m_Data(nullptr) {}
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : m_Data(other.m_Data)
    {
        if (m_Data)
            m_Data->AddRef();
    }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (this == &other)
            return *this;
        if (other.m_Data)
            other.m_Data->AddRef();
        if (m_Data)
            m_Data->Release();
        m_Data = other.m_Data;
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Data)
            m_Data->Release();
    }

    T* Get() const { return m_Data ? m_Data->Get() : nullptr; }

private:
    SharedData* m_Data;
};
