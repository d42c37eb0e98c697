// Reads an object's fields from the streamed binary form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class StreamedReadTransfer;

// Reads the fields of one struct (and the structs inside it) with the reader's cursor and window
// held in locals and handed back once at the end. The local cursor only ever grows by each value's
// size: a read across the window's end goes through the reader, and the move to the next window is
// kept as an offset from the local cursor to the real one. So a run of values is read at constant
// offsets from one cursor, with no chain of cursor updates. Each value tests the bytes left in the
// window (a signed count, which alignment may take below zero); after one test of a record's
// bytes at its start the compiler knows the tests of the values that fit and drops them. Anything
// other than plain values and alignment is handed to the owning transfer around a hand-back and
// reload.
class StreamedRecordReadTransfer
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // Structs visited through their own Transfer member and holding no vtable (objects have
    // their own entry points).
    template<class T>
    static constexpr bool kReadsAsRecord = std::is_class_v<T> && !std::is_polymorphic_v<T> && requires
    {
        SerializeTraits<T>::kTransfersMembers;
    };

    inline explicit StreamedRecordReadTransfer(StreamedReadTransfer& owner);
    StreamedRecordReadTransfer(const StreamedRecordReadTransfer&) = delete;
    StreamedRecordReadTransfer& operator=(const StreamedRecordReadTransfer&) = delete;

    // Hands the cursor back to the reader.
    void Finish() { HandBack(); }

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any non-zero byte is true. Read in place: a byte variable whose address the slow
            // path takes would be stored and loaded again on every read.
            if (__builtin_expect(m_Left >= 1, 1))
            {
                data = *reinterpret_cast<const uint8_t*>(m_Cursor + m_Shift) != 0;
                m_Cursor += 1;
                m_Left -= 1;
            }
            else
                data = ReadByteOutsideWindow() != 0;
            return;
        }
        // The cursor is a local here, so even a byte copy into the value cannot alias it; a typed
        // store of a number also leaves the reader's window in registers from one record to the next.
        if (__builtin_expect(m_Left >= ptrdiff_t(sizeof(T)), 1))
        {
            if constexpr (std::is_arithmetic_v<T>)
            {
                T read;
                std::memcpy(&read, reinterpret_cast<const uint8_t*>(m_Cursor + m_Shift), sizeof(T));
                data = read;
            }
            else
                std::memcpy(&data, reinterpret_cast<const uint8_t*>(m_Cursor + m_Shift), sizeof(T));
            m_Left -= ptrdiff_t(sizeof(T));
        }
        else
            ReadOutsideWindow(&data, sizeof(T));
        m_Cursor += sizeof(T);
    }

    // Aligns to 4 bytes from the window start, as CachedReader::Align.
    void Align()
    {
        const uintptr_t padding = (m_Begin - m_Cursor) & uintptr_t(3);
        m_Cursor += padding;
        m_Left -= ptrdiff_t(padding);
    }

    // Whether at least size bytes are left in the window.
    bool HasInWindow(size_t size) const { return m_Left >= ptrdiff_t(size); }

    inline int32_t ReadCount(size_t minimumElementSize);
    inline void TransferString(core::string& data);
    template<class Container>
    inline void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    template<class Map>
    inline void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0);
    inline void ReadDirect(void* buffer, size_t size);
    inline void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);
    inline void TransferTypelessDataHeader(int32_t& count, const char* name, uint32_t metaFlags = 0);
    inline void TransferTypelessDataData(int32_t count, void* buffer, uint32_t metaFlags = 0);
    inline void TransferStreamingInfo(StreamingInfo& info, const char* name, uint32_t metaFlags = 0);

    // The owner's shared state.
    inline uint32_t GetFlags() const;
    inline void SetFlags(uint32_t flags);
    inline bool NeedsInstanceIDRemapping() const;
    inline bool IsLoadingThread() const;
    inline void* GetUserData() const;
    inline void SetUserData(void* data);
    inline MemLabelId GetMemLabel() const;
    inline void SetMemLabel(MemLabelId label);
    inline void* GetManagedReferenceRegistry() const;
    inline void SetManagedReferenceRegistry(void* registry);
    inline void SetVersion(int32_t version);
    inline bool IsCurrentVersion() const;
    inline bool IsVersion(int32_t version) const;
    inline bool IsOldVersion(int32_t version) const;

