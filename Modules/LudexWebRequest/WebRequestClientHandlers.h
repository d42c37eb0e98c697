// The handlers behind Public/LudexWebRequestModule.h: the body served from an owned copy, and received
// bytes and the end of the request forwarded to a sink until it is detached.
#pragma once

#include <atomic>
#include <mutex>

#include "Modules/LudexWebRequest/Public/LudexWebRequestModule.h"
#include "Modules/LudexWebRequest/WebRequestHandlers.h"

class WebRequestUploadHandler : public UploadHandler
{
public:
    static WebRequestUploadHandler* Create(const void* data, size_t size, const char* contentType);
    WebRequestUploadHandler() = default;
    ~WebRequestUploadHandler() override;
    void Reset() override { m_Position = 0; }
    // 0 once everything was read; 0xFFFFFFFF without data.
    uint64_t Read(void* destination, size_t elementSize, size_t count) override;
    const uint8_t* Peek(size_t& maxLength) override;
    void Advance(uint64_t count) override { m_Position += count; }
    uint64_t GetRemaining() override { return m_Position >= m_Size ? 0 : m_Size - m_Position; }
    const uint8_t* GetData() override { return m_Data; }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override { return m_Size == 0 ? 1.0f : float(double(m_Position) / double(m_Size)); }

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Position = 0;
};

class WebRequestDownloadHandler : public DownloadHandler
{
public:
    static WebRequestDownloadHandler* Create(IWebRequestSink* target);
    explicit WebRequestDownloadHandler(IWebRequestSink* target) : m_Target(target) {}
    size_t ReceiveData(const void* data, size_t length) override;
    void ReceiveContentLengthHeader(uint64_t length) override;
    void CompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() override { return nullptr; }
    size_t GetCapacity() override { return 0; }
    size_t GetDataSize() override { return size_t(m_ReceivedBytes); }
    // 1 when done, the received share of a known length, else 0.5.
    float GetProgress() override;
    // Late callbacks of the request reach nobody after this returns.
    void Detach();

private:
    std::recursive_mutex m_Lock;
    IWebRequestSink* m_Target;
    uint64_t m_ContentLength = 0;
    bool m_Detached = false;
    // Completion or failure is told once.
    std::atomic<bool> m_Reported{false};
};
