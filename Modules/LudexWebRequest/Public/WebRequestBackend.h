// The seam between the web request module's platform transport and the shell's HTTP back end: the
// back end installs its four calls, and reports what happens to a request through the transport
// callbacks below, from its own threads, with the transport pointer it was given first.
#pragma once

#include <cstddef>
#include <cstdint>

struct WebNativeRequest;

struct WebRequestHeaderPair
{
    const char* name;
    const char* value;
};

struct WebRequestBackend
{
    // The transport pointer is passed back to every callback. The headers are copied.
    WebNativeRequest* (*createNativeRequest)(void* transport, const char* method, const WebRequestHeaderPair* headers,
        size_t headerCount, const char* url);
    // A body length of 0 means no body; a timeout of UINT64_MAX means none.
    void (
        *startNativeRequest)(WebNativeRequest* request, uint64_t bodyLength, uint64_t timeoutMs, bool wantCertificate);
    // Cancels a running request (a finished one is unaffected).
    void (*cancelNativeRequest)(WebNativeRequest* request);
    // After release no callback names the request's transport any more.
    void (*releaseNativeRequest)(WebNativeRequest* request);
};

// Null until a back end installs itself; the platform transport then fails with "Backend Initialization Error".
void SetWebRequestBackend(const WebRequestBackend* backend);
const WebRequestBackend* GetWebRequestBackend();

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

void TransportOnStatusCode(void* transport, int32_t status);
void TransportOnHeader(void* transport, const char* name, const char* value);
void TransportOnResponse(void* transport, int64_t expectedLength);
void TransportOnData(void* transport, const void* bytes, uint32_t length, int64_t expectedLength);
void TransportOnNetworkError(void* transport, int32_t platformCode);
void TransportOnComplete(void* transport);
// The server's chain, leaf first, in DER; non-zero trusts the server.
int32_t TransportValidateCertificate(void* transport, const uint8_t* const* certificates, const size_t* lengths,
    size_t count);
// The next body bytes with maxLength lowered to their count; null and 0 when there are none.
const void* TransportGetUploadChunk(void* transport, uint32_t& maxLength);
void TransportOnBodyWritten(void* transport, uint32_t bytesWritten);
