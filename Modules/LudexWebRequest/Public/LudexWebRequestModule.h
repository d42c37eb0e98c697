// The web request module as other modules see it, a narrow door into web requests: one request with a
// URL, a method, headers, an optional body (copied) and a sink that hears the answer. A released
// request is detached from its sink first, so its late callbacks reach nobody. Until the module
// initialises (and again after its clean-up) the getter answers a do-nothing object that makes no
// request.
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

// One request, made by the module; it lives until Release.
class IWebClientRequest
{
public:
    // Only before Begin; false for a refused name or value.
    virtual bool SetHeader(const char* name, const char* value) = 0;
    // 0 when the request started, else its web error.
    virtual int32_t Begin() = 0;
    // The web request states: 1 modifiable, 2 in progress, 3 done, 4 network error, 5 HTTP error.
    virtual int32_t GetState() const = 0;
    // The status of the last response, 0 before any.
    virtual int64_t GetResponseCode() const = 0;
    virtual size_t GetResponseHeaderCount() const = 0;
    virtual bool GetResponseHeader(size_t index, core::string& name, core::string& value) const = 0;
    // A request in progress is aborted; its sink hears a failure.
    virtual void Abort() = 0;
    // Detaches the sink and drops the request.
    virtual void Release() = 0;

protected:
    ~IWebClientRequest() = default;
};

class IWebRequest
{
public:
    IWebRequest() = default;
    IWebRequest(const IWebRequest&) = delete;
    IWebRequest& operator=(const IWebRequest&) = delete;

    // Null when web requests are not running (no module, no job queue). A body of length 0 sends none.
    virtual IWebClientRequest* CreateRequest(const char* url, int32_t method, const void* body, size_t bodyLength,
        const char* contentType, IWebRequestSink* sink) = 0;

protected:
    // Static objects: nothing is destroyed at exit.
    ~IWebRequest() = default;
};

IWebRequest& GetLudexWebRequestModule();
// Installs the module's object; null puts the do-nothing one back.
void SetLudexWebRequestModule(IWebRequest* module);
