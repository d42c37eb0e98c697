/*
 * Carries out one hop of a web request, either by reading a local file in a blocking loop or by
 * driving a native request that answers through events. TransportVFS::Perform returns the final
 * result itself, while TransportiPhone::Perform only starts the transfer and the outcome arrives
 * later through TransportDone. Between the two, the status, header, data and body events run
 * against handlers stored by Perform. Abort, timeout, redirect and completion can compete, so
 * atomics decide which one ends the hop, and a mutex guards the native request pointer. Free
 * helpers turn URLs into paths, fill in default headers and translate platform error codes.
 */
#include "Modules/LudexWebRequest/WebRequestTransports.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Modules/TLS/Public/TLSModule.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
    // Only `text` is lowered, so `prefix` must be given in lower case. A text shorter than the
    // prefix fails at its terminating zero, which keeps the loop from reading past the end.
    bool WebUrlPrefixIgnoreCase(const char* text, const char* prefix)
    {
        for (; *prefix != '\0'; ++text, ++prefix)
        {
            const char a = (*text >= 'A' && *text <= 'Z') ? char(*text - 'A' + 'a') : *text;
            if (a != *prefix)
                return false;
        }
        return true;
    }

    bool WebUrlHasLocalHost(const char* rest)
    {
        return WebUrlPrefixIgnoreCase(rest, "localhost") || WebUrlPrefixIgnoreCase(rest, "127.0.0.1");
    }
}

// Null is accepted here and gives false, but LocalPathFromUrl needs a real string.
bool IsLocalFileUrl(const char* url)
{
    if (url == nullptr || !WebUrlPrefixIgnoreCase(url, "file://"))
        return false;
    const char* rest = url + 7;
    if (rest[0] == '/')
        return rest[1] != '/';
    return WebUrlHasLocalHost(rest);
}

core::string LocalPathFromUrl(const char* url)
{
    if (!WebUrlPrefixIgnoreCase(url, "file://"))
        return core::string(url, kMemWebRequest);
    const char* rest = url + 7;
    // Both host spellings are nine characters long, so one skip serves either and leaves the slash
    // that starts the path.
    if (WebUrlHasLocalHost(rest))
        rest += 9;
    return core::string(rest, kMemWebRequest);
}

void ApplyDefaultHeaders(HeaderHelper& headers, UploadHandler* uploadHandler)
{
    // A type the caller has set wins over the upload handler's own, and a request without a body
    // gets no type at all.
    if (uploadHandler && headers.Find("Content-Type") == nullptr)
    {
        const core::string& type = uploadHandler->GetContentType();
        headers.Set("Content-Type", type.empty() ? "application/octet-stream" : type.c_str(), true);
    }
    headers.Set("X-Ludex-Version", kWebRequestEngineVersion, true);
}

int32_t MapPlatformError(int32_t code)
{
    // The range is tested ahead of the switch and excludes -1200, which has its own case below.
    // For example -1203 ends here as a bad certificate, while -1200 becomes a failed SSL
    // connection.
    if (code <= -1201 && code >= -1206)
        return kWebErrorSSLBadCertificate;
    switch (code)
    {
        case -999: return kWebErrorAborted;
        case -1001: return kWebErrorTimeout;
        case -1002: return kWebErrorMalformedUrl;
        case -1003: return kWebErrorCannotResolveHost;
        case -1004:
        case -1005: return kWebErrorCannotConnect;
        case -1007: return kWebErrorRedirectLimitExceeded;
        case -1009: return kWebErrorNoInternetConnection;
        case -1010: return kWebErrorInvalidRedirect;
        case -1015:
        case -1016: return kWebErrorUnrecognizedContentEncoding;
        case -1200: return kWebErrorSSLConnectFailed;
        case -1102: return kWebErrorReadFailed;
        case -3003: return kWebErrorWriteFailed;
        case -72007: return kWebErrorTimeout;
        case 122: return kWebErrorLoginFailed;
        case 300: return kWebErrorSSLNotSupported;
        case 303: return kWebErrorHeaderNameInvalid;
        case 305: return kWebErrorMalformedUrl;
        case 306: return kWebErrorCannotResolveProxy;
        default: return kWebErrorUnknown;
    }
}

