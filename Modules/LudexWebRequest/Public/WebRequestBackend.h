// The seam between the web request module's platform transport and the shell's HTTP back end: the
// back end installs its object, and reports what happens to a request to the request's events, from
// its own threads. Until a back end installs itself the getter answers a do-nothing back end that
// makes no request, and the platform transport fails with "Backend Initialization Error".
#pragma once

#include <cstddef>
#include <cstdint>

struct WebNativeRequest;

struct WebRequestHeaderPair
{
    const char* name;
    const char* value;
};

// The engine's side of one request, as the back end reports to it.
class IWebRequestEvents
{
public:
    virtual void OnStatusCode(int32_t status) = 0;
    virtual void OnResponseHeader(const char* name, const char* value) = 0;
    virtual void OnResponse(int64_t expectedLength) = 0;
    virtual void OnReceivedData(const void* bytes, uint32_t length, int64_t expectedLength) = 0;
    virtual void OnError(int32_t platformCode) = 0;
    virtual void OnComplete() = 0;
    // The server's chain, leaf first, in DER; non-zero trusts the server.
    virtual int32_t ValidateCertificate(const uint8_t* const* certificates, const size_t* lengths, size_t count) = 0;
    // The next body bytes with maxLength lowered to their count; null and 0 when there are none.
    virtual const void* GetBodyChunk(uint32_t& maxLength) = 0;
    virtual void OnBodyWritten(uint32_t bytesWritten) = 0;
    // The body from its first byte again, for a request sent anew (a kept connection found closed, a
    // redirect that keeps the body); false when it cannot start over.
    virtual bool RewindBody() = 0;

protected:
    ~IWebRequestEvents() = default;
};

class IWebRequestBackend
{
public:
    IWebRequestBackend() = default;
    IWebRequestBackend(const IWebRequestBackend&) = delete;
    IWebRequestBackend& operator=(const IWebRequestBackend&) = delete;

    // The events are told everything about the request until it is released. The headers are
    // copied. Null when no back end is installed.
    virtual WebNativeRequest* CreateNativeRequest(IWebRequestEvents& events, const char* method,
        const WebRequestHeaderPair* headers, size_t headerCount, const char* url) = 0;
    // A body length of 0 means no body; a timeout of UINT64_MAX means none.
    virtual void StartNativeRequest(WebNativeRequest* request, uint64_t bodyLength, uint64_t timeoutMs,
        bool wantCertificate) = 0;
    // Cancels a running request (a finished one is unaffected).
    virtual void CancelNativeRequest(WebNativeRequest* request) = 0;
    // After release no event reaches the request's events any more. OnComplete may release its own
    // request, and a job run by RunOnBackendThread any request.
    virtual void ReleaseNativeRequest(WebNativeRequest* request) = 0;
    // Runs the job soon on the thread the back end's transfers run on, so that a request's own work
    // and its transfer share a thread; false when there is no such thread (the caller runs the job
    // elsewhere). The job must not wait for that thread.
    virtual bool RunOnBackendThread(void (*job)(void* userData), void* userData) = 0;

protected:
    // Back ends are static objects that outlive every request: nothing is destroyed at exit.
    ~IWebRequestBackend() = default;
};

IWebRequestBackend& GetWebRequestBackend();
// Installs the back end; null puts the do-nothing one back.
void SetWebRequestBackend(IWebRequestBackend* backend);

// Platform error codes the back end reports.
enum WebPlatformError : int32_t
{
    kWebPlatformCancelled = -999,
    kWebPlatformTimedOut = -1001,
    kWebPlatformBadUrl = -1002,
    kWebPlatformCannotFindHost = -1003,
    kWebPlatformCannotConnect = -1004,
    kWebPlatformConnectionLost = -1005,
    kWebPlatformTooManyRedirects = -1007,
    kWebPlatformNotConnected = -1009,
    kWebPlatformBadServerResponse = -1011,
    kWebPlatformCannotDecodeContent = -1016,
    kWebPlatformCannotParseResponse = -1017,
    kWebPlatformSecureConnectionFailed = -1200,
    kWebPlatformCertificateUntrusted = -1202,
    kWebPlatformCertificateRejected = -1205,
};
