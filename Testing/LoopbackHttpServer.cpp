/*
 * Runs a libmicrohttpd daemon that answers from scripted routes and keeps a copy of each complete
 * request. The answer callback gathers a request over several calls, records it, resolves it to a
 * route and queues a response, either a plain buffer or a stream read through a callback.
 * Connection threads and the test share the routes, handlers and requests under one mutex, while
 * the stop flag is atomic. Waits look at that flag in short steps, so the destructor can raise it
 * and then join the threads.
 */
#include "Testing/LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <thread>

namespace
{
    // Per connection: the request as it arrives.
    struct LoopbackHttpPending
    {
        LoopbackHttpRequest request;
        bool started = false;
    };

    // What a content reader streams.
    struct LoopbackHttpStream
    {
        const LoopbackHttpServer* server;
        // A copy of the route's body: the library reads the stream after the answer callback, and
        // its local route, are gone.
        std::string body;
        size_t chunkSize;
        bool endless;
        // Ends the reply with an error (a close) after the body.
        bool closeAfter;
        size_t holdAfter;
        std::shared_ptr<std::atomic<bool>> hold;
    };

    // Sleeps in steps of 5 ms and returns false as soon as the server is stopping, true when the
    // time has passed.
    bool LoopbackHttpWait(const LoopbackHttpServer& server, uint32_t ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
        {
            if (server.IsStopping())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // position counts the body bytes already delivered, so the stream itself keeps no progress. A
    // reply can end here in three ways: the normal end, an error after a body shorter than
    // announced, or an error because the server stops.
    ssize_t LoopbackHttpRead(void* userData, uint64_t position, char* buffer, size_t max)
    {
        LoopbackHttpStream& stream = *static_cast<LoopbackHttpStream*>(userData);
        if (stream.server->IsStopping())
            return MHD_CONTENT_READER_END_WITH_ERROR;
        if (stream.endless)
        {
            std::memset(buffer, 'x', max);
            return ssize_t(max);
        }
        if (position >= stream.body.size())
            return stream.closeAfter ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
        size_t n = std::min(max, stream.body.size() - size_t(position));
        if (stream.chunkSize != 0)
            n = std::min(n, stream.chunkSize);
        // Cuts the piece at the hold point. With a body of 10 bytes and holdAfter 4, the first
        // call gives 4 bytes; the next, at position 4, waits for the flag to turn false and gives
        // the other 6.
        if (stream.hold && position < stream.holdAfter)
            n = std::min(n, stream.holdAfter - size_t(position));
        while (stream.hold && position >= stream.holdAfter && stream.hold->load())
            if (!LoopbackHttpWait(*stream.server, 5))
                return MHD_CONTENT_READER_END_WITH_ERROR;
        stream.body.copy(buffer, n, size_t(position));
        return ssize_t(n);
    }

    // The library calls this when the last reference to the response is dropped, so the stream
    // lives as long as its reply.
    void LoopbackHttpFreeStream(void* userData)
    {
        delete static_cast<LoopbackHttpStream*>(userData);
    }

    // Repeated headers are kept in order of arrival; MHD_YES asks for the next one.
    MHD_Result LoopbackHttpCollectHeader(void* userData, MHD_ValueKind, const char* key, const char* value)
    {
        static_cast<LoopbackHttpRequest*>(userData)->headers.emplace_back(key, value ? value : "");
        return MHD_YES;
    }

    MHD_Response* LoopbackHttpMakeResponse(const LoopbackHttpServer& server, const LoopbackHttpRoute& route,
        bool notModified)
    {
        if (notModified)
            return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        // A plain reply needs no reader. The bytes must be copied because the route belongs to the
        // caller and ends before they are sent.
        if (!route.chunked && !route.endlessBody && route.announcedLength == 0 && !route.hold)
            return MHD_create_response_from_buffer(route.body.size(), const_cast<char*>(route.body.data()),
                MHD_RESPMEM_MUST_COPY);
        LoopbackHttpStream* stream = new LoopbackHttpStream{&server, route.body, route.chunkSize, route.endlessBody,
            route.announcedLength != 0, route.holdAfter, route.hold};
        // An unknown size makes the library use chunked encoding for an HTTP/1.1 client. An
        // announced length wins over the body's own: with 100 announced and 10 bytes of body, the
        // reader gives 10, then ends with an error and the connection closes.
        const uint64_t size = route.announcedLength != 0 ? route.announcedLength
            : route.hold
            ? route.body.size()
            : MHD_SIZE_UNKNOWN;
        return MHD_create_response_from_callback(size, 4096, &LoopbackHttpRead, stream, &LoopbackHttpFreeStream);
    }

    MHD_Result LoopbackHttpAnswer(void* userData, MHD_Connection* connection, const char* url, const char* method,
        const char* version, const char* uploadData, size_t* uploadSize, void** connectionState)
    {
        LoopbackHttpServer& server = *static_cast<LoopbackHttpServer*>(userData);
        LoopbackHttpPending* pending = static_cast<LoopbackHttpPending*>(*connectionState);
        // The first call for a request brings only its headers. It must return without queueing a
        // reply so that the body can follow in later calls.
        if (pending == nullptr)
        {
            pending = new LoopbackHttpPending();
            pending->request.method = method;
            pending->request.path = url;
            pending->request.version = version;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &LoopbackHttpCollectHeader, &pending->request);
            *connectionState = pending;
            return MHD_YES;
        }
        if (*uploadSize != 0)
        {
            // Upload data comes in pieces; setting the size to zero tells the library that this
            // piece was consumed. The call with size zero marks the end of the body.
            pending->request.body.append(uploadData, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        // Recorded before any stall, so a test can see the request while its reply is still held
        // back.
        server.Record(pending->request);
        const LoopbackHttpRoute route = server.Resolve(pending->request);
        if (route.stallMs != 0 && !LoopbackHttpWait(server, route.stallMs))
            return MHD_NO;
        const std::string* match = pending->request.Header("If-None-Match");
        // The tags are compared as whole strings: a list of tags or a "*" does not match.
        const bool notModified = !route.etag.empty() && match != nullptr && *match == route.etag;
        MHD_Response* response = LoopbackHttpMakeResponse(server, route, notModified);
        for (const auto& header : route.headers)
            MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
        if (!route.etag.empty())
            MHD_add_response_header(response, "ETag", route.etag.c_str());
        const std::string flood(1000, 'f');
        // Each header counts as 1016 bytes: for 3000 the loop adds three, at 0, 1016 and 2032. The
        // number in the name keeps the names distinct.
        for (size_t bytes = 0, i = 0; bytes < route.headerFloodBytes; bytes += flood.size() + 16, ++i)
            MHD_add_response_header(response, ("X-Flood-" + std::to_string(i)).c_str(), flood.c_str());
        const MHD_Result queued = MHD_queue_response(connection, notModified ? 304 : unsigned(route.status), response);
        // Drops only this function's reference; the queued reply holds its own until it has been
        // sent.
        MHD_destroy_response(response);
        return queued;
    }

    // Also runs for requests cut off midway, so the pending state is freed whichever way a request
    // ends.
    void LoopbackHttpCompleted(void*, MHD_Connection*, void** connectionState, MHD_RequestTerminationCode)
    {
        delete static_cast<LoopbackHttpPending*>(*connectionState);
        *connectionState = nullptr;
    }

    void LoopbackHttpNotify(void* userData, MHD_Connection*, void**, MHD_ConnectionNotificationCode code)
    {
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            static_cast<LoopbackHttpServer*>(userData)->CountConnection();
    }
}

// The pointer leads into the headers list and holds only while that list is unchanged.
const std::string* LoopbackHttpRequest::Header(const char* name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name) == 0)
            return &header.second;
    return nullptr;
}

LoopbackHttpServer::LoopbackHttpServer(const LoopbackHttpTls* tls)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which is read back from the daemon below.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
    if (tls)
    {
        m_Tls = true;
        m_TlsData = *tls;
        flags |= MHD_USE_TLS;
    }
    // The pointers lead into members, which outlive the daemon.
    const char* certificate = m_TlsData.certificateChainPem.c_str();
    const char* key = m_TlsData.keyPem.c_str();
    // Callbacks can run as soon as this call starts the threads, so the state they use must be
    // ready before it. Without certificates the conditional option becomes MHD_OPTION_END, and the
    // TLS arguments after it are not read.
    m_Daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &LoopbackHttpAnswer, this, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_NOTIFY_COMPLETED, &LoopbackHttpCompleted, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &LoopbackHttpNotify,
        this, MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(1280 * 1024), MHD_OPTION_CONNECTION_TIMEOUT, 10u,
        m_Tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, certificate, MHD_OPTION_HTTPS_MEM_KEY, key, MHD_OPTION_END);
    if (m_Daemon == nullptr)
        return;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_Daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_Port = info ? info->port : 0;
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Raised before the daemon is stopped: stopping joins the connection threads, and one held by
    // a flag that stays true would otherwise never finish.
    m_Stopping.store(true);
    if (m_Daemon)
        MHD_stop_daemon(m_Daemon);
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

// Adds rather than replaces; the newest route for a path wins, so a test can change a reply while
// the server runs.
void LoopbackHttpServer::SetRoute(const std::string& path, const LoopbackHttpRoute& route)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes.emplace_back(path, route);
}

void LoopbackHttpServer::SetHandler(const std::string& prefix, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Handlers.push_back(HandlerEntry{prefix, std::move(handler)});
}

// An exact route comes before the handlers, and among matching prefixes the handler set last wins.
// The handler is copied and called outside the lock, so it may itself call methods that take the
// mutex.
LoopbackHttpRoute LoopbackHttpServer::Resolve(const LoopbackHttpRequest& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Routes.rbegin(); it != m_Routes.rend(); ++it)
            if (it->first == request.path)
                return it->second;
        for (const HandlerEntry& entry : m_Handlers)
            if (request.path.compare(0, entry.prefix.size(), entry.prefix) == 0)
                handler = entry.handler;
    }
    if (handler)
        return handler(request);
    LoopbackHttpRoute missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
}

void LoopbackHttpServer::Record(const LoopbackHttpRequest& request)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.push_back(request);
}

std::vector<LoopbackHttpRequest> LoopbackHttpServer::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

size_t LoopbackHttpServer::GetRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}