// Runs to the end on the calling thread. A missing file sets status 404 as well as returning an
// error, so code that looks at the response code sees a failure like that of a server.
int32_t TransportVFS::Perform(const WebRequestHop& hop)
{
    if (m_Aborted.load())
        return kWebErrorAborted;
    if (hop.method != kWebRequestMethodGet)
        return kWebErrorInvalidMethod;
    const core::string path = LocalPathFromUrl(hop.url.c_str());
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kReadPermission))
    {
        m_Status = 404;
        return kWebErrorHttpError;
    }
    m_Status = 200;
    // The size at opening fixes how much is expected. A file of 70000 bytes is read as 32768,
    // 32768 and 4464, leaving 37232, 4464 and 0. An empty file skips the loop and succeeds.
    uint64_t remaining = file.Size();
    if (hop.downloadHandler)
        hop.downloadHandler->ReceiveContentLengthHeader(remaining);
    uint8_t buffer[32768];
    bool refused = false;
    while (remaining > 0)
    {
        uint64_t read = 0;
        if (!file.Read(sizeof(buffer), buffer, &read))
            break;
        // Tested after the read and before delivery, so a handler gets no more data once an abort
        // or its own refusal has been seen.
        if (m_Aborted.load() || refused)
        {
            file.Close();
            return kWebErrorAborted;
        }
        if (hop.downloadHandler && hop.downloadHandler->ReceiveData(buffer, size_t(read)) < read)
            refused = true;
        // The subtraction is capped because the counter is unsigned: a file that grew since it was
        // opened could otherwise wrap it round to a huge value.
        remaining -= read < remaining ? read : remaining;
        // A successful read of no bytes would repeat forever; leaving with bytes still expected
        // makes the result a read failure.
        if (read == 0)
            break;
    }
    file.Close();
    // Catches a refusal of the last block, when the loop ends before its own test can run again.
    if (refused)
        return kWebErrorAborted;
    return remaining > 0 ? kWebErrorReadFailed : kWebErrorOK;
}

TransportiPhone::~TransportiPhone()
{
    Cleanup();
}

// Takes the pointer out under the lock and releases it outside, so the back end is not called with
// the mutex held. A second call finds null and does nothing, which lets both Perform and the
// destructor call it freely.
void TransportiPhone::Cleanup()
{
    WebNativeRequest* native = nullptr;
    {
        Mutex::AutoLock lock(m_NativeMutex);
        native = m_NativeRequest;
        m_NativeRequest = nullptr;
    }
    if (native)
        GetWebRequestBackend().ReleaseNativeRequest(native);
}

void TransportiPhone::Finish()
{
    // The lock is held across the cancel so that Cleanup cannot release the same native request
    // meanwhile. Cancelling leaves the pointer in place; letting go of it is still Cleanup's work.
    Mutex::AutoLock lock(m_NativeMutex);
    if (m_NativeRequest)
        GetWebRequestBackend().CancelNativeRequest(m_NativeRequest);
}

void TransportiPhone::ReportHopOnce(bool fromBackend)
{
    // The exchange lets one caller per started hop through. After a redirect has been reported
    // from OnResponse, for example, the later OnComplete reads 0 here and stays silent.
    if (m_Pending.exchange(0) == 1)
        m_Request->TransportDone(m_Error.load(), fromBackend);
}

// The first abort wins and later codes are ignored. The flag is not cleared by Perform, so an
// aborted transport refuses further hops.
void TransportiPhone::AbortWith(int32_t code)
{
    if (m_Aborted.exchange(1) == 1)
        return;
    // Stored before the report, which reads m_Error, and before the cancel, whose own error must
    // not take its place.
    m_Error.store(code);
    {
        Mutex::AutoLock lock(m_NativeMutex);
        if (m_NativeRequest)
            GetWebRequestBackend().CancelNativeRequest(m_NativeRequest);
    }
    ReportHopOnce(false);
}

namespace
{
    // For a custom method the pointer belongs to the hop's string, so it lasts no longer than the
    // hop.
    const char* WebMethodText(const WebRequestHop& hop)
    {
        switch (hop.method)
        {
            case kWebRequestMethodGet: return "GET";
            case kWebRequestMethodPost: return "POST";
            case kWebRequestMethodPut: return "PUT";
            case kWebRequestMethodHead: return "HEAD";
            case kWebRequestMethodCustom: return hop.customMethod.c_str();
            default: return "unknown";
        }
    }
}

