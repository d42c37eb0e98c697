#include "Modules/LudexWebRequest/WebRequestHandlers.h"

#include <algorithm>
#include <cstring>

#include "Modules/LudexWebRequest/WebRequestHeaders.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerManager.h"

int32_t DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return 0;
}

void DownloadHandler::OnHeadersReceived(const HeaderHelper& responseHeaders)
{
    if (const core::string* type = responseHeaders.Find("Content-Type"))
        m_ContentType = core::string(type->c_str(), type->size(), kMemWebRequest);
    const core::string* length = responseHeaders.Find("Content-Length");
    if (length == nullptr)
        return;
    const char* p = length->c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + uint64_t(*p - '0');
    m_ExpectedLength = negative ? 0 : value;
    m_ContentLengthKnown.store(1);
}

double DownloadHandler::GetEstimatedTimeRemaining()
{
    const int32_t left = std::max<int32_t>(int32_t(GetDataSize()) - int32_t(m_ReceivedBytes), 0);
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    const double rate = double(m_ReceivedBytes) / elapsed;
    return rate > 0 ? left / rate : 0.0;
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        LUDEX_DELETE(this, kMemWebRequest);
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create()
{
    return LUDEX_NEW(DownloadHandlerBuffer, kMemWebRequest)();
}

size_t DownloadHandlerBuffer::ReceiveData(const void* data, size_t length)
{
    const size_t oldSize = m_Data.size();
    size_t accepted = length;
    if (length > m_MaxSize - std::min(oldSize, m_MaxSize))
    {
        accepted = m_MaxSize - std::min(oldSize, m_MaxSize);
        m_Overflowed = true;
    }
    const size_t newSize = oldSize + accepted;
    if (newSize > m_Data.capacity())
        m_Data.reserve(std::min(std::max(newSize, m_Data.capacity() * 2), std::max(newSize, m_MaxSize)), true);
    m_Data.resize_uninitialized(newSize);
    if (accepted != 0)
        std::memcpy(m_Data.data() + oldSize, data, accepted);
    m_ReceivedBytes += accepted;
    return accepted;
}

void DownloadHandlerBuffer::ReceiveContentLengthHeader(uint64_t length)
{
    // An announced length past the maximum is not reserved: the body is refused when it gets there.
    if (m_Data.capacity() < length && length <= m_MaxSize)
        m_Data.reserve(size_t(length), true);
}

float DownloadHandlerBuffer::GetProgress()
{
    if (m_Done)
        return 1.0f;
    if (m_Data.capacity() == 0)
        return 0.0f;
    return std::min(1.0f, float(m_Data.size()) / float(m_Data.capacity()));
}

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        LUDEX_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw* UploadHandlerRaw::Create(const void* bytes, size_t length)
{
    UploadHandlerRaw* handler = LUDEX_NEW(UploadHandlerRaw, kMemWebRequest)();
    if (bytes != nullptr && length != 0)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(bytes);
        handler->m_Data.assign(begin, begin + length);
    }
    return handler;
}

uint64_t UploadHandlerRaw::Read(void* destination, size_t elementSize, size_t count)
{
    if (m_Data.empty())
        return uint64_t(UINT32_MAX);
    if (m_Position >= m_Data.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(elementSize) * count, m_Data.size() - m_Position);
    std::memcpy(destination, m_Data.data() + m_Position, size_t(n));
    m_Position += n;
    return n;
}

const uint8_t* UploadHandlerRaw::Peek(size_t& maxLength)
{
    const uint64_t left = GetRemaining();
    if (left == 0)
    {
        maxLength = 0;
        return nullptr;
    }
    maxLength = size_t(std::min<uint64_t>(maxLength, left));
    return m_Data.data() + m_Position;
}

float UploadHandlerRaw::GetProgress()
{
    if (m_Data.empty())
        return 1.0f;
    return float(double(m_Position) / double(m_Data.size()));
}

void CertificateHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        LUDEX_DELETE(this, kMemWebRequest);
}
