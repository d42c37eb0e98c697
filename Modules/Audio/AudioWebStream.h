// A web download as clips stream it: a GET through the web request module whose bytes collect
// under a lock as they arrive (on the module's thread).
#pragma once

#include <atomic>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/LudexWebRequest/Public/LudexWebRequestModule.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class AudioWebStream final : public IWWWStream, private IWebRequestSink
{
public:
    // A started download with one reference for the caller; null when no request can be made.
    static AudioWebStream* Start(const char* url);

    bool HasError() const override { return m_Failed.load(std::memory_order_acquire); }
    bool IsDownloadComplete() const override { return m_Complete.load(std::memory_order_acquire); }
    void Lock() override { m_Mutex.Lock(); }
    void Unlock() override { m_Mutex.Unlock(); }
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    uint32_t GetDownloadedBytes() const override { return uint32_t(m_Bytes.size()); }
    float GetProgress() const override;
    bool IsSizeKnown() const override;
    uint32_t GetSize() const override;
    bool AreHeadersDone() const override { return m_HeadersDone.load(std::memory_order_acquire); }
    void AddRef() override { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;

    // Made and destroyed through Start and Release only.
    AudioWebStream() = default;
    ~AudioWebStream() = default;

private:
    size_t OnWebData(const void* data, size_t length) override;
    void OnWebContentLength(uint64_t length) override;
    void OnWebComplete() override;
    void OnWebFailed() override;

    mutable Mutex m_Mutex;
    dynamic_array<uint8_t> m_Bytes{kMemAudio};
    uint64_t m_ContentLength = 0;  // 0: not announced
    std::atomic<bool> m_HeadersDone{false};
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<int32_t> m_References{1};
    IWebClientRequest* m_Request = nullptr;
};
