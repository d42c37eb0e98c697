// Reads an object's fields from the streamed binary form.
#pragma once

#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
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

    // A stored length larger than the bytes left is corrupt data: the string is left empty.
    void TransferString(core::string& data)
    {
        int32_t length = 0;
        m_Cache.Read(length);
        if (length < 0 || size_t(length) > m_Cache.GetRemaining())
        {
            data.clear();
            m_Cache.Skip(m_Cache.GetRemaining() + 1);
            return;
        }
        data.resize(size_t(length));
        m_Cache.ReadBytes(data.data(), size_t(length));
    }

    void ReadDirect(void* buffer, size_t size) { m_Cache.ReadBytes(buffer, size); }
    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);

    void TransferTypelessDataHeader(int32_t& count, const char* /*name*/, uint32_t /*metaFlags*/ = 0) { m_Cache.Read(count); }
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

    void Align() { m_Cache.Align(); }

private:
    CachedReader m_Cache;
};
