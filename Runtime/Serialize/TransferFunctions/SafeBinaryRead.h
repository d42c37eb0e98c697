// The converting reader: reads an object's bytes by walking the stored type tree in step with the
// class's Transfer. Fields are found by name (and by former names), so fields added, removed,
// reordered or renamed read correctly; a field stored with another type goes through a registered
// conversion; data of the other byte order is swapped. Every position computed from the tree is
// checked against the object's byte range: reads outside it yield zeros and report the file as
// corrupt once.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class SafeBinaryRead;

// Reads one stored value at the current field's position and writes it converted to the requested
// type at data.
typedef bool (*ConversionFunction)(void* data, SafeBinaryRead& transfer);

// The engine-wide conversion table, keyed by (stored type name, requested type name).
// The standard conversions are registered once (by the persistent manager's start, else by the first
// lookup); clearing the table, at shutdown, lets the next start register them again.
void RegisterStandardConversions();
void ClearConversions();
ConversionFunction FindConversion(const char* storedType, const char* requestedType);
void RegisterConversion(const char* storedType, const char* requestedType, ConversionFunction converter);
void UnregisterConversion(const char* storedType, const char* requestedType);
size_t GetConversionCount();

class SafeBinaryRead : public TransferBase
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1,
    };

    SafeBinaryRead();

    // Prepares a read of one object whose bytes are [byteStart, byteStart + byteSize) of a source.
    void Setup(const TypeTreeIterator& root, int64_t byteStart, int64_t byteSize, uint32_t flags, MemLabelId label);
    // Attaches the cached reader to the object's range of the source.
    void InitRead(CacheReaderBase& source);
    CachedReader& GetCachedReader() { return m_Cache; }

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool ConvertEndianess() const { return (m_Flags & TransferInstructionFlags::SwapByteOrder) != 0; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    // The furthest position any read reached (relative to the object start).
    int64_t GetBytesRead() const { return m_FurthestPosition - m_ByteStart; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool acceptAnyType);
    void EndTransfer();
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();
    // Inside BeginArrayTransfer: a stored count, or 0 (reported corrupt) when the bytes left cannot
    // hold it.
    int32_t CheckArrayCount(int32_t count) { return CheckedCount(count); }

    // Answers whether the field was stored.
    template<class T>
    bool Transfer(T& data, const char* name, uint32_t /*metaFlags*/ = 0)
    {
        ConversionFunction converter = nullptr;
        const int result = BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &converter, false);
        if (result == kNotFound)
            return false;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter)
            converter(&data, *this);
        EndTransfer();
        return true;
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte = 0;
            ReadAt(CurrentPosition(), &byte, 1);
            data = byte != 0;
        }
        else
        {
            ReadValueAt(CurrentPosition(), data);
        }
    }

    void TransferString(core::string& data);

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        int32_t size = int32_t(data.size());
        if (BeginArrayTransfer("Array", "Array", size) == kNotFound)
            return;
        size = CheckedCount(size);
        data.resize(size_t(size));
        if (size > 0)
            ReadElements(data.data(), size);
        EndArrayTransfer();
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        int32_t size = int32_t(data.size());
        if (BeginArrayTransfer("Array", "Array", size) == kNotFound)
            return;
        size = CheckedCount(size);
        std::vector<Pair> pairs(static_cast<size_t>(size));
        if (size > 0)
            ReadElements(pairs.data(), size);
        EndArrayTransfer();
        data.clear();
        for (Pair& p : pairs)
            data.insert(std::move(p));
    }

    // Inside BeginArrayTransfer: count "data" elements, each read by read(index, result, converter)
    // on its open node (result as BeginTransfer's). A fixed-size element node is sought once and
    // serves every element; otherwise each is sought in turn and one that is absent is skipped.
    template<class ReadOne>
    void TransferArrayElements(int32_t count, const char* typeName, bool acceptAnyType, ReadOne&& read)
    {
        if (count <= 0 || m_Arrays.empty())
            return;
        const int result = BeginTransfer("data", typeName, nullptr, acceptAnyType);
        if (result == kFastPathMatchesType)
        {
            const int64_t first = m_Frames.back().position;
            const int64_t stride = m_Frames.back().node.GetNode().byteSize;
            for (int32_t i = 0; i < count; ++i)
            {
                const int64_t position = first + int64_t(i) * stride;
                Frame& f = m_Frames.back();
                f.position = position;
                f.cachedPosition = position;
                f.cachedChild = f.node.Children();
                read(i, result, ConversionFunction(nullptr));
                m_Arrays.back().elementIndex = i + 1;
                if (m_Cache.IsOutOfBounds() || IsPastEnd(position))
                    break;
            }
            EndTransfer();
            return;
        }
        if (result != kNotFound)
            EndTransfer();
        m_Arrays.back().elementIndex = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            ConversionFunction converter = nullptr;
            const int found = BeginTransfer("data", typeName, &converter, acceptAnyType);
            if (found == kNotFound)
                break;
            read(i, found, converter);
            EndTransfer();
            if (m_Cache.IsOutOfBounds())
                break;
        }
    }

    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);
    void TransferTypelessDataHeader(int32_t& count, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataData(int32_t count, void* buffer, uint32_t metaFlags = 0);
    void TransferStreamingInfo(StreamingInfo& info, const char* name, uint32_t metaFlags = 0);
    void ReadDirect(void* buffer, size_t size) { ReadAt(CurrentPosition(), buffer, size); }

    // Positions come from the stored tree, so there is nothing to align.
    void Align() {}

    void SetVersion(int32_t version);
    bool IsCurrentVersion() const;
    bool IsVersion(int32_t version) const;
    bool IsOldVersion(int32_t version) const;

    // The current field: its stored node and the position of its bytes.
    // The type name that renamed-field lookups use for the open node's children.
    void SetCurrentTypeName(const char* typeName)
    {
        if (!m_Frames.empty())
            m_Frames.back().typeName = typeName;
    }
    // Keys the next field looked up was stored under before ("a\0b\0\0"; null for none): tried, like
    // the renames, when stored data lacks the field's own name. Taken by the next BeginTransfer.
    void SetFormerNames(const char* formerNames) { m_FormerNames = formerNames; }
    TypeTreeIterator GetCurrentNode() const { return m_Frames.empty() ? TypeTreeIterator() : m_Frames.back().node; }
    int64_t CurrentPosition() const { return m_Frames.empty() ? m_ByteStart : m_Frames.back().position; }

    // Reads n bytes at an absolute position; outside the object's range the bytes are zero and the
    // file is reported corrupt.
    void ReadAt(int64_t position, void* buffer, size_t size);

    template<class T>
    void ReadValueAt(int64_t position, T& value)
    {
        ReadAt(position, &value, sizeof(T));
        if (ConvertEndianess())
            SwapBytes(&value, sizeof(T));
    }

    static void SwapBytes(void* value, size_t size);

private:
    struct Frame
    {
        TypeTreeIterator node;
        const char* typeName;
        int64_t position;
        int32_t version;
        TypeTreeIterator cachedChild;
        int64_t cachedPosition;
    };

    struct ArrayPosition
    {
        int32_t elementIndex;
        int64_t cachedBytePosition;
        int32_t cachedElementIndex;
    };

    // Moves position past one stored node without reading it (array counts excepted).
    void SkipNode(const TypeTreeIterator& node, int64_t& position, int depth);
    bool IsPastEnd(int64_t position) const { return position > m_ByteStart + m_ByteSize; }
    // A count read from data: negative, or more elements than bytes left, is corrupt (0).
    int32_t CheckedCount(int32_t count);

    template<class Element>
    void ReadElements(Element* elements, int32_t count)
    {
        const int result = BeginTransfer("data", SerializeTraits<Element>::GetTypeString(), nullptr, false);
        if (result == kFastPathMatchesType)
        {
            Frame& frame = m_Frames.back();
            const int64_t first = frame.position;
            const int64_t stride = frame.node.GetNode().byteSize;
            if constexpr (std::is_arithmetic_v<Element> && !std::is_same_v<Element, bool>)
            {
                if (stride == int64_t(sizeof(Element)))
                {
                    ReadAt(first, elements, size_t(count) * sizeof(Element));
                    if (ConvertEndianess())
                        for (int32_t i = 0; i < count; ++i)
                            SwapBytes(&elements[i], sizeof(Element));
                    m_Arrays.back().elementIndex = count;
                    EndTransfer();
                    return;
                }
            }
            for (int32_t i = 0; i < count; ++i)
            {
                Frame& f = m_Frames.back();
                f.position = first + int64_t(i) * stride;
                f.cachedPosition = f.position;
                f.cachedChild = f.node.Children();
                SerializeTraits<Element>::Transfer(elements[i], *this);
                m_Arrays.back().elementIndex = i + 1;
                if (m_Cache.IsOutOfBounds())
                    break;
            }
            EndTransfer();
            return;
        }
        if (result != kNotFound)
            EndTransfer();
        m_Arrays.back().elementIndex = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            Transfer(elements[i], "data");
            if (m_Cache.IsOutOfBounds())
                break;
        }
    }

    CachedReader m_Cache;
    int64_t m_ByteStart;
    int64_t m_ByteSize;
    int64_t m_FurthestPosition;
    int64_t m_TypelessPosition;
    TypeTreeIterator m_Root;
    std::vector<Frame> m_Frames;
    const char* m_FormerNames = nullptr;
    std::vector<ArrayPosition> m_Arrays;
    bool m_DidReadLastProperty;
};
