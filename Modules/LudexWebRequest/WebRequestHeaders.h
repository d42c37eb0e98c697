// The rules a web request applies to what it sends and receives: the header store, header validation,
// response records, redirect accounting, and the texts of web error codes and HTTP statuses.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// Web error codes (the managed LudexWebRequestError); 0 and 1 both mean no error.
enum WebError : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
    kWebErrorUnknown = 2,
    kWebErrorMalformedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnect = 8,
    kWebErrorHttpError = 10,
    kWebErrorWriteFailed = 11,
    kWebErrorReadFailed = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorSSLConnectFailed = 16,
    kWebErrorAborted = 17,
    kWebErrorRedirectLimitExceeded = 18,
    kWebErrorSSLNotSupported = 20,
    kWebErrorSSLBadCertificate = 23,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameInvalid = 32,
    kWebErrorHeaderValueInvalid = 33,
    kWebErrorHeaderNameReserved = 34,
    kWebErrorAlreadyTransmitted = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    kWebErrorNoInternetConnection = 38,
};

// The text of a web error code, or null for 0, 1 and codes outside 2..38.
const char* GetWebErrorString(int64_t code);
// The text of an HTTP status; "Unknown HTTP status" for codes without one.
const char* HttpStatusText(int64_t code);

class HeaderHelper
{
public:
    struct Entry
    {
        core::string name;
        core::string value;
    };

    HeaderHelper() : m_Entries(kMemWebRequest) {}

    // The value of the first entry whose name matches ignoring ASCII case, or null.
    const core::string* Find(const char* name) const;
    // A new name appends; an existing one is replaced, or has ",value" appended when !replace.
    void Set(const char* name, const char* value, bool replace);
    // Validates, then sets with replace. 0, or 32, 33 or 34 with the store unchanged.
    int32_t SetValidated(const char* name, const char* value);
    void Clear() { m_Entries.clear(); }

    size_t GetCount() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }

private:
    static constexpr size_t kInitialCapacity = 8;
    dynamic_array<Entry> m_Entries;
};

bool IsValidHeaderName(const char* name);
bool IsValidHeaderValue(const char* value, bool commentsAllowed);
bool HeaderAllowsComments(const char* name);

// One response record: the status of a hop and its headers.
class StatusHelper
{
public:
    virtual ~StatusHelper() = default;
    virtual int64_t GetStatusCode() const { return m_StatusCode; }
    virtual void SetStatusCode(int64_t code) { m_StatusCode = code; }
    virtual bool IsError() const { return m_StatusCode >= 400; }
    virtual bool IsFinal() const;
    virtual bool IsRedirect() const;

    HeaderHelper& GetHeaders() { return m_Headers; }
    const HeaderHelper& GetHeaders() const { return m_Headers; }

private:
    int64_t m_StatusCode = 0;
    HeaderHelper m_Headers;
};

// A redirect, except that 300 counts only with a "Location" header.
bool IsRedirectResponse(const StatusHelper& record);
bool IsMethodChangingRedirect(int64_t status);

class RedirectHelper
{
public:
    static constexpr int32_t kDefaultLimit = 32;

    int32_t SetLimit(int32_t limit);
    int32_t GetLimit() const { return m_Limit; }
    int32_t GetCount() const { return m_Count; }
    // Counts a redirect status; 18 once the count passes the limit.
    int32_t CountRedirect(int64_t status);

private:
    int32_t m_Limit = kDefaultLimit;
    int32_t m_Count = 0;
};

// The next URL of a redirect from the current URL and the "Location" value: absolute locations as
// they are, scheme-relative, host-relative and path-relative ones resolved against the current URL.
core::string ResolveRedirectLocation(const core::string& url, const core::string& location);

// The engine version the requests send as "X-Ludex-Version".
extern const char* const kWebRequestEngineVersion;