private:
    void Reload()
    {
        m_Cursor = reinterpret_cast<uintptr_t>(m_Reader.GetCursor());
        m_Begin = reinterpret_cast<uintptr_t>(m_Reader.GetWindowBegin());
        m_Left = ptrdiff_t(reinterpret_cast<uintptr_t>(m_Reader.GetWindowEnd()) - m_Cursor);
        m_Shift = 0;
        // Once the data is known to be corrupt every read yields zeros from the reader.
        if (m_Reader.IsOutOfBounds())
            m_Left = kNoneLeft;
    }
    // A reader that went out of bounds keeps the cursor where it stopped.
    void HandBack()
    {
        if (!m_Reader.IsOutOfBounds())
            m_Reader.SetCursor(reinterpret_cast<uint8_t*>(m_Cursor + m_Shift));
    }
    // The reader's checked read (bounds, messages, zeros on damaged data, the move to the next
    // window); the new window is seen through the shift, so the local cursor moves on by the size
    // as on the fast path.
    void ReadOutsideWindow(void* destination, size_t size)
    {
        HandBack();
        m_Reader.UpdateReadCache(destination, size);
        const uintptr_t next = m_Cursor + size;
        m_Shift = reinterpret_cast<uintptr_t>(m_Reader.GetCursor()) - next;
        m_Begin = reinterpret_cast<uintptr_t>(m_Reader.GetWindowBegin()) - m_Shift;
        m_Left = ptrdiff_t(reinterpret_cast<uintptr_t>(m_Reader.GetWindowEnd()) - m_Shift - next);
        if (m_Reader.IsOutOfBounds())
            m_Left = kNoneLeft;
    }
    uint8_t ReadByteOutsideWindow()
    {
        uint8_t byte = 0;
        ReadOutsideWindow(&byte, 1);
        m_Cursor += 1;
        return byte;
    }
    // Runs an owner call with the cursor handed over and everything reloaded after it.
    template<class Call>
    auto WithOwner(Call call)
    {
        HandBack();
        if constexpr (std::is_void_v<decltype(call())>)
        {
            call();
            Reload();
        }
        else
        {
            auto result = call();
            Reload();
            return result;
        }
    }

    StreamedReadTransfer& m_Owner;
    CachedReader& m_Reader;
    // The local cursor and the window in its terms; the real address is the local one plus the
    // shift (0 until a read moves to another window).
    uintptr_t m_Cursor;
    uintptr_t m_Begin;
    // The bytes from the local cursor to the window's end; below zero when alignment moved past it.
    ptrdiff_t m_Left;
    uintptr_t m_Shift;
    // Far below any value's size, however many alignments follow, so that every read takes the
    // reader's path.
    static constexpr ptrdiff_t kNoneLeft = PTRDIFF_MIN / 2;
};

class StreamedReadTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // The bytes a record's first test asks for: its size in memory and some alignment, which a
    // record of plain values rarely exceeds when stored; capped so that a window's last records
    // still pass it.
    template<class T>
    static constexpr size_t kRecordWindowTest = sizeof(T) + 8 < 128 ? sizeof(T) + 8 : 128;

    explicit StreamedReadTransfer(uint32_t flags = 0, MemLabelId label = kMemDefault) : TransferBase(flags, label) {}

    CachedReader& GetCachedReader() { return m_Cache; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (StreamedRecordReadTransfer::kReadsAsRecord<T>)
        {
            StreamedRecordReadTransfer record(*this);
            // The same reads either way; in the first the tests of the values that fit in the
            // bytes tested here are known to pass, so the compiler leaves them out.
            if (__builtin_expect(record.HasInWindow(kRecordWindowTest<T>), 1))
                SerializeTraits<T>::Transfer(data, record);
            else
                SerializeTraits<T>::Transfer(data, record);
            record.Finish();
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.Read(data);
    }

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
    void TransferTypelessDataHeader(int32_t& count, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        count = ReadCount(1);
    }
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

StreamedRecordReadTransfer::StreamedRecordReadTransfer(StreamedReadTransfer& owner)
    : m_Owner(owner), m_Reader(owner.GetCachedReader())
{
    Reload();
}

int32_t StreamedRecordReadTransfer::ReadCount(size_t minimumElementSize)
{
    return WithOwner([&] { return m_Owner.ReadCount(minimumElementSize); });
}
void StreamedRecordReadTransfer::TransferString(core::string& data)
{
    WithOwner([&] { m_Owner.TransferString(data); });
}
template<class Container>
void StreamedRecordReadTransfer::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    WithOwner([&] { m_Owner.TransferSTLStyleArray(data, metaFlags); });
}
template<class Map>
void StreamedRecordReadTransfer::TransferSTLStyleMap(Map& data, uint32_t metaFlags)
{
    WithOwner([&] { m_Owner.TransferSTLStyleMap(data, metaFlags); });
}
void StreamedRecordReadTransfer::ReadDirect(void* buffer, size_t size)
{
    WithOwner([&] { m_Owner.ReadDirect(buffer, size); });
}
void StreamedRecordReadTransfer::TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected)
{
    WithOwner([&] { m_Owner.TransferPPtr(instanceID, expected); });
}
void StreamedRecordReadTransfer::TransferTypelessDataHeader(int32_t& count, const char* name, uint32_t metaFlags)
{
    WithOwner([&] { m_Owner.TransferTypelessDataHeader(count, name, metaFlags); });
}
void StreamedRecordReadTransfer::TransferTypelessDataData(int32_t count, void* buffer, uint32_t metaFlags)
{
    WithOwner([&] { m_Owner.TransferTypelessDataData(count, buffer, metaFlags); });
}
void StreamedRecordReadTransfer::TransferStreamingInfo(StreamingInfo& info, const char* name, uint32_t metaFlags)
{
    WithOwner([&] { m_Owner.TransferStreamingInfo(info, name, metaFlags); });
}

uint32_t StreamedRecordReadTransfer::GetFlags() const
{
    return m_Owner.GetFlags();
}
void StreamedRecordReadTransfer::SetFlags(uint32_t flags)
{
    m_Owner.SetFlags(flags);
}
bool StreamedRecordReadTransfer::NeedsInstanceIDRemapping() const
{
    return m_Owner.NeedsInstanceIDRemapping();
}
bool StreamedRecordReadTransfer::IsLoadingThread() const
{
    return m_Owner.IsLoadingThread();
}
void* StreamedRecordReadTransfer::GetUserData() const
{
    return m_Owner.GetUserData();
}
void StreamedRecordReadTransfer::SetUserData(void* data)
{
    m_Owner.SetUserData(data);
}
MemLabelId StreamedRecordReadTransfer::GetMemLabel() const
{
    return m_Owner.GetMemLabel();
}
void StreamedRecordReadTransfer::SetMemLabel(MemLabelId label)
{
    m_Owner.SetMemLabel(label);
}
void* StreamedRecordReadTransfer::GetManagedReferenceRegistry() const
{
    return m_Owner.GetManagedReferenceRegistry();
}
void StreamedRecordReadTransfer::SetManagedReferenceRegistry(void* registry)
{
    m_Owner.SetManagedReferenceRegistry(registry);
}
void StreamedRecordReadTransfer::SetVersion(int32_t version)
{
    m_Owner.SetVersion(version);
}
bool StreamedRecordReadTransfer::IsCurrentVersion() const
{
    return m_Owner.IsCurrentVersion();
}
bool StreamedRecordReadTransfer::IsVersion(int32_t version) const
{
    return m_Owner.IsVersion(version);
}
bool StreamedRecordReadTransfer::IsOldVersion(int32_t version) const
{
    return m_Owner.IsOldVersion(version);
}
