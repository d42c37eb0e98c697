// The pluggable ends of a web request: download handlers receive the response body, upload handlers
// supply the request body, and a certificate handler may judge the server's certificate chain. Each is
// reference counted (the count starts at 1) and freed under "WebRequest" when the count drops to 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class HeaderHelper;

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    virtual ~DownloadHandler() = default;

    virtual void OnManagedObjectDetached() {}
    virtual void OnManagedObjectAttached() {}
    // Bytes accepted; fewer than offered refuses the rest of the body.
    virtual size_t ReceiveData(const void* data, size_t length) = 0;
    virtual void ReceiveContentLengthHeader(uint64_t length) = 0;
    virtual void OnDataComplete() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual size_t GetCapacity() = 0;
    virtual size_t GetDataSize() = 0;
    virtual float GetProgress() = 0;
    virtual int32_t OnStart();
    virtual void OnAbort() { m_Aborted.store(1); }
    virtual void OnHeadersReceived(const HeaderHelper& responseHeaders);
    virtual bool IsDone() { return m_Done; }
    virtual int32_t GetError() { return 0; }
    virtual bool IsBusy() { return false; }
    virtual double GetEstimatedTimeRemaining();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();

    void SetHeadersReceived() { m_HeadersReceived = true; }
    bool GetHeadersReceived() const { return m_HeadersReceived; }
    bool IsContentLengthKnown() const { return m_ContentLengthKnown.load() != 0; }
    bool IsAborted() const { return m_Aborted.load() != 0; }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes; }
    uint64_t GetExpectedLength() const { return m_ExpectedLength; }
    const core::string& GetContentType() const { return m_ContentType; }

protected:
    bool m_HeadersReceived = false;
    bool m_Done = false;
    std::atomic<int64_t> m_ContentLengthKnown{0};
    std::atomic<int64_t> m_Aborted{0};
    std::atomic<int32_t> m_RefCount{1};
    uint64_t m_ReceivedBytes = 0;
    uint64_t m_ExpectedLength = 0;
    double m_StartTime = 0;
    core::string m_ContentType{kMemWebRequest};
};

// Keeps the whole body in memory. The buffer never grows past the maximum size: bytes beyond it are
// refused, and the request ends with "Out of memory" instead of taking memory without bound.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static constexpr size_t kDefaultMaxSize = size_t(512) * 1024 * 1024;

    static DownloadHandlerBuffer* Create();

    size_t ReceiveData(const void* data, size_t length) override;
    void ReceiveContentLengthHeader(uint64_t length) override;
    void CompleteContent() override { m_Done = true; }
    const uint8_t* GetData() override { return m_Data.data(); }
    size_t GetCapacity() override { return m_Data.capacity(); }
    size_t GetDataSize() override { return m_Data.size(); }
    float GetProgress() override;
    int32_t GetError() override { return m_Overflowed ? 13 : 0; }

    void SetMaxSize(size_t maxSize) { m_MaxSize = maxSize; }

private:
    dynamic_array<uint8_t> m_Data{kMemWebRequest};
    size_t m_MaxSize = kDefaultMaxSize;
    bool m_Overflowed = false;
};

class UploadHandler
{
public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;
    virtual ~UploadHandler() = default;

    virtual void OnManagedObjectDetached() {}
    virtual void OnManagedObjectAttached() {}
    virtual void Reset() = 0;
    virtual uint64_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // The bytes at the read position, with maxLength lowered to how many there are; null when none are left.
    virtual const uint8_t* Peek(size_t& maxLength) = 0;
    virtual void Advance(uint64_t count) = 0;
    virtual uint64_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual float GetProgress() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();

    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const char* contentType) { m_ContentType = core::string(contentType, kMemWebRequest); }

private:
    std::atomic<int32_t> m_RefCount{1};
    core::string m_ContentType{kMemWebRequest};
};

class UploadHandlerRaw : public UploadHandler
{
public:
    static UploadHandlerRaw* Create(const void* bytes, size_t length);

    void Reset() override { m_Position = 0; }
    uint64_t Read(void* destination, size_t elementSize, size_t count) override;
    const uint8_t* Peek(size_t& maxLength) override;
    void Advance(uint64_t count) override { m_Position += count; }
    uint64_t GetRemaining() override { return m_Position >= m_Data.size() ? 0 : m_Data.size() - m_Position; }
    const uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override;

private:
    dynamic_array<uint8_t> m_Data{kMemWebRequest};
    uint64_t m_Position = 0;
};

// The server's certificate chain, leaf first, each certificate in DER.
struct WebCertificateChain
{
    dynamic_array<dynamic_array<uint8_t>> certificates{kMemWebRequest};
};

class CertificateHandler
{
public:
    CertificateHandler() = default;
    CertificateHandler(const CertificateHandler&) = delete;
    CertificateHandler& operator=(const CertificateHandler&) = delete;
    virtual ~CertificateHandler() = default;
    // Non-zero accepts the server.
    virtual int32_t ValidateCertificate(const WebCertificateChain& chain) = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();

private:
    std::atomic<int32_t> m_RefCount{1};
};
