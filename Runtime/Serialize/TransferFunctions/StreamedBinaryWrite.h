// Writes an object's fields as the streamed binary form.
#pragma once

#include <type_traits>
#include <utility>

#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

// Transfer hands each value to SerializeTraits with this object, and the typed methods here append
// it to m_Cache in call order. Field names are ignored and never stored, so the order and widths
// of the writes are the whole format: a change to any method needs the same change in
// StreamedReadTransfer.
class StreamedWriteTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;

    // targetPlatform -2 is the running platform.
    explicit StreamedWriteTransfer(uint32_t flags = 0, int32_t targetPlatform = -2)
        : TransferBase(flags), m_TargetPlatform(targetPlatform), m_SecondaryPlatform(0)
    {
    }

    CachedWriter& GetCachedWriter() { return m_Cache; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int32_t GetSecondaryPlatform() const { return m_SecondaryPlatform; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.Write(data);
    }

    // Length, bytes, then padding to 4.
    void TransferString(core::string& data)
    {
        // From an aligned position, "abc" takes 4 bytes of length, 3 of text and 1 of padding, 8
        // in all.
        int32_t length = int32_t(data.size());
        m_Cache.Write(length);
        m_Cache.WriteBytes(data.c_str(), data.size());
        Align();
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        typedef typename Container::value_type Element;
        int32_t count = int32_t(data.size());
        m_Cache.Write(count);
        // Numbers go out as one block, so three int32_t values take 4 + 12 bytes. Bool and class
        // elements go one by one, the same split as the reader makes. No padding is added here
        // after the last element.
        if constexpr (std::is_arithmetic_v<Element> && !std::is_same_v<Element, bool>)
            m_Cache.WriteBytes(data.data(), data.size() * sizeof(Element));
        else
            for (Element& e : data)
                Transfer(e, "data");
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        int32_t count = int32_t(data.size());
        m_Cache.Write(count);
        for (auto& entry : data)
        {
            // The map's own key is const, while Transfer takes a mutable reference, so a copy with
            // a plain key is visited.
            Pair p(entry.first, entry.second);
            Transfer(p, "data");
        }
    }

    void TransferBytes(const void* data, size_t size) { m_Cache.WriteBytes(data, size); }
    // Stores a 32-bit file index and then a 64-bit path ID. Without PersistentReferences the
    // instance ID itself takes the index's place and the path ID is 0.
    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);

    void TransferTypelessDataHeader(int32_t& count, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        m_Cache.Write(count);
    }
    void TransferTypelessDataData(int32_t count, const void* data, uint32_t /*metaFlags*/ = 0)
    {
        // An empty block gets neither bytes nor padding; the reader returns on the same test,
        // which keeps both in step.
        if (count <= 0)
            return;
        m_Cache.WriteBytes(data, size_t(count));
        Align();
    }

    void TransferStreamingInfo(StreamingInfo& info, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        m_Cache.Write(info.offset);
        m_Cache.Write(info.size);
        TransferString(info.path);
    }

    void Align() { m_Cache.Align4(); }

private:
    CachedWriter m_Cache;
    int32_t m_TargetPlatform;
    int32_t m_SecondaryPlatform;
};
