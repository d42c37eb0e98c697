// The type registry: collects the class descriptors at start-up, checks persistent IDs for
// conflicts, numbers every class depth-first (siblings in name order), answers lookups by ID and
// by name, and hands out placeholder descriptors for unknown IDs met in data.
#pragma once

#include <map>

#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef void (*ClassStaticFunction)();

// The record a class fills at start-up and hands to the registry: the descriptor's fields, then
// the destination descriptor and the optional static functions. Records made by
// LUDEX_IMPLEMENT_CLASS chain into one list during static initialisation.
struct ClassRegistration : ClassDescriptor
{
    // The descriptor fields above are copied into the destination (all but its numbering).
    ClassDescriptor* destination = nullptr;
    ClassStaticFunction staticInitialize = nullptr;
    ClassStaticFunction postInitialize = nullptr;
    ClassStaticFunction staticCleanup = nullptr;

    // Link of the static-initialisation list.
    ClassRegistration* nextStatic = nullptr;
};

// Appends a record to the list of classes defined in engine sources (static initialisation only).
void AddStaticClassRegistration(ClassRegistration* record);
ClassRegistration* GetFirstStaticClassRegistration();

// A set of 1,024 bits (one per runtime type index) that a module declares for one attribute type:
// numbering sets the bit of every class carrying that attribute. Declared as a static object.
class RuntimeTypeAttributeSet
{
public:
    explicit RuntimeTypeAttributeSet(const void* attributeTypeKey);
    bool Contains(const ClassDescriptor* type) const
    {
        const uint32_t i = type->runtimeTypeIndex;
        return i < kBitCount && (m_Bits[i / 32] >> (i % 32)) & 1u;
    }
    const void* GetAttributeTypeKey() const { return m_Key; }

    enum
    {
        kBitCount = 1024
    };

private:
    friend class TypeManager;
    const void* m_Key;
    uint32_t m_Bits[kBitCount / 32];
    RuntimeTypeAttributeSet* m_Next;
};

struct RuntimeTypeArray
{
    uint32_t count = 0;
    const ClassDescriptor* types[2048] = {};
};

class TypeManager
{
public:
    struct StaticFunctions
    {
        ClassStaticFunction staticInitialize;
        ClassStaticFunction postInitialize;
        ClassStaticFunction staticCleanup;
    };

    explicit TypeManager(RuntimeTypeArray& runtimeTypes);
    ~TypeManager();
    TypeManager(const TypeManager&) = delete;
    TypeManager& operator=(const TypeManager&) = delete;

    void RegisterType(const ClassRegistration& record);
    void RegisterPseudoType(int32_t persistentTypeID, ClassDescriptor* descriptor, const char* className,
        const char* classNamespace);
    // Registers every record of the static list.
    void RegisterAllStaticClasses();
    void BuildRuntimeTypeTable();

    void CallStaticInitializers();
    void CallPostInitializers();
    void CallStaticCleanups();

    const ClassDescriptor* FindTypeByPersistentTypeID(int32_t id) const;
    // Never null: unknown IDs get a placeholder descriptor (one per ID).
    const ClassDescriptor* PersistentTypeIDToType(int32_t id);
    const ClassDescriptor* ClassNameToType(const char* name, bool caseInsensitive) const;
    void FindAllDerivedTypes(const ClassDescriptor* type, dynamic_array<const ClassDescriptor*>& out,
        bool onlyNonAbstract) const;

    const RuntimeTypeArray& GetRuntimeTypes() const { return m_RuntimeTypes; }
    // Class names that the conflict check reports for an ID nothing registers.
    void ReservePersistentTypeID(int32_t id, const char* className) { m_ReservedIDs.insert(id, className); }

    static TypeManager& Get();
    static TypeManager* GetPtr();
    static void Create();
    static void Destroy();

private:
    struct NameHash
    {
        uint32_t operator()(const char* s) const;
    };
    struct NameEqual
    {
        bool operator()(const char* a, const char* b) const;
    };

    RuntimeTypeArray& m_RuntimeTypes;
    std::map<int32_t, StaticFunctions> m_StaticFunctions;
    core::hash_map<const char*, const ClassDescriptor*, NameHash, NameEqual> m_NameToType;
    core::hash_map<int32_t, ClassDescriptor*> m_IDToType;
    core::hash_map<int32_t, const char*> m_ReservedIDs;
    void FillAttributeSets();

    mutable ReadWriteSpinLock m_PlaceholderLock;
    core::hash_map<int32_t, ClassDescriptor*> m_Placeholders;
};

// The process's runtime type table (one entry per runtime type index).
RuntimeTypeArray& GetRuntimeTypeArray();

void RegisterNativeType(const ClassRegistration& record);
const ClassDescriptor* FindTypeByPersistentTypeID(int32_t id);
const ClassDescriptor* GetTypeByPersistentTypeID(int32_t id);
const ClassDescriptor* FindManagerTypeByName(const char* name, int32_t caseInsensitive);
void FindAllDerivedTypes(const ClassDescriptor* type, dynamic_array<const ClassDescriptor*>& out, bool onlyNonAbstract);
inline const ClassDescriptor* RuntimeTypeIndexToType(uint32_t index)
{
    const RuntimeTypeArray& a = GetRuntimeTypeArray();
    return index < a.count ? a.types[index] : nullptr;
}
