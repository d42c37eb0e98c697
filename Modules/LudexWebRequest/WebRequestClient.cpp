#include "Modules/LudexWebRequest/Public/LudexWebRequestModule.h"

#include <algorithm>
#include <cstring>

#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Modules/LudexWebRequest/WebRequestClientHandlers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

namespace
{
    class WebClientRequest final : public IWebClientRequest
    {
    public:
        bool SetHeader(const char* name, const char* value) override
        {
            return request->SetRequestHeader(name, value) == 0;
        }
        int32_t Begin() override { return request->Begin(); }
        int32_t GetState() const override { return request->GetState(); }
        int64_t GetResponseCode() const override { return request->GetResponseCode(); }
        size_t GetResponseHeaderCount() const override
        {
            const HeaderHelper* headers = request->GetResponseHeaders();
            return headers != nullptr ? headers->GetCount() : 0;
        }
        bool GetResponseHeader(size_t index, core::string& name, core::string& value) const override;
        void Abort() override
        {
            if (request->GetState() == kWebRequestStateInProgress)
                request->Abort();
        }
        void Release() override;

        LudexWebRequest* request = nullptr;
        WebRequestDownloadHandler* download = nullptr;
    };

    class LudexWebRequestModule final : public IWebRequest
    {
    public:
        IWebClientRequest* CreateRequest(const char* url, int32_t method, const void* body, size_t bodyLength,
            const char* contentType, IWebRequestSink* sink) override;
    };
    LudexWebRequestModule s_LudexWebRequestModule;
}

WebRequestUploadHandler* WebRequestUploadHandler::Create(const void* data, size_t size, const char* contentType)
{
    WebRequestUploadHandler* handler = LUDEX_NEW(WebRequestUploadHandler, kMemWebRequest)();
    if (size != 0 && data != nullptr)
    {
        handler->m_Data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemDefault, size, 16));
        if (handler->m_Data != nullptr)
        {
            std::memcpy(handler->m_Data, data, size);
            handler->m_Size = size;
        }
    }
    if (contentType != nullptr && *contentType != '\0')
        handler->SetContentType(contentType);
    return handler;
}

WebRequestUploadHandler::~WebRequestUploadHandler()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemDefault);
}

uint64_t WebRequestUploadHandler::Read(void* destination, size_t elementSize, size_t count)
{
    if (m_Data == nullptr || m_Size == 0)
        return 0xFFFFFFFFu;
    const uint64_t n = std::min<uint64_t>(uint64_t(elementSize) * count, GetRemaining());
    if (n != 0)
        std::memcpy(destination, m_Data + m_Position, size_t(n));
    m_Position += n;
    return n;
}

const uint8_t* WebRequestUploadHandler::Peek(size_t& maxLength)
{
    const uint64_t left = GetRemaining();
    if (left == 0)
    {
        maxLength = 0;
        return nullptr;
    }
    maxLength = size_t(std::min<uint64_t>(maxLength, left));
    return m_Data + m_Position;
}

WebRequestDownloadHandler* WebRequestDownloadHandler::Create(IWebRequestSink* target)
{
    return LUDEX_NEW(WebRequestDownloadHandler, kMemWebRequest)(target);
}

// Answers what the sink took: bytes it cannot keep (a file that cannot be written) end the request
// as failed instead of letting it complete with the body missing.
size_t WebRequestDownloadHandler::ReceiveData(const void* data, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Detached)
        return 0;
    m_ReceivedBytes += length;
    return m_Target->OnWebData(data, length);
}

void WebRequestDownloadHandler::ReceiveContentLengthHeader(uint64_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Detached)
        return;
    m_ContentLength = length;
    m_ExpectedLength = length;
    m_Target->OnWebContentLength(length);
}

void WebRequestDownloadHandler::CompleteContent()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Done = true;
    if (!m_Detached && !m_Reported.exchange(true))
        m_Target->OnWebComplete();
}

void WebRequestDownloadHandler::OnAbort()
{
    DownloadHandler::OnAbort();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Detached && !m_Reported.exchange(true))
        m_Target->OnWebFailed();
}

float WebRequestDownloadHandler::GetProgress()
{
    if (m_Done)
        return 1.0f;
    if (m_ContentLength != 0)
        return float(double(m_ReceivedBytes) / double(m_ContentLength));
    return 0.5f;
}

void WebRequestDownloadHandler::Detach()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Detached = true;
}

IWebClientRequest* LudexWebRequestModule::CreateRequest(const char* url, int32_t method, const void* body,
    size_t bodyLength, const char* contentType, IWebRequestSink* sink)
{
    // Web requests run on the background job queue.
    if (!LudexWebRequestManager::Get().IsInitialized() || GetBackgroundJobQueue() == nullptr)
        return nullptr;
    LudexWebRequest* request = LudexWebRequest::Create();
    if (request == nullptr)
        return nullptr;
    request->SetUrl(url);
    request->SetCustomMethod("");
    request->SetMethod(method == kWebClientPost ? kWebRequestMethodPost : kWebRequestMethodGet);
    if (body != nullptr && bodyLength != 0)
    {
        WebRequestUploadHandler* upload = WebRequestUploadHandler::Create(body, bodyLength, contentType);
        request->SetUploadHandler(upload);
        upload->Release();
    }
    WebClientRequest* client = LUDEX_NEW(WebClientRequest, kMemWebRequest)();
    client->request = request;
    if (sink != nullptr)
    {
        client->download = WebRequestDownloadHandler::Create(sink);
        request->SetDownloadHandler(client->download);
    }
    return client;
}

bool WebClientRequest::GetResponseHeader(size_t index, core::string& name, core::string& value) const
{
    if (index >= GetResponseHeaderCount())
        return false;
    const HeaderHelper::Entry& entry = request->GetResponseHeaders()->GetEntry(index);
    name = entry.name;
    value = entry.value;
    return true;
}

void WebClientRequest::Release()
{
    if (download != nullptr)
        download->Detach();
    request->Release();
    if (download != nullptr)
        download->Release();
    WebClientRequest* self = this;
    LUDEX_DELETE(self, kMemWebRequest);
}

void InstallWebRequestClient(bool installed)
{
    SetLudexWebRequestModule(installed ? &s_LudexWebRequestModule : nullptr);
}