int32_t TransportiPhone::Perform(const WebRequestHop& hop)
{
    m_Request = hop.request;
    m_UploadHandler = hop.uploadHandler;
    m_DownloadHandler.store(hop.downloadHandler);
    m_Response = hop.response;
    m_CertificateHandler = hop.certificateHandler;
    if (m_Aborted.load())
        return kWebErrorAborted;
    m_StartTime = GetTimeSinceStartup();
    // Kept in seconds to match GetTimeSinceStartup: 1500 ms becomes 1.5. Zero turns off the check
    // in TimedOut.
    m_Timeout = double(hop.timeoutMs) / 1000.0;
    const uint64_t bodyLength = m_UploadHandler ? m_UploadHandler->GetRemaining() : 0;
    // The framing pair points into this buffer, so it has to live until the native request has
    // been created. The largest 64-bit value has 20 digits and fits.
    char length[32];
    std::snprintf(length, sizeof(length), "%llu", static_cast<unsigned long long>(bodyLength));
    const WebRequestHeaderPair framing = hop.chunked
        ? WebRequestHeaderPair{"Transfer-Encoding", "chunked"}
        : WebRequestHeaderPair{"Content-Length", length};
    // The request's names are unique ignoring case already, so the list is the store's in its order,
    // with the body's framing header replacing the value of its name or added last.
    const size_t count = hop.headers->GetCount();
    dynamic_array<WebRequestHeaderPair> pairs(kMemWebRequest);
    pairs.reserve(count + 1);
    // Find gives the address of the stored value, and the loop compares addresses to spot that
    // entry. A caller's "Content-Length: 5" with a 12-byte body is thus passed on as 12, in its
    // old position.
    const core::string* framed = hop.headers->Find(framing.name);
    for (size_t i = 0; i < count; ++i)
    {
        const HeaderHelper::Entry& entry = hop.headers->GetEntry(i);
        pairs.push_back(
            WebRequestHeaderPair{entry.name.c_str(), &entry.value == framed ? framing.value : entry.value.c_str()});
    }
    if (framed == nullptr)
        pairs.push_back(framing);
    // Lets go of the native request of an earlier hop before its pointer is replaced.
    Cleanup();
    IWebRequestBackend& backend = GetWebRequestBackend();
    WebNativeRequest* native = backend.CreateNativeRequest(*this, WebMethodText(hop), pairs.data(), pairs.size(),
        hop.url.c_str());
    // No back end: "Backend Initialization Error".
    if (native == nullptr)
        return 3;
    // Set before the start, since events may follow at once and a report needs the 1. A failed
    // creation returns above without setting it and is told by the return value alone.
    m_Pending.store(1);
    {
        Mutex::AutoLock lock(m_NativeMutex);
        m_NativeRequest = native;
    }
    // Milliseconds reach the back end whole: a timeout below a second still applies.
    const uint64_t timeoutMs = (hop.timeoutMs == 0 || hop.timeoutMs == UINT64_MAX) ? UINT64_MAX : hop.timeoutMs;
    backend.StartNativeRequest(native, hop.chunked && bodyLength == 0 ? 0 : bodyLength, timeoutMs,
        m_CertificateHandler != nullptr);
    // Success here means only that the transfer has been started.
    return kWebErrorOK;
}

// There is no timer here: the events ask, so a silent transfer relies on the limit handed to the
// back end. The clock starts anew with each Perform.
bool TransportiPhone::TimedOut()
{
    if (m_Timeout > 0 && GetTimeSinceStartup() - m_StartTime >= m_Timeout)
    {
        AbortWith(kWebErrorTimeout);
        return true;
    }
    return false;
}

void TransportiPhone::OnStatusCode(int32_t status)
{
    if (m_Aborted.load())
        return;
    m_Response->SetStatusCode(status);
    // The transfer goes on, so the body of an error page still reaches the download handler.
    if (status >= 400)
        m_Error.store(kWebErrorHttpError);
}

void TransportiPhone::OnResponseHeader(const char* name, const char* value)
{
    if (m_Aborted.load() || TimedOut())
        return;
    m_Response->GetHeaders().Set(name, value, false);
}

