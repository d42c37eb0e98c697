// A narrow door into web requests for other modules: one request with a URL, a method, headers, an
// optional body (copied) and a sink that hears the answer. A released request is detached from its
// sink first, so its late callbacks reach nobody.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class IWebRequestSink
{
public:
    // Accepted bytes; fewer than offered refuses the rest of the body.
    virtual size_t OnWebData(const void* data, size_t length) = 0;
    virtual void OnWebContentLength(uint64_t length) = 0;
    // Exactly one of these ends every started request.
    virtual void OnWebComplete() = 0;
    virtual void OnWebFailed() = 0;

protected:
    ~IWebRequestSink() = default;
};

enum WebClientMethod : int32_t
{
    kWebClientGet = 0,
    kWebClientPost = 1,
};

struct WebClientRequest;

// Null when web requests are not running (no module, no job queue). A body of length 0 sends none.
WebClientRequest* CreateWebClientRequest(const char* url, int32_t method, const void* body, size_t bodyLength,
    const char* contentType, IWebRequestSink* sink);
// Only before Begin; false for a refused name or value.
bool SetWebClientRequestHeader(WebClientRequest* request, const char* name, const char* value);
// 0 when the request started, else its web error.
int32_t BeginWebClientRequest(WebClientRequest* request);
// The web request states: 1 modifiable, 2 in progress, 3 done, 4 network error, 5 HTTP error.
int32_t GetWebClientRequestState(const WebClientRequest* request);
// The status of the last response, 0 before any.
int64_t GetWebClientResponseCode(const WebClientRequest* request);
size_t GetWebClientResponseHeaderCount(const WebClientRequest* request);
bool GetWebClientResponseHeader(const WebClientRequest* request, size_t index, core::string& name, core::string& value);
// A request in progress is aborted; its sink hears a failure.
void AbortWebClientRequest(WebClientRequest* request);
// Detaches the sink and drops the request.
void ReleaseWebClientRequest(WebClientRequest* request);
