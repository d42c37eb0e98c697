// Stands in the memory manager's label table for label TempAlloc and forwards every operation to
// the calling thread's own stack allocator, found through thread-local storage.
#pragma once

#include <atomic>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace TLSAllocatorDetail
{
    // The calling thread's stack. Only its own thread sets it; shutdown clears every thread's value
    // through a registry of their addresses, so a read needs no further check.
    extern __thread BaseAllocator* t_Stack;

    inline BaseAllocator* GetThreadValue()
    {
        return __atomic_load_n(&t_Stack, __ATOMIC_RELAXED);
    }
    // Also enters the calling thread in the registry, which it leaves when the thread ends.
    void SetThreadValue(BaseAllocator* stack);
    // Drops every thread's value.
    void RenewThreadValues();

    // Book-keeping shared by every instance: the instance count, the slot mutex and the
    // one-instance message.
    void OnConstruct();
    void OnDestruct();
    void LockSlots();
    void UnlockSlots();
    // Runs the destructor and frees the memory under label Manager.
    void DestroyStack(BaseAllocator* stack);
}

template<typename StackType>
class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name) : BaseAllocator(name, true)
    {
        TLSAllocatorDetail::OnConstruct();
        for (auto& s : m_Slots)
            s.store(nullptr, std::memory_order_relaxed);
    }

    ~TLSAllocator() override
    {
        TLSAllocatorDetail::LockSlots();
        for (auto& s : m_Slots)
        {
            if (StackType* stack = s.load(std::memory_order_relaxed))
            {
                if (TLSAllocatorDetail::GetThreadValue() == stack)
                    TLSAllocatorDetail::SetThreadValue(nullptr);
                TLSAllocatorDetail::DestroyStack(stack);
                s.store(nullptr, std::memory_order_relaxed);
            }
        }
        TLSAllocatorDetail::UnlockSlots();
        // Other threads may still hold values naming the stacks just destroyed.
        TLSAllocatorDetail::RenewThreadValues();
        TLSAllocatorDetail::OnDestruct();
    }

    static StackType* GetCurrentStack() { return static_cast<StackType*>(TLSAllocatorDetail::GetThreadValue()); }

    void* Allocate(size_t size, size_t alignment) override
    {
        StackType* stack = GetCurrentStack();
        return stack ? stack->StackType::Allocate(size, alignment) : nullptr;
    }
    void* Reallocate(void* ptr, size_t size, size_t alignment) override
    {
        StackType* stack = GetCurrentStack();
        return stack ? stack->Reallocate(ptr, size, alignment) : nullptr;
    }
    void Deallocate(void* ptr) override { GetCurrentStack()->StackType::TryDeallocate(ptr); }
    bool TryDeallocate(void* ptr) override
    {
        StackType* stack = GetCurrentStack();
        return stack ? stack->StackType::TryDeallocate(ptr) : false;
    }
    bool Contains(const void* ptr) const override
    {
        StackType* stack = GetCurrentStack();
        return stack ? stack->Contains(ptr) : false;
    }
    size_t GetPtrSize(const void* ptr) const override
    {
        StackType* stack = GetCurrentStack();
        return stack ? stack->GetPtrSize(ptr) : 0;
    }
    bool CheckIntegrity() override { return GetCurrentStack() != nullptr; }
    bool ValidatePointer(void*) override { return true; }

    size_t GetAllocatedBytes() const override { return Sum(&BaseAllocator::GetAllocatedBytes); }
    size_t GetReservedBytes() const override { return Sum(&BaseAllocator::GetReservedBytes); }
    size_t GetOverheadBytes() const override { return Sum(&BaseAllocator::GetOverheadBytes); }

    void ThreadInitialize(BaseAllocator* stack) override
    {
        TLSAllocatorDetail::SetThreadValue(stack);
        TLSAllocatorDetail::LockSlots();
        for (auto& s : m_Slots)
        {
            if (s.load(std::memory_order_relaxed) == nullptr)
            {
                s.store(static_cast<StackType*>(stack), std::memory_order_relaxed);
                break;
            }
        }
        TLSAllocatorDetail::UnlockSlots();
    }

    void ThreadCleanup() override
    {
        StackType* stack = GetCurrentStack();
        if (stack == nullptr)
            return;
        TLSAllocatorDetail::SetThreadValue(nullptr);
        TLSAllocatorDetail::LockSlots();
        for (auto& s : m_Slots)
        {
            if (s.load(std::memory_order_relaxed) == stack)
            {
                s.store(nullptr, std::memory_order_relaxed);
                break;
            }
        }
        TLSAllocatorDetail::DestroyStack(stack);
        TLSAllocatorDetail::UnlockSlots();
    }

    bool HasFrameMaintenance() const override { return true; }
    void FrameMaintenance(bool cleanup) override
    {
        if (StackType* stack = GetCurrentStack())
            stack->StackType::FrameMaintenance(cleanup);
    }

private:
    // Under the slot mutex: a thread that ends frees its stack, which a reader must not touch.
    size_t Sum(size_t (BaseAllocator::*get)() const) const
    {
        size_t total = 0;
        TLSAllocatorDetail::LockSlots();
        for (const auto& s : m_Slots)
            if (StackType* stack = s.load(std::memory_order_relaxed))
                total += (stack->*get)();
        TLSAllocatorDetail::UnlockSlots();
        return total;
    }

    std::atomic<StackType*> m_Slots[kMaxThreads];
};
