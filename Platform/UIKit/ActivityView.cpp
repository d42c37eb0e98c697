/*
 * Keeps the values set on a share sheet and downloads the bytes behind a URL with libcurl. The
 * values are a small list searched in order, while the download blocks its caller and collects the
 * body through a write callback into the caller's vector.
 */
#include "Platform/UIKit/ActivityView.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace plat
{
    namespace
    {
        // Nothing shared is larger; the sheet is for a picture, not a download manager.
        constexpr size_t kMaxDownloadBytes = 64u * 1024u * 1024u;
        constexpr long kConnectTimeoutMs = 10000;
        constexpr long kTransferTimeoutMs = 30000;

        size_t AppendBody(char* data, size_t size, size_t count, void* user)
        {
            // libcurl calls this for each piece of the body as it arrives. A body of exactly 64
            // MiB passes; one byte more is refused.
            std::vector<uint8_t>& out = *static_cast<std::vector<uint8_t>*>(user);
            const size_t n = size * count;
            // A short count stops the transfer with a write error.
            if (out.size() + n > kMaxDownloadBytes)
                return 0;
            out.insert(out.end(), data, data + n);
            return n;
        }
    }

    // Replaces the value of a key already present, so a key has at most one entry.
    void ActivityViewController::SetValueForKey(const char* key, const core::string& value)
    {
        for (auto& entry : m_Values)
            if (entry.first == key)
            {
                entry.second = value;
                return;
            }
        m_Values.emplace_back(core::string(key), value);
    }

    core::string ActivityViewController::GetValueForKey(const char* key) const
    {
        for (const auto& entry : m_Values)
            if (entry.first == key)
                return entry.second;
        // A key set to an empty text looks the same as one that was never set.
        return core::string();
    }

    bool DataWithContentsOfURL(const char* url, std::vector<uint8_t>& out, core::string& error)
    {
        out.clear();
        static std::once_flag s_Init;
        // Global setup must happen once before any transfer, even when several threads make their
        // first call together.
        std::call_once(s_Init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        CURL* easy = curl_easy_init();
        if (easy == nullptr)
        {
            error = "no transfer could be made";
            return false;
        }
        curl_easy_setopt(easy, CURLOPT_URL, url != nullptr ? url : "");
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are held to the same protocols, so a web address cannot lead on to a local
        // file.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Keeps libcurl from using signals for its timeouts; SIGALRM belongs to the termination
        // grace in Application.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
        const CURLcode result = curl_easy_perform(easy);
        long status = 0;
        // Read before the cleanup, which destroys the handle holding it.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        if (result != CURLE_OK)
        {
            error = curl_easy_strerror(result);
            out.clear();
            return false;
        }
        // To libcurl an error page is a finished transfer, so a 404 gets this far and its body is
        // dropped here.
        if (status >= 400)
        {
            error = "the server answered an error";
            out.clear();
            return false;
        }
        return true;
    }
}
