/*
 * Sends web requests for the analytics client and passes each response body to a downloader, which
 * either drops it or writes it to a file. The caller sets the URL, body, headers and download
 * target first; Get or Post then replaces any earlier request, copies the headers over and begins
 * it. The downloader records the end in two atomic flags and tells its listener. The request
 * pointer and the response headers are shared between threads under one recursive lock, while the
 * status code is cached in an atomic and outlives the request.
 */
#include "Modules/Analytics/Dispatcher/WebRequest/RestClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Runtime/Allocator/MemoryMacros.h"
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

    // The failure flag is stored before the done flag, so a thread that sees IsDone answer true
    // also reads the matching IsFailed. The listener is called last and finds both set.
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
        // Done is withdrawn first, so no other thread sees a finished transfer whose failure has
        // already been wiped.
        m_Done.store(false);
        m_Failed.store(false);
    }

    RestFileDownloader::~RestFileDownloader()
    {
        CloseFile();
    }

    // Can be called repeatedly: -1 marks that no descriptor is held, so the same one is not closed
    // twice.
    void RestFileDownloader::CloseFile()
    {
        if (m_File >= 0)
            ::close(m_File);
        m_File = -1;
        m_WriteOpen = false;
    }

    // Prepares the target but writes nothing: missing folders and a missing file are created, and
    // existing content stays until OnData opens the file. A path without a folder part skips the
    // folder step. OnData refuses every body until this has succeeded.
    bool RestFileDownloader::Open(const core::string& path)
    {
        CloseFile();
        m_Ready = false;
        // A new target gets a new chance: a failure kept across Open would make a reused
        // downloader refuse every later body.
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
        // O_TRUNC drops the old content here, at the first body data rather than in Open.
        // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
        m_File = ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_WriteOpen = m_File >= 0;
        m_WriteFailed = !m_WriteOpen;
        return m_WriteOpen;
    }

    // Returns how many bytes reached the file; less than length means failure. The failure sticks,
    // so later calls return 0 until Open is called again. Once a transfer has ended, the file is
    // closed but still ready, so a further body reopens and truncates it.
    size_t RestFileDownloader::OnData(const void* data, size_t length)
    {
        if (m_WriteFailed || !m_Ready)
            return 0;
        if (!m_WriteOpen && !OpenForWrite())
            return 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        // write may take fewer bytes than asked. Of 10 bytes it might take 6; the next round then
        // passes the remaining 4 from offset 6. If that round fails, 6 is returned and counted.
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
        // Closed before the base class reports the end, so the listener can read or move the file
        // without a descriptor still open on it.
        CloseFile();
        RestDownloader::OnComplete();
    }

    void RestFileDownloader::OnFailed()
    {
        CloseFile();
        RestDownloader::OnFailed();
    }

    // The pointer refers to the stored entry and must not be kept across a Clear or a Set that
    // adds a name, since either can invalidate it.
    const core::string* WebRequestRestHeaderMap::Find(const char* name) const
    {
        for (const Entry& entry : m_Entries)
        {
            if (strcasecmp(entry.name.c_str(), name) == 0)
                return &entry.value;
        }
        return nullptr;
    }

    // One entry per name, whatever its case. When a response repeats a header, the last value
    // copied is the one kept.
    void WebRequestRestHeaderMap::Set(const char* name, const char* value)
    {
        for (Entry& entry : m_Entries)
        {
            if (strcasecmp(entry.name.c_str(), name) == 0)
            {
                entry.value = value;
                return;
            }
        }
        m_Entries.push_back({core::string(name), core::string(value)});
    }

    // Copies the headers from the request on the first call after the end and answers from that
    // copy afterwards. Before the end the map is empty. A reused downloader needs a Reset before
    // the next request; a done flag left from the last transfer would make the new request count
    // as finished here.
    const WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
    {
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        // The downloader hears the end before the request's state turns done, and its listener
        // reads the headers from inside that call.
        const bool finished = m_Request != nullptr &&
            (m_Request->GetState() >= 3 || (m_DownloadTarget != nullptr && m_DownloadTarget->IsDone()));
        if (finished && m_ResponseHeaders.GetCount() == 0)
        {
            core::string name;
            core::string value;
            for (size_t i = 0; m_Request->GetResponseHeader(i, name, value); ++i)
                m_ResponseHeaders.Set(name.c_str(), value.c_str());
        }
        return m_ResponseHeaders;
    }

    // The content type is also kept apart because CreateRequest passes it when the request is
    // made. Set headers before Get or Post, which create and send in one step.
    void WebRequestRestClient::SetRequestHeader(const char* name, const char* value)
    {
        if (std::strcmp(name, "Content-Type") == 0)
            m_ContentType = core::string(value);
        m_RequestHeaders.Set(name, value);
    }

    // The pointer leads into the response header map, so it is valid only until Release, Abort or
    // the next Get or Post clears that map.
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
        IWebClientRequest* request;
        {
            std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
            // Taking the pointer and nulling it under the lock lets only one caller obtain it, so
            // a Release and an Abort on two threads cannot both release the same request. The
            // release itself then runs without the lock.
            request = m_Request;
            m_Request = nullptr;
            // The headers belong to the request: kept, the next request of this client would answer
            // the old one's (a stale "ETag" for the configuration download).
            m_ResponseHeaders.Clear();
        }
        if (request != nullptr)
            request->Release();
    }

    // Drops the previous request and its status first, so a failed creation leaves neither behind.
    // A body is passed only when both pointer and length are set; the upload data must stay valid
    // until this call.
    bool WebRequestRestClient::CreateRequest(int32_t method)
    {
        Release();
        m_ResponseCode.store(0);
        const bool withBody = m_UploadData != nullptr && m_UploadLength != 0;
        IWebClientRequest* request = GetLudexWebRequestModule().CreateRequest(m_Url.c_str(), method,
            withBody ? m_UploadData : nullptr, withBody ? size_t(m_UploadLength) : 0, m_ContentType.c_str(),
            m_DownloadTarget);
        if (request == nullptr)
            return false;
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        m_Request = request;
        return true;
    }

    // The lock is held while the request begins. If it ends inside Begin, the listener can still
    // call back into this client on the same thread, because the lock is recursive.
    bool WebRequestRestClient::Send()
    {
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        IWebClientRequest* request = m_Request;
        if (request == nullptr)
            return true;
        // Headers are handed over only in this state; in another one Begin is called without them.
        if (request->GetState() == 1)
        {
            for (size_t i = 0; i < m_RequestHeaders.GetCount(); ++i)
            {
                const WebRequestRestHeaderMap::Entry& entry = m_RequestHeaders.GetEntry(i);
                request->SetHeader(entry.name.c_str(), entry.value.c_str());
            }
        }
        return request->Begin() != 0;
    }

    bool WebRequestRestClient::Get()
    {
        // A failed creation makes this true without reaching Send, so true does not prove that a
        // transfer is running.
        return !CreateRequest(kWebClientGet) || Send();
    }

    bool WebRequestRestClient::Post()
    {
        return !CreateRequest(kWebClientPost) || Send();
    }

    // Without a request, as after Release or Abort, this is false.
    bool WebRequestRestClient::IsDone()
    {
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        return m_Request != nullptr && m_Request->GetState() >= 3;
    }

    void WebRequestRestClient::Abort()
    {
        // The abort reaches the downloader as a failure before the request is detached. It runs
        // outside the lock: the downloader's listener may read the status from another thread.
        IWebClientRequest* request;
        {
            std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
            request = m_Request;
            m_Request = nullptr;
            m_ResponseHeaders.Clear();
        }
        if (request == nullptr)
            return;
        // m_Request is already null, so a listener that asks this client during the abort finds
        // IsDone false and no response headers.
        request->Abort();
        request->Release();
    }

    // 0 means that no status is known and is never treated as cached, so the request is asked
    // again next time. A status of 200 is stored and stays readable after Release; -1 or a value
    // beyond 32 bits is stored as 0.
    uint32_t WebRequestRestClient::GetResponseCode()
    {
        if (const uint32_t cached = m_ResponseCode.load())
            return cached;
        std::lock_guard<std::recursive_mutex> lock(m_RequestLock);
        if (m_Request != nullptr)
        {
            const int64_t status = m_Request->GetResponseCode();
            m_ResponseCode.store(status > 0 && status <= 0xFFFFFFFFll ? uint32_t(status) : 0);
        }
        return m_ResponseCode.load();
    }
}
