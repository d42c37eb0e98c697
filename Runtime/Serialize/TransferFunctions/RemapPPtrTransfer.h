// Visits an object's references and replaces each instance ID with what a functor returns.
#pragma once

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

// Runs the same Transfer code that loads and saves an object, but reports reading and writing both
// as false, so blocks guarded by kIsReading drop out. Transfer recurses through SerializeTraits
// into nested fields, array elements and map values until a reference reaches TransferPPtr; plain
// values, strings, raw data and alignment go to empty methods. The instance ID travels by
// reference so it can be replaced in place, while a stack holds the flags gathered on the way
// down.
class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    virtual int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t metaFlags) = 0;
};

// Sees each managed object of an instance's reference registry before its fields are visited.
class ManagedObjectVisitor
{
public:
    virtual ~ManagedObjectVisitor() {}
    virtual void VisitManagedObject(ScriptingObjectPtr object, uint32_t metaFlags) = 0;
};

class PPtrRemapTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    PPtrRemapTransfer(uint32_t flags, GenerateIDFunctor* functor, bool readPPtrs)
        : TransferBase(flags), m_Functor(functor), m_ReadPPtrs(readPPtrs), m_MetaFlags(kMemTempAlloc)
    {
        // The bottom entry gives back() a value before the first push, for top-level fields and
        // GetMetaFlags alike.
        m_MetaFlags.push_back(0);
    }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool IsReadingPPtr() const { return m_ReadPPtrs; }

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t metaFlags = 0)
    {
        // Inside a field with flags 0x1, a nested field with 0x200000 sees 0x200001; the pop
        // restores 0x1 for its siblings, so both calls must stay paired.
        PushMetaFlags(metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        PopMetaFlags();
    }

    template<class T>
    void TransferBasicData(T&)
    {
    }
    void TransferString(core::string&) {}

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = 0)
    {
        typedef typename Container::value_type Element;
        // Numbers hold no references, so a large byte or float array costs no loop at all.
        if constexpr (!std::is_arithmetic_v<Element>)
            for (Element& e : data)
                Transfer(e, "data");
    }

    // Keys are left alone; the mapped values are visited.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t = 0)
    {
        // Taken by reference, so that a replaced ID stays in the map and not in a copy.
        for (auto& entry : data)
            Transfer(entry.second, "second");
    }

    void TransferStreamingInfo(StreamingInfo&, const char*, uint32_t = 0) {}
    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);
    void TransferTypelessDataHeader(int32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessDataData(int32_t, const void*, uint32_t = 0) {}
    void Align() {}

    // Meta flags accumulate along the path of nested fields.
    void PushMetaFlags(uint32_t flags) { m_MetaFlags.push_back(m_MetaFlags.back() | flags); }
    void PopMetaFlags() { m_MetaFlags.pop_back(); }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }

    // Null when the caller does not need the registry's objects.
    void SetManagedObjectVisitor(ManagedObjectVisitor* visitor) { m_ManagedObjectVisitor = visitor; }
    ManagedObjectVisitor* GetManagedObjectVisitor() const { return m_ManagedObjectVisitor; }

private:
    GenerateIDFunctor* m_Functor;
    ManagedObjectVisitor* m_ManagedObjectVisitor = nullptr;
    bool m_ReadPPtrs;
    dynamic_array<uint32_t> m_MetaFlags;
};
