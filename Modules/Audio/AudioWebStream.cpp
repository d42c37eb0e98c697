/*
 * Collects the body of a GET request into m_Bytes and serves it to readers while it still grows.
 * Start hands the stream to the request as its sink; the OnWeb callbacks then append bytes under
 * m_Mutex and raise atomic flags that readers can poll without the lock. GetData,
 * GetDownloadedBytes and GetSize take no lock themselves, so the caller brackets them with Lock
 * and Unlock.
 */
#include "Modules/Audio/AudioWebStream.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

AudioWebStream* AudioWebStream::Start(const char* url)
{
    AudioWebStream* stream = LUDEX_NEW(AudioWebStream, kMemAudio)();
    stream->m_Request = GetLudexWebRequestModule().CreateRequest(url, kWebClientGet, nullptr, 0, nullptr, stream);
    if (stream->m_Request == nullptr || stream->m_Request->Begin() != 0)
    {
        // Drops the only reference, so a failed start is torn down by Release, which copes with a
        // null m_Request.
        stream->Release();
        return nullptr;
    }
    return stream;
}

void AudioWebStream::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Detached first: the request's late callbacks reach nobody.
    if (m_Request)
    {
        m_Request->Abort();
        m_Request->Release();
    }
    LUDEX_DELETE(this, kMemAudio);
}

float AudioWebStream::GetProgress() const
{
    if (IsDownloadComplete())
        return 1.0f;
    Mutex::AutoLock lock(m_Mutex);
    return m_ContentLength ? float(double(m_Bytes.size()) / double(m_ContentLength)) : 0.0f;
}

bool AudioWebStream::IsSizeKnown() const
{
    if (IsDownloadComplete())
        return true;
    Mutex::AutoLock lock(m_Mutex);
    return m_ContentLength != 0;
}

uint32_t AudioWebStream::GetSize() const
{
    // Under the caller's lock, as GetData.
    if (IsDownloadComplete())
        return uint32_t(m_Bytes.size());
    // Saturates instead of wrapping: an announced 5 GiB reads as 0xFFFFFFFF, not as 1 GiB.
    return m_ContentLength > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(m_ContentLength);
}

size_t AudioWebStream::OnWebData(const void* data, size_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // The kit reads at most 4 GiB.
    if (m_Bytes.size() + length > 0xFFFFFFFFull)
        return 0;
    const size_t at = m_Bytes.size();
    m_Bytes.resize_uninitialized(at + length);
    memcpy(m_Bytes.data() + at, data, length);
    m_HeadersDone.store(true, std::memory_order_release);
    return length;
}

void AudioWebStream::OnWebContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    m_ContentLength = length;
    m_HeadersDone.store(true, std::memory_order_release);
}

void AudioWebStream::OnWebComplete()
{
    // Raised here too for a response that brought neither a length nor a byte.
    m_HeadersDone.store(true, std::memory_order_release);
    // An HTTP error's body is no sound.
    if (m_Request && m_Request->GetResponseCode() >= 400)
    {
        m_Failed.store(true, std::memory_order_release);
        return;
    }
    m_Complete.store(true, std::memory_order_release);
}

void AudioWebStream::OnWebFailed()
{
    m_Failed.store(true, std::memory_order_release);
}
