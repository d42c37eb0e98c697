// Reads an object's fields from the streamed binary form.
#pragma once

#include <type_traits>
#include <utility>

#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class StreamedReadTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    explicit StreamedReadTransfer(uint32_t flags = 0, MemLabelId label = kMemDefault) : TransferBase(flags, label) {}

    CachedReader& GetCachedReader() { return m_Cache; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Read(data); }

    // An element count read from data. A negative count, or one whose elements cannot fit in the
    // bytes left at their smallest stored size, is corrupt: reported, and 0 is used.
    int32_t ReadCount(size_t minimumElementSize)
    {
        int32_t count = 0;
        m_Cache.Read(count);
        const uint64_t minimum = minimumElementSize > 0 ? minimumElementSize : 1;
        if (count < 0 || uint64_t(count) * minimum > uint64_t(m_Cache.GetRemaining()))
        {
            m_Cache.ReportOutOfBounds();
            return 0;
        }
        return count;
    }

    // Length, bytes, then padding to 4.
    void TransferString(core::string& data)
    {
        const int32_t length = ReadCount(1);
        data.resize(size_t(length));
        if (length > 0)
            m_Cache.ReadBytes(data.data(), size_t(length));
        Align();
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        typedef typename Container::value_type Element;
        const int32_t count = ReadCount(SerializeTraits<Element>::kMinimumStoredSize);
        if constexpr (std::is_arithmetic_v<Element> && !std::is_same_v<Element, bool>)
        {
            data.resize(size_t(count));
            if (count > 0)
                m_Cache.ReadBytes(data.data(), size_t(count) * sizeof(Element));
        }
        else
        {
            data.resize(size_t(count));
            for (Element& e : data)
                Transfer(e, "data");
        }
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        const int32_t count = ReadCount(SerializeTraits<Pair>::kMinimumStoredSize);
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Pair p{};
            Transfer(p, "data");
            data.insert(std::move(p));
        }
    }

    void ReadDirect(void* buffer, size_t size) { m_Cache.ReadBytes(buffer, size); }
    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);

    // The byte count of a raw block; a count that cannot fit in what is left is corrupt (0).
    void TransferTypelessDataHeader(int32_t& count, const char* /*name*/, uint32_t /*metaFlags*/ = 0) { count = ReadCount(1); }
    void TransferTypelessDataData(int32_t count, void* buffer, uint32_t /*metaFlags*/ = 0)
    {
        if (count <= 0)
            return;
        if (buffer)
            m_Cache.ReadBytes(buffer, size_t(count));
        else
            m_Cache.Skip(size_t(count));
        Align();
    }

    void TransferStreamingInfo(StreamingInfo& info, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        m_Cache.Read(info.offset);
        m_Cache.Read(info.size);
        TransferString(info.path);
    }

    void Align() { m_Cache.Align(); }

private:
    CachedReader m_Cache;
};
