/*
 * Gives native arrays and job handles their link to the engine: one call to free memory, one to
 * schedule batched jobs, and a helper that raises the index error. The rest registers the matching
 * types with the runtime. Most of those are attributes without members, so they act purely as
 * markers. The functions share no state and need no order between them.
 */
#include "Managed/LudexEngine.CoreModule/NativeArray.h"

#include "Managed/InternalCall.h"
#include <cstdio>

namespace Ludex::Collections
{
    namespace
    {
        LUDEX_ICALL_STUB(s_UnsafeUtilityFree, Ludex_Collections_LowLevel_Unsafe_UnsafeUtility, Free)
    }

    // Pass the allocator the memory was obtained with, and free each block only once. The pointer
    // is handed on without a null test.
    void LowLevel::Unsafe::UnsafeUtility::Free(void* memory, Allocator allocator)
    {
        s_UnsafeUtilityFree(memory, allocator);
    }

    // Does not return: ThrowNew raises the exception. The message needs at most 58 characters, 36
    // fixed and 11 for each number such as -2147483648, so 96 bytes hold it with its terminator.
    void RaiseNativeArrayIndex(int32_t index, int32_t length)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "Index %d is out of range of '%d' Length.", index, length);
        ostrel::ThrowNew("System", "IndexOutOfRangeException", text);
    }
}

namespace Ludex::Jobs
{
    namespace
    {
        LUDEX_ICALL_STUB(s_ScheduleBatchedJobs, Ludex_Jobs_JobHandle, ScheduleBatchedJobs)
    }

    // No handle is passed to the engine, so the call is not tied to any particular job.
    void JobHandle::ScheduleBatchedJobs()
    {
        s_ScheduleBatchedJobs();
    }
}

// Ties the Ludex namespace to the LudexEngine.CoreModule.dll assembly, which its name alone would
// not suggest.
OSTREL_NAMESPACE(Ludex, "LudexEngine.CoreModule.dll")

OSTREL_ENUM(Ludex::Collections::Allocator)
{
    OSTREL_ENUM_VALUES(Invalid, None, Temp, TempJob, Persistent, AudioKernel)
}

OSTREL_GENERIC_CLASS(Ludex::Collections::NativeArray, System::ValueType, Sealed)

OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::UnsafeUtility, System::Object, Sealed)
{
    OSTREL_METHODS(Free)
}

// The empty body means that no constructor, field or method is registered, only the name, the base
// class and Sealed. The attributes below follow the same pattern, except
// NativeFixedLengthAttribute.
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttribute,
    System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArray, System::Attribute,
    Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttribute,
    System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerIsAtomicWriteOnlyAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerIsReadOnlyAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeContainerNeedsThreadIndexAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeDisableContainerSafetyRestrictionAttribute, System::Attribute,
    Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeDisableUnsafePtrRestrictionAttribute, System::Attribute,
    Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeSetClassTypeToNullOnScheduleAttribute, System::Attribute,
    Sealed)
{}
OSTREL_CLASS(Ludex::Collections::LowLevel::Unsafe::NativeSetThreadIndexAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::DeallocateOnJobCompletionAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::NativeDisableParallelForRestrictionAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::NativeMatchesParallelForLengthAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::ReadOnlyAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::WriteOnlyAttribute, System::Attribute, Sealed)
{}
OSTREL_CLASS(Ludex::Collections::NativeFixedLengthAttribute, System::Attribute, Sealed)
{
    // The one attribute here with an argument, so its constructor is listed with its signature.
    OSTREL_CTOR(void(System::Type*))
}

OSTREL_STRUCT(Ludex::Jobs::JobHandle)
{
    // The field names are given to the runtime as written, so renaming a field in the struct means
    // changing it here too.
    OSTREL_FIELD(jobGroup, Internal)
    OSTREL_FIELD(version, Internal)
    OSTREL_METHODS(ScheduleBatchedJobs)
}
