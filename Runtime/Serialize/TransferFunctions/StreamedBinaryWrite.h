// Writes an object's fields as the streamed binary form.
#pragma once

#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class StreamedWriteTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;

    // targetPlatform -2 is the running platform.
    explicit StreamedWriteTransfer(uint32_t flags = 0, int32_t targetPlatform = -2)
        : TransferBase(flags), m_TargetPlatform(targetPlatform), m_SecondaryPlatform(0) {}

    CachedWriter& GetCachedWriter() { return m_Cache; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int32_t GetSecondaryPlatform() const { return m_SecondaryPlatform; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }

    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Write(data); }

    void TransferString(core::string& data)
    {
        int32_t length = int32_t(data.size());
        m_Cache.Write(length);
        m_Cache.WriteBytes(data.c_str(), data.size());
    }

    void TransferBytes(const void* data, size_t size) { m_Cache.WriteBytes(data, size); }
    void TransferPPtr(int32_t& instanceID, const ClassDescriptor* expected);

    void TransferTypelessDataHeader(int32_t& count, const char* /*name*/, uint32_t /*metaFlags*/ = 0) { m_Cache.Write(count); }
    void TransferTypelessDataData(int32_t count, const void* data, uint32_t /*metaFlags*/ = 0)
    {
        m_Cache.WriteBytes(data, size_t(count));
        Align();
    }

    void Align() { m_Cache.Align4(); }

private:
    CachedWriter m_Cache;
    int32_t m_TargetPlatform;
    int32_t m_SecondaryPlatform;
};
