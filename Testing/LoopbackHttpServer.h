// Test support: an HTTP/1.1 server on 127.0.0.1 at an ephemeral port, on libmicrohttpd, with scripted
// routes (status, headers, bodies whole or chunked, redirects, stalls, ETag/304, and bad replies: an
// endless body, a flood of headers, a body shorter than announced followed by a close) that records
// every request. With certificates it speaks HTTPS. One thread per connection, so a stalled reply
// holds only its own connection; every stall ends early when the server stops.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

struct LoopbackHttpRoute
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body in chunked transfer encoding, in pieces of chunkSize bytes (0: one piece).
    bool chunked = false;
    size_t chunkSize = 0;
    // Waits this long before answering.
    uint32_t stallMs = 0;
    // Sends this ETag and answers 304 with no body when "If-None-Match" carries it.
    std::string etag;
    // Chunked bytes without end, until the client goes away or the server stops.
    bool endlessBody = false;
    // Adds headers of about this many bytes in all.
    size_t headerFloodBytes = 0;
    // Announces this many bytes, sends the body (fewer), then closes the connection.
    size_t announcedLength = 0;
    // With its length announced, sends the first holdAfter bytes of the body, then the rest once
    // *hold turns false.
    size_t holdAfter = 0;
    std::shared_ptr<std::atomic<bool>> hold;
};

struct LoopbackHttpRequest
{
    std::string method;
    std::string path;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name ignoring case, or null.
    const std::string* Header(const char* name) const;
};

struct LoopbackHttpTls
{
    std::string certificateChainPem;
    std::string keyPem;
};

class LoopbackHttpServer
{
public:
    typedef std::function<LoopbackHttpRoute(const LoopbackHttpRequest& request)> Handler;

    explicit LoopbackHttpServer(const LoopbackHttpTls* tls = nullptr);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool IsRunning() const { return m_Daemon != nullptr; }
    uint16_t GetPort() const { return m_Port; }
    // "http://127.0.0.1:<port><path>" (https with certificates).
    std::string Url(const std::string& path) const;

    // A route for one path (the query is not part of it); a handler for every path under a prefix.
    void SetRoute(const std::string& path, const LoopbackHttpRoute& route);
    void SetHandler(const std::string& prefix, Handler handler);

    std::vector<LoopbackHttpRequest> GetRequests() const;
    size_t GetRequestCount() const;
    // Connections accepted so far (keep-alive reuses them).
    uint32_t GetConnectionCount() const { return m_Connections.load(); }
    bool IsStopping() const { return m_Stopping.load(); }

    // The certificates Tools/TestCerts/make-test-certs wrote into the build: "<name>.pem".
    static std::string ReadTestCertificate(const char* file);
    // The chain leaf then CA and the leaf's key, for a leaf the script made ("leaf", "expired", ...).
    static LoopbackHttpTls TestTls(const char* leaf);
    static std::string TestCertificatePath(const char* file);
    // The DER bytes of a certificate file's first certificate (through the openssl tool); empty
    // when that fails.
    static std::vector<uint8_t> TestCertificateDer(const char* file);

    // libmicrohttpd callbacks.
    LoopbackHttpRoute Resolve(const LoopbackHttpRequest& request);
    void Record(const LoopbackHttpRequest& request);
    void CountConnection() { m_Connections.fetch_add(1); }

private:
    struct HandlerEntry
    {
        std::string prefix;
        Handler handler;
    };

    MHD_Daemon* m_Daemon = nullptr;
    uint16_t m_Port = 0;
    bool m_Tls = false;
    LoopbackHttpTls m_TlsData;
    std::atomic<bool> m_Stopping{false};
    std::atomic<uint32_t> m_Connections{0};
    mutable std::mutex m_Mutex;
    std::vector<std::pair<std::string, LoopbackHttpRoute>> m_Routes;
    std::vector<HandlerEntry> m_Handlers;
    std::vector<LoopbackHttpRequest> m_Requests;
};
