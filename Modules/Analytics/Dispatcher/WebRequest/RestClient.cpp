#include "Modules/Analytics/Dispatcher/WebRequest/RestClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace LudexEngine::Analytics
{
    namespace
    {
        constexpr int32_t kBackupExclusionFlags = 2 | 8;
    }

    size_t RestDownloader::OnData(const void*, size_t length)
    {
        return length;
    }

    void RestDownloader::OnComplete()
    {
        m_Failed.store(false);
        m_Done.store(true);
        if (m_Listener != nullptr)
            m_Listener->OnRestDownloaderDone(*this);
    }

    void RestDownloader::OnFailed()
    {
        m_Failed.store(true);
        m_Done.store(true);
        if (m_Listener != nullptr)
            m_Listener->OnRestDownloaderDone(*this);
    }

    void RestDownloader::Reset()
    {
        m_Done.store(false);
        m_Failed.store(false);
    }

    RestFileDownloader::~RestFileDownloader()
    {
        CloseFile();
    }

    void RestFileDownloader::CloseFile()
    {
        if (m_File >= 0)
            ::close(m_File);
        m_File = -1;
        m_WriteOpen = false;
    }

    bool RestFileDownloader::Open(const core::string& path)
    {
        CloseFile();
        m_Ready = false;
        m_WriteFailed = false;
        m_Written = 0;
        m_Path = path;
        const core::string folder = RemoveLastPathComponent(path.view());
        if (!folder.empty() && !IsDirectoryCreated(folder.c_str()) && !CreateDirectoryRecursive(folder.c_str()))
            return false;
        if (!IsFileCreated(path.c_str()))
            CreateAsFileIfNotExists(path.c_str());
        m_Ready = IsFileCreated(path.c_str());
        return m_Ready;
    }

    bool RestFileDownloader::OpenForWrite()
    {
        SetFileFlags(m_Path.c_str(), kBackupExclusionFlags, kBackupExclusionFlags);
        m_File = ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_WriteOpen = m_File >= 0;
        m_WriteFailed = !m_WriteOpen;
        return m_WriteOpen;
    }

    size_t RestFileDownloader::OnData(const void* data, size_t length)
    {
        if (m_WriteFailed || !m_Ready)
            return 0;
        if (!m_WriteOpen && !OpenForWrite())
            return 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        while (done < length)
        {
            const ssize_t n = ::write(m_File, bytes + done, length - done);
            if (n <= 0)
            {
                m_WriteFailed = true;
                break;
            }
            done += size_t(n);
        }
        m_Written += done;
        return done;
    }

    void RestFileDownloader::OnComplete()
    {
        CloseFile();
        RestDownloader::OnComplete();
    }

    void RestFileDownloader::OnFailed()
    {
        CloseFile();
        RestDownloader::OnFailed();
    }

    WebRequestUploadHandler* WebRequestUploadHandler::Create(const void* data, size_t size,
        const core::string& contentType)
    {
        WebRequestUploadHandler* handler = LUDEX_NEW(WebRequestUploadHandler, kMemWebRequest)();
        if (size != 0)
        {
            handler->m_Data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemDefault, size, 16));
            if (handler->m_Data != nullptr)
            {
                std::memcpy(handler->m_Data, data, size);
                handler->m_Size = size;
            }
        }
        if (!contentType.empty())
            handler->SetContentType(contentType.c_str());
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
        const uint64_t left = GetRemaining();
        const uint64_t n = std::min<uint64_t>(uint64_t(elementSize) * count, left);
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

    WebRequestDownloadHandler* WebRequestDownloadHandler::Create(RestDownloader* target)
    {
        return LUDEX_NEW(WebRequestDownloadHandler, kMemWebRequest)(target);
    }

    size_t WebRequestDownloadHandler::ReceiveData(const void* data, size_t length)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_Detached)
            return 0;
        m_ReceivedBytes += length;
        return m_Target->OnData(data, length);
    }

    void WebRequestDownloadHandler::ReceiveContentLengthHeader(uint64_t length)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_Detached)
            return;
        m_ContentLength = length;
        m_ExpectedLength = length;
        m_Target->OnContentLength(length);
    }

    bool WebRequestDownloadHandler::TakeReport()
    {
        return !m_Reported.exchange(true);
    }

    void WebRequestDownloadHandler::CompleteContent()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Done = true;
        if (!m_Detached && TakeReport())
            m_Target->OnComplete();
    }

    void WebRequestDownloadHandler::OnAbort()
    {
        DownloadHandler::OnAbort();
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (!m_Detached && TakeReport())
            m_Target->OnFailed();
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

    const WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
    {
        std::lock_guard<std::mutex> lock(m_RequestLock);
        const bool finished = m_Request != nullptr &&
            (m_Request->IsDone() || (m_DownloadTarget != nullptr && m_DownloadTarget->IsDone()));
        if (finished && m_ResponseHeaders.GetCount() == 0)
        {
            if (const HeaderHelper* headers = m_Request->GetResponseHeaders())
            {
                for (size_t i = 0; i < headers->GetCount(); ++i)
                    m_ResponseHeaders.Set(headers->GetEntry(i).name.c_str(), headers->GetEntry(i).value.c_str());
            }
        }
        return m_ResponseHeaders;
    }

    void WebRequestRestClient::SetRequestHeader(const char* name, const char* value)
    {
        if (std::strcmp(name, "Content-Type") == 0)
            m_ContentType = core::string(value);
        m_RequestHeaders.Set(name, value);
    }

    const core::string* WebRequestRestClient::GetResponseHeader(const char* name)
    {
        const WebRequestRestHeaderMap& headers = GetResponseHeaders();
        if (const core::string* value = headers.Find(name))
            return value;
        core::string upper(name);
        for (char& c : upper)
            c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        return headers.Find(upper.c_str());
    }

    void WebRequestRestClient::Release()
    {
        LudexWebRequest* request;
        WebRequestUploadHandler* upload;
        WebRequestDownloadHandler* download;
        {
            std::lock_guard<std::mutex> lock(m_RequestLock);
            request = m_Request;
            upload = m_UploadHandler;
            download = m_DownloadHandler;
            m_Request = nullptr;
            m_UploadHandler = nullptr;
            m_DownloadHandler = nullptr;
            m_ResponseHeaders.Clear();
        }
        if (download != nullptr)
            download->Detach();
        if (request != nullptr)
            request->Release();
        if (upload != nullptr)
            upload->Release();
        if (download != nullptr)
            download->Release();
    }

    bool WebRequestRestClient::CreateRequest()
    {
        Release();
        m_ResponseCode.store(0);
        // Web requests run on the background job queue.
        if (!LudexWebRequestManager::Get().IsInitialized() || GetBackgroundJobQueue() == nullptr)
            return false;
        LudexWebRequest* request = LudexWebRequest::Create();
        if (request == nullptr)
            return false;
        request->SetUrl(m_Url.c_str());
        WebRequestUploadHandler* upload = nullptr;
        WebRequestDownloadHandler* download = nullptr;
        if (m_UploadData != nullptr && m_UploadLength != 0)
        {
            upload = WebRequestUploadHandler::Create(m_UploadData, size_t(m_UploadLength), m_ContentType);
            request->SetUploadHandler(upload);
        }
        if (m_DownloadTarget != nullptr)
        {
            download = WebRequestDownloadHandler::Create(m_DownloadTarget);
            request->SetDownloadHandler(download);
        }
        std::lock_guard<std::mutex> lock(m_RequestLock);
        m_Request = request;
        m_UploadHandler = upload;
        m_DownloadHandler = download;
        return true;
    }

    void WebRequestRestClient::SetMethod(int32_t method)
    {
        if (m_Request != nullptr && m_Request->GetState() == kWebRequestStateModifiable)
        {
            m_Request->SetCustomMethod("");
            m_Request->SetMethod(method);
        }
    }

    bool WebRequestRestClient::Send()
    {
        LudexWebRequest* request = m_Request;
        if (request == nullptr)
            return true;
        if (request->GetState() == kWebRequestStateModifiable)
        {
            for (size_t i = 0; i < m_RequestHeaders.GetCount(); ++i)
            {
                const HeaderHelper::Entry& entry = m_RequestHeaders.GetEntry(i);
                request->SetRequestHeader(entry.name.c_str(), entry.value.c_str());
            }
        }
        return request->Begin() != 0;
    }

    bool WebRequestRestClient::Get()
    {
        if (!CreateRequest())
            return true;
        SetMethod(kWebRequestMethodGet);
        return Send();
    }

    bool WebRequestRestClient::Post()
    {
        if (!CreateRequest())
            return true;
        SetMethod(kWebRequestMethodPost);
        return Send();
    }

    bool WebRequestRestClient::IsDone() const
    {
        const LudexWebRequest* request = m_Request;
        if (request == nullptr)
            return false;
        const int32_t state = request->GetState();
        return state == kWebRequestStateDone || state == kWebRequestStateNetworkError ||
            state == kWebRequestStateHttpError;
    }

    void WebRequestRestClient::Abort()
    {
        LudexWebRequest* request;
        {
            std::lock_guard<std::mutex> lock(m_RequestLock);
            request = m_Request;
            if (request != nullptr)
                request->Retain();
        }
        // The abort reaches the downloader as a failure before the handler is detached.
        if (request != nullptr)
        {
            if (request->GetState() == kWebRequestStateInProgress)
                request->Abort();
            request->Release();
        }
        Release();
    }

    uint32_t WebRequestRestClient::GetResponseCode()
    {
        if (const uint32_t cached = m_ResponseCode.load())
            return cached;
        std::lock_guard<std::mutex> lock(m_RequestLock);
        if (m_Request != nullptr)
        {
            const int64_t status = m_Request->GetResponseCode();
            m_ResponseCode.store(status > 0 && status <= 0xFFFFFFFFll ? uint32_t(status) : 0);
        }
        return m_ResponseCode.load();
    }
}
