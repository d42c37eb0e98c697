// The transports of a web request: local files through the virtual file system (synchronous), and the
// shell's HTTP back end (asynchronous, answering through the events of Public/WebRequestBackend.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Modules/LudexWebRequest/Public/WebRequestBackend.h"

// "file://" with a third slash (not a fourth), or with localhost or 127.0.0.1 as host.
bool IsLocalFileUrl(const char* url);
core::string LocalPathFromUrl(const char* url);
// "Content-Type" for a body, when not set; "X-Ludex-Version" always.
void ApplyDefaultHeaders(HeaderHelper& headers, UploadHandler* uploadHandler);
int32_t MapPlatformError(int32_t platformCode);

class TransportVFS final : public LudexWebRequestTransport
{
public:
    void Abort() override { m_Aborted.store(true); }
    void Cleanup() override {}
    void Finish() override {}
    int32_t GetError() override { return m_Aborted.load() ? kWebErrorAborted : 0; }
    int32_t Perform(const WebRequestHop& hop) override;
    int32_t GetFinalError() override { return 0; }
    int64_t GetResponseCode() override { return m_Status; }
    bool IsSynchronous() override { return true; }

private:
    std::atomic<bool> m_Aborted{false};
    int64_t m_Status = 0;
};

class TransportiPhone final : public LudexWebRequestTransport, public IWebRequestEvents
{
public:
    ~TransportiPhone() override;
    void Abort() override { AbortWith(kWebErrorAborted); }
    void Cleanup() override;
    void Finish() override;
    int32_t GetError() override { return m_Error.load(); }
    int32_t Perform(const WebRequestHop& hop) override;
    int32_t GetFinalError() override { return GetResponseCode() >= 400 ? kWebErrorHttpError : m_Error.load(); }
    int64_t GetResponseCode() override { return m_Response ? m_Response->GetStatusCode() : 0; }
    bool IsSynchronous() override { return false; }

    void AbortWith(int32_t code);

    void OnStatusCode(int32_t status) override;
    void OnResponseHeader(const char* name, const char* value) override;
    void OnResponse(int64_t expectedLength) override;
    void OnReceivedData(const void* bytes, uint32_t length, int64_t expectedLength) override;
    const void* GetBodyChunk(uint32_t& maxLength) override;
    void OnBodyWritten(uint32_t bytesWritten) override;
    bool RewindBody() override;
    void OnError(int32_t platformCode) override;
    void OnComplete() override;
    int32_t ValidateCertificate(const uint8_t* const* certificates, const size_t* lengths, size_t count) override;
    int32_t ValidateServerCertificate(const WebCertificateChain& chain);

private:
    bool TimedOut();
    // `fromBackend`: the back end's own thread reports, and the chain goes on there.
    void ReportHopOnce(bool fromBackend);

    LudexWebRequestProto* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::atomic<DownloadHandler*> m_DownloadHandler{nullptr};
    StatusHelper* m_Response = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    // Guards the native request: Abort may come from any thread while a hop starts.
    Mutex m_NativeMutex;
    WebNativeRequest* m_NativeRequest = nullptr;
    std::atomic<int64_t> m_Aborted{0};
    std::atomic<int64_t> m_Pending{0};
    std::atomic<int32_t> m_Error{0};
    double m_StartTime = 0;
    double m_Timeout = 0;
};
