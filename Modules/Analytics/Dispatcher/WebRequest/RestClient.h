// The analytics client's REST layer over the engine's web requests: a client collects a URL,
// headers, a body and a response sink and makes one web request per call; downloaders are the
// sinks (one discards the body, one writes it to a file, one also carries its client and the
// response's entity tag).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <vector>

#include "Modules/LudexWebRequest/Public/LudexWebRequestModule.h"
#include "Runtime/Core/Containers/String.h"

namespace LudexEngine::Analytics
{
    class RestDownloader;

    class IRestDownloaderListener
    {
    public:
        virtual void OnRestDownloaderDone(RestDownloader& downloader) = 0;
        virtual ~IRestDownloaderListener() = default;
    };

    // Header names compare ignoring ASCII case; setting replaces an entry of the same name.
    class WebRequestRestHeaderMap
    {
    public:
        struct Entry
        {
            core::string name;
            core::string value;
        };

        const core::string* Find(const char* name) const;
        void Set(const char* name, const char* value);
        size_t GetCount() const { return m_Entries.size(); }
        const Entry& GetEntry(size_t i) const { return m_Entries[i]; }
        void Clear() { m_Entries.clear(); }

    private:
        std::vector<Entry> m_Entries;
    };

    class RestDownloader : public IWebRequestSink
    {
    public:
        explicit RestDownloader(IRestDownloaderListener* listener = nullptr) : m_Listener(listener) {}
        virtual ~RestDownloader() = default;
        RestDownloader(const RestDownloader&) = delete;
        RestDownloader& operator=(const RestDownloader&) = delete;

        // Accepted bytes (all of them; this sink discards them).
        virtual size_t OnData(const void* data, size_t length);
        virtual void OnContentLength(uint64_t) {}
        virtual void OnComplete();
        virtual void OnFailed();
        bool IsDone() const { return m_Done.load(); }
        bool IsFailed() const { return m_Failed.load(); }
        void Reset();
        void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

        size_t OnWebData(const void* data, size_t length) override { return OnData(data, length); }
        void OnWebContentLength(uint64_t length) override { OnContentLength(length); }
        void OnWebComplete() override { OnComplete(); }
        void OnWebFailed() override { OnFailed(); }

    private:
        std::atomic<bool> m_Done{false};
        std::atomic<bool> m_Failed{false};
        IRestDownloaderListener* m_Listener;
    };

    // Writes the body to a file; the file is truncated only when the first bytes arrive, so an
    // answer without a body leaves it as it was.
    class RestFileDownloader : public RestDownloader
    {
    public:
        explicit RestFileDownloader(IRestDownloaderListener* listener = nullptr) : RestDownloader(listener) {}
        ~RestFileDownloader() override;
        size_t OnData(const void* data, size_t length) override;
        void OnComplete() override;
        void OnFailed() override;
        virtual bool Open(const core::string& path);
        uint64_t GetWrittenBytes() const { return m_Written; }
        bool IsWriteFailed() const { return m_WriteFailed; }

    private:
        bool OpenForWrite();
        void CloseFile();

        bool m_Ready = false;
        bool m_WriteOpen = false;
        bool m_WriteFailed = false;
        core::string m_Path;
        int m_File = -1;
        uint64_t m_Written = 0;
    };

    class WebRequestRestClient
    {
    public:
        WebRequestRestClient() = default;
        ~WebRequestRestClient() { Release(); }
        WebRequestRestClient(const WebRequestRestClient&) = delete;
        WebRequestRestClient& operator=(const WebRequestRestClient&) = delete;

        WebRequestRestHeaderMap& GetRequestHeaders() { return m_RequestHeaders; }
        const WebRequestRestHeaderMap& GetResponseHeaders();
        void SetUrl(const core::string& url) { m_Url = url; }
        const core::string& GetUrl() const { return m_Url; }
        // Stored, not copied: the bytes are copied when a request is made.
        void SetUploadData(const void* data, uint64_t length)
        {
            m_UploadData = data;
            m_UploadLength = length;
        }
        void SetDownloadTarget(RestDownloader* downloader) { m_DownloadTarget = downloader; }
        void SetRequestHeader(const char* name, const char* value);
        const core::string* GetRequestHeader(const char* name) const { return m_RequestHeaders.Find(name); }
        const core::string* GetResponseHeader(const char* name);
        void Release();
        // These three answer true when no request was started.
        bool Send();
        bool Get();
        bool Post();
        bool IsDone();
        void Abort();
        uint32_t GetResponseCode();

    private:
        bool CreateRequest(int32_t method);

        core::string m_Url;
        const void* m_UploadData = nullptr;
        uint64_t m_UploadLength = 0;
        RestDownloader* m_DownloadTarget = nullptr;
        // Guards the request against an abort from another thread; recursive because a request
        // may end inside the calls that start it.
        std::recursive_mutex m_RequestLock;
        IWebClientRequest* m_Request = nullptr;
        std::atomic<uint32_t> m_ResponseCode{0};
        WebRequestRestHeaderMap m_RequestHeaders;
        WebRequestRestHeaderMap m_ResponseHeaders;
        core::string m_ContentType;
    };

    // A file downloader with its own client and the response's entity tag.
    class WebFileDownloader : public RestFileDownloader
    {
    public:
        explicit WebFileDownloader(IRestDownloaderListener* listener) : RestFileDownloader(listener) {}
        ~WebFileDownloader() override { client.Release(); }
        bool Open(const core::string& path) override
        {
            fileName = path;
            return RestFileDownloader::Open(path);
        }

        WebRequestRestClient client;
        core::string etag;
        bool changed = false;
        core::string fileName;
        core::string body;
    };
}
