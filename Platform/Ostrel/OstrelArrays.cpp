// One-dimensional arrays: array classes and allocation.
#include <algorithm>
#include <mutex>
#include <string>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- arrays -----------------------------------------------------------------------------------------

OstrelClass* ostrel_api_array_class_of(OstrelClass* elementClass)
{
    // The acquire load pairs with the release store at the end, so a thread that finds the array
    // class here also sees its fields filled in, without taking the lock.
    Class* cached = __atomic_load_n(&elementClass->arrayClass, __ATOMIC_ACQUIRE);
    if (cached != nullptr)
        return cached;
    Runtime& r = R();
    const auto guard = LockReachably(r.lock);
    // Another thread may have built the class between the load above and taking the lock; a second
    // one would give the same element two array classes.
    if (elementClass->arrayClass != nullptr)
        return elementClass->arrayClass;
    // Comes before hasReferences is read below, since for a value type it is Finalize that works
    // that out.
    Finalize(elementClass);
    Class* klass = NewClass();
    klass->name = Intern(std::string(elementClass->name) + "[]");
    klass->namespaze = elementClass->namespaze;
    klass->image = elementClass->image;
    klass->parent = g_Corlib.array;
    klass->typeFlags = TA_Public | TA_Sealed | TA_Serializable;
    klass->kind = CK_Array;
    klass->instanceSize = int32_t(sizeof(ArrayHeader));
    klass->byval.kind = kTypeSZArray;
    klass->elementClass = elementClass;
    klass->hasReferences = !elementClass->IsValueType() || elementClass->hasReferences;
    // The tables are copied as they stand now. State 3 makes Finalize skip this class, so
    // System.Array must have its own tables before the first array class is made.
    klass->vtable = g_Corlib.array->vtable;
    klass->interfaces = g_Corlib.array->interfaces;
    klass->interfaceImpls = g_Corlib.array->interfaceImpls;
    klass->state = 3;
    std::string name;
    AppendClassName(name, elementClass);
    name += "[]";
    klass->fullName.assign(name.begin(), name.end());
    klass->fullName.push_back(0);
    __atomic_store_n(&elementClass->arrayClass, klass, __ATOMIC_RELEASE);
    return klass;
}

int32_t ostrel_api_array_element_size(OstrelClass* arrayClass)
{
    return ostrel_api_class_value_size(arrayClass->elementClass, nullptr);
}

uintptr_t ostrel_api_array_length(OstrelArray* array)
{
    return uintptr_t(array->length);
}

ArrayHeader* ostrel::NewArray(Class* elementClass, uintptr_t length)
{
    Class* klass = ostrel_api_array_class_of(elementClass);
    size_t elementSize = size_t(ostrel_api_class_value_size(elementClass, nullptr));
    // Dividing the limit keeps the multiplication below from overflowing: with 8-byte elements up
    // to 2^37 are accepted, and a negative length turned into uintptr_t lands far above that.
    if (length > (uintptr_t(1) << 40) / std::max<size_t>(elementSize, 1))
        ThrowNew("System", "OutOfMemoryException", "Array dimensions exceeded supported range.", nullptr, 0);
    ArrayHeader* array = static_cast<ArrayHeader*>(
        Allocate(klass, sizeof(ArrayHeader) + elementSize * size_t(length), klass->hasReferences));
    array->length = int64_t(length);
    return array;
}

OstrelArray* ostrel_api_new_array(OstrelClass* elementClass, uintptr_t length)
{
    return NoThrow([&] { return NewArray(elementClass, length); });
}