void TransportiPhone::OnResponse(int64_t expectedLength)
{
    if (m_Aborted.load() || TimedOut())
        return;
    DownloadHandler* download = m_DownloadHandler.load();
    if (download)
    {
        // The handler learns of the headers before its first byte of body.
        download->SetHeadersReceived();
        download->OnHeadersReceived(m_Response->GetHeaders());
    }
    // Reported from inside the transfer: the chain is scheduled, since it may end the request and
    // let the native request go, which the back end frees only once the transfer has ended.
    if (IsRedirectResponse(*m_Response))
    {
        ReportHopOnce(false);
        return;
    }
    // A length of zero or below is not passed on, so the handler is not told a size that is
    // unknown.
    if (expectedLength > 0 && download)
        download->ReceiveContentLengthHeader(uint64_t(expectedLength));
}

void TransportiPhone::OnReceivedData(const void* bytes, uint32_t length, int64_t expectedLength)
{
    // The body of a redirect is dropped, as it is not the content that was asked for.
    if (m_Aborted.load() || TimedOut() || IsRedirectResponse(*m_Response))
        return;
    DownloadHandler* download = m_DownloadHandler.load();
    if (download == nullptr)
        return;
    if (expectedLength > 0)
        download->ReceiveContentLengthHeader(uint64_t(expectedLength));
    // A handler that refuses bytes (a buffer at its maximum) ends the request with its own error.
    if (download->ReceiveData(bytes, length) < length)
        AbortWith(download->GetError() > 1 ? download->GetError() : kWebErrorAborted);
}

// `maxLength` carries the limit in and the bytes offered out. Looking at the body does not move it
// on: only OnBodyWritten does, by the count really sent.
const void* TransportiPhone::GetBodyChunk(uint32_t& maxLength)
{
    if (m_Aborted.load() || TimedOut() || m_UploadHandler == nullptr)
    {
        maxLength = 0;
        return nullptr;
    }
    size_t length = maxLength;
    const void* chunk = m_UploadHandler->Peek(length);
    maxLength = uint32_t(length);
    return chunk;
}

void TransportiPhone::OnBodyWritten(uint32_t bytesWritten)
{
    if (m_UploadHandler)
        m_UploadHandler->Advance(bytesWritten);
}

// Lets the body be sent again from its start; false tells the back end that there is none.
bool TransportiPhone::RewindBody()
{
    if (m_UploadHandler == nullptr)
        return false;
    m_UploadHandler->Reset();
    return true;
}

void TransportiPhone::OnError(int32_t platformCode)
{
    int32_t none = 0;
    // Only the first error is kept. After a timeout, for instance, a cancel that comes back as
    // -999 cannot turn kWebErrorTimeout into kWebErrorAborted. Nothing is reported here, as
    // OnComplete does that.
    m_Error.compare_exchange_strong(none, MapPlatformError(platformCode));
}

void TransportiPhone::OnComplete()
{
    // Cleared before the report, because the report may end the request and the handler with it.
    m_DownloadHandler.store(nullptr);
    ReportHopOnce(true);
}

// Zero is a refusal, so a missing handler or an empty chain refuses too. Perform tells the back
// end whether a handler exists.
int32_t TransportiPhone::ValidateServerCertificate(const WebCertificateChain& chain)
{
    if (m_CertificateHandler == nullptr)
        return 0;
    if (chain.certificates.empty())
        return 0;
    // The handler judges only certificates the TLS reader can read: one it refuses is refused here.
    ITLS& tls = GetTLSModule();
    for (const dynamic_array<uint8_t>& certificate : chain.certificates)
        if (!tls.ParsesAsCertificateDer(certificate.data(), certificate.size()))
            return 0;
    return m_CertificateHandler->ValidateCertificate(chain);
}

// Copies the raw certificates into a chain of its own, in the order given, so the caller's buffers
// are needed only during the call.
int32_t TransportiPhone::ValidateCertificate(const uint8_t* const* certificates, const size_t* lengths, size_t count)
{
    WebCertificateChain chain;
    for (size_t i = 0; i < count; ++i)
    {
        dynamic_array<uint8_t> der(kMemWebRequest);
        der.assign(certificates[i], certificates[i] + lengths[i]);
        chain.certificates.push_back(std::move(der));
    }
    return ValidateServerCertificate(chain);
}
