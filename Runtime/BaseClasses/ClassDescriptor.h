// The static description of one native class: base, factory, names, persistent class ID, size,
// and the runtime type index with the descendant count that turn "is derived from" into one
// subtraction and one comparison.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class Object;

enum ObjectCreationMode
{
    kCreateObjectDefault = 0,            // registration takes the object lock
    kCreateObjectFromNonMainThread = 1,  // loading thread: an object given an ID is entered into the maps later
    kCreateObjectDefaultNoLock = 2,      // the caller holds the object lock
};

typedef Object* (*ObjectFactory)(MemLabelId label, ObjectCreationMode mode);

struct ClassAttribute
{
    const void* typeKey;
    const void* data;
};

struct ClassDescriptor
{
    static constexpr uint32_t kUndefinedRuntimeTypeIndex = 0x80000000u;

    const ClassDescriptor* base = nullptr;
    ObjectFactory factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    const char* moduleName = "undefined";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;
    bool isEditorOnly = false;
    // Keeps the class out of the name table and the runtime numbering.
    bool isStripped = false;
    const ClassAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;

    // True when this class is `other` or derives from it (unsigned range test).
    bool IsDerivedFrom(const ClassDescriptor* other) const
    {
        return runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    template<class T>
    bool IsDerivedFrom() const;

    const char* GetName() const { return className; }
    const char* GetNamespace() const { return classNamespace; }
    const char* GetModule() const { return moduleName; }
    const ClassDescriptor* GetBaseClass() const { return base; }
    int32_t GetPersistentTypeID() const { return persistentTypeID; }
    uint32_t GetRuntimeTypeIndex() const { return runtimeTypeIndex; }
    uint32_t GetDescendantCount() const { return descendantCount; }
    int32_t GetSize() const { return size; }
    bool IsAbstract() const { return isAbstract; }
    bool IsSealed() const { return isSealed; }
    bool HasFactory() const { return factory != nullptr; }
};

// One descriptor per type. The type need not be complete, so a message can name the descriptor
// of a class whose module is not part of the build; such a descriptor stays unregistered.
template<typename T>
struct TypeContainer
{
    static inline ClassDescriptor rtti{};
};

template<typename T>
inline const ClassDescriptor* TypeOf()
{
    return &TypeContainer<T>::rtti;
}

template<class T>
inline bool ClassDescriptor::IsDerivedFrom() const
{
    return IsDerivedFrom(TypeOf<T>());
}
