// The native-memory types of the job system: the allocator kinds, the native array over engine or
// script memory, the job fence, UnsafeUtility's free and the marker attributes of native containers.
#pragma once

#include <cstring>

#include "Managed/Corlib/Corlib.h"

namespace Ludex::Collections
{
    // Passed to the engine unchanged; it frees memory of the kinds TempJob, Persistent and AudioKernel.
    enum class Allocator : int32_t
    {
        Invalid = 0,
        None = 1,
        Temp = 2,
        TempJob = 3,
        Persistent = 4,
        AudioKernel = 5
    };

    namespace LowLevel::Unsafe
    {
        struct UnsafeUtility : System::Object
        {
            static void Free(void* memory, Allocator allocator);
        };

        struct NativeContainerAttribute : System::Attribute
        {
        };
        struct NativeContainerSupportsDeallocateOnJobCompletionAttribute : System::Attribute
        {
        };
        struct NativeContainerSupportsDeferredConvertListToArray : System::Attribute
        {
        };
        struct NativeContainerSupportsMinMaxWriteRestrictionAttribute : System::Attribute
        {
        };
        struct NativeContainerIsAtomicWriteOnlyAttribute : System::Attribute
        {
        };
        struct NativeContainerIsReadOnlyAttribute : System::Attribute
        {
        };
        struct NativeContainerNeedsThreadIndexAttribute : System::Attribute
        {
        };
        struct NativeDisableContainerSafetyRestrictionAttribute : System::Attribute
        {
        };
        struct NativeDisableUnsafePtrRestrictionAttribute : System::Attribute
        {
        };
        struct NativeSetClassTypeToNullOnScheduleAttribute : System::Attribute
        {
        };
        struct NativeSetThreadIndexAttribute : System::Attribute
        {
        };
    }

    // Markers of job fields: they store nothing.
    struct DeallocateOnJobCompletionAttribute : System::Attribute
    {
    };
    struct NativeDisableParallelForRestrictionAttribute : System::Attribute
    {
    };
    struct NativeMatchesParallelForLengthAttribute : System::Attribute
    {
    };
    struct ReadOnlyAttribute : System::Attribute
    {
    };
    struct WriteOnlyAttribute : System::Attribute
    {
    };
    // The one marker made with an argument: a type, which it does not keep.
    struct NativeFixedLengthAttribute : System::Attribute
    {
        void _ctor(System::Type*) {}
    };

    [[noreturn]] void RaiseNativeArrayIndex(int32_t index, int32_t length);

    // A run of elements in native memory, owned (freed by Dispose) or wrapping engine memory
    // (allocator None). Element access is bounds-checked.
    template<typename T>
    struct NativeArray
    {
        void* buffer;
        int32_t length;
        Allocator allocator;

        OSTREL_GENERIC(NativeArray, T)

        // Wraps memory without copying it.
        static NativeArray Wrap(void* memory, int32_t count, Allocator kind)
        {
            return NativeArray{memory, count, kind};
        }

        int32_t get_Length() const { return length; }
        T get_Item(int32_t index) const
        {
            T value;
            std::memcpy(static_cast<void*>(&value), Element(index), sizeof(T));
            return value;
        }
        void set_Item(int32_t index, T value)
        {
            std::memcpy(Element(index), static_cast<const void*>(&value), sizeof(T));
        }
        void Dispose()
        {
            LowLevel::Unsafe::UnsafeUtility::Free(buffer, allocator);
            buffer = nullptr;
            length = 0;
        }

        // Walks a copy of the array: index -1 before the first step.
        struct Enumerator
        {
            NativeArray m_Array;
            int32_t m_Index;

            bool MoveNext()
            {
                ++m_Index;
                return m_Index < m_Array.length;
            }
            T get_Current() const { return m_Array.get_Item(m_Index); }
            void Reset() { m_Index = -1; }
            void Dispose() {}
        };
        Enumerator GetEnumerator() const { return Enumerator{*this, -1}; }

    private:
        void* Element(int32_t index) const
        {
            if (index < 0 || index >= length || buffer == nullptr)
                RaiseNativeArrayIndex(index, length);
            return static_cast<char*>(buffer) + size_t(index) * sizeof(T);
        }
    };
}

namespace Ludex::Jobs
{
    // The engine's job fence: its job group and the group's version when the job was scheduled.
    struct JobHandle
    {
        System::IntPtr jobGroup;
        int32_t version;

        // Hands the jobs the engine batched to its worker threads.
        static void ScheduleBatchedJobs();
    };
}

OSTREL_GENERIC_MEMBERS(Ludex::Collections::NativeArray)
{
    OSTREL_ATTRIBUTE(Ludex::Collections::LowLevel::Unsafe::NativeContainerAttribute)
    OSTREL_ATTRIBUTE(Ludex::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttribute)
    OSTREL_ATTRIBUTE(Ludex::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArray)
    OSTREL_ATTRIBUTE(Ludex::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttribute)
    OSTREL_FIELD(buffer, Internal)
    OSTREL_FIELD(length, Internal)
    OSTREL_FIELD(allocator, Internal)
    OSTREL_METHODS(get_Length, get_Item, set_Item, Dispose)
}
