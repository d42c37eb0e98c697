// The transfer kind that describes fields: every visit appends a node to a type tree, with byte
// sizes, alignment flags and indices following from the order of visits.
#pragma once

#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

struct StreamingInfo;

class TypeTreeBuilder : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    TypeTreeBuilder(TypeTree& tree, uint32_t flags);

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }

    // Address ranges used to record each field's offset inside the object.
    void SetObjectRange(const void* start, uint32_t size)
    {
        m_ObjectStart = static_cast<const uint8_t*>(start);
        m_ObjectSize = size;
    }
    void SetSecondRange(const void* start, uint32_t size)
    {
        m_SecondStart = static_cast<const uint8_t*>(start);
        m_SecondSize = size;
    }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T&)
    {
        m_Current.GetNodeMutable().byteSize = int32_t(sizeof(T));
    }

    void TransferString(core::string& data);

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        typedef typename Container::value_type Element;
        BeginArrayTransfer("Array", "Array", nullptr, metaFlags);
        Element element = Element();
        Transfer(element, "data");
        EndArrayTransfer();
        (void)data;
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        BeginArrayTransfer("Array", "Array", nullptr, metaFlags);
        Pair element{};
        Transfer(element, "data");
        EndArrayTransfer();
        (void)data;
    }

    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);
    void TransferTypelessDataHeader(int32_t& count, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataData(int32_t count, const void* data, uint32_t metaFlags = 0);
    void TransferStreamingInfo(StreamingInfo& info, const char* name, uint32_t metaFlags = 0);

    void Align();
    void SetVersion(int32_t version);
    // A type tree describes the current layout: the version checks answer for the node being described.
    bool IsVersion(int32_t version) const { return !m_Current.IsNull() && m_Current.GetNode().version == version; }

    void BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();

    // ORs flags into the meta flags of the node being described.
    void AddCurrentMetaFlags(uint32_t flags) { m_Current.GetNodeMutable().metaFlags |= flags; }

    bool HasBegunRoot() const { return m_RootBegun; }
    TypeTree& GetTree() { return *m_Tree; }

private:
    TypeTree* m_Tree;
    TypeTreeIterator m_Current;
    const uint8_t* m_ObjectStart;
    uint32_t m_ObjectSize;
    const uint8_t* m_SecondStart;
    uint32_t m_SecondSize;
    int32_t m_NextIndex;
    bool m_RawBlockPending;
    bool m_RootBegun;
};
