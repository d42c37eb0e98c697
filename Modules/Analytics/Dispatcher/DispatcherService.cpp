#include "Modules/Analytics/Dispatcher/DispatcherService.h"

#include <cstdio>

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

using LudexEngine::Analytics::RestDownloader;
using LudexEngine::Analytics::RestFileDownloader;
using LudexEngine::Analytics::WebFileDownloader;

struct DispatcherService::ReadJob
{
    core::string fileName;
    DispatcherService* service;
    std::atomic<int32_t> references{1};
};

namespace
{
    const char* const kServiceTypeNames[] = {"UnknownType", "Analytics", "Editor"};
}

void DispatcherService::SetServiceType(int32_t index)
{
    const int32_t count = int32_t(sizeof(kServiceTypeNames) / sizeof(kServiceTypeNames[0]));
    m_ServiceTypeIndex = index >= 0 && index < count ? index : kServiceTypeUnknown;
    m_ServiceType = kServiceTypeNames[m_ServiceTypeIndex];
}

DispatcherService::~DispatcherService()
{
    Shutdown();
    ReleaseQueued();
}

void DispatcherService::BuildStoragePaths(int32_t clearFlags, const core::string& baseFolder)
{
    const core::string base = baseFolder.empty() ? GetTemporaryCachePath() : baseFolder;
    m_ServiceFolder = FormatString("%s%c%s%c%s%c%s", base.c_str(), '/', "Ludex", '/', m_AppId.c_str(), '/',
        m_ServiceType.c_str());
    if (clearFlags & kClearServiceFolder)
        DeleteFileOrDirectory(m_ServiceFolder.c_str(), true);
    m_ArchiveFolder = JoinContainerPath(m_ServiceFolder, core::string("ArchivedEvents"));
    if (clearFlags & kClearArchive)
        DeleteFileOrDirectory(m_ArchiveFolder.c_str(), true);
    if (!IsDirectoryCreated(m_ArchiveFolder.c_str()))
        CreateDirectoryRecursive(m_ArchiveFolder.c_str());
}

bool DispatcherService::Initialize(const core::string& appId, int32_t clearFlags, const core::string& baseFolder)
{
    if (m_Initialized)
        return false;
    m_AppId = appId;
    BuildStoragePaths(clearFlags, baseFolder);
    m_JobScheduler.Initialize();
    m_ReadBuffer = static_cast<char*>(LUDEX_MALLOC_ALIGNED(kMemCloudService, kReadBufferSize, 16));
    m_Queue.Initialize(m_ArchiveFolder, &m_JobScheduler);
    m_Dispatcher.Initialize(m_ArchiveFolder, m_ReadBuffer, kReadBufferSize, &m_JobScheduler);
    m_Dispatcher.SetListener(this);
    m_Queue.SetListener(&m_Dispatcher);
    m_Initialized = true;
    return true;
}

bool DispatcherService::StartQueue(const core::string& session, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds)
{
    m_Session = session;
    return m_Queue.Start(session, maxEventsPerContainer, timeoutSeconds);
}

bool DispatcherService::FlushQueue()
{
    if (!m_Initialized)
        return false;
    m_Queue.RequestFlush();
    return true;
}

bool DispatcherService::QueueEvent(DispatchEventData* record)
{
    if (record == nullptr || !m_Initialized || !m_Queue.AddEvent(record))
        return false;
    std::lock_guard<std::mutex> lock(m_QueuedLock);
    record->Retain();
    m_Queued.push_back(record);
    if (m_Queued.size() > kKeptRecords)
    {
        m_Queued.front()->Release();
        m_Queued.erase(m_Queued.begin());
    }
    return true;
}

bool DispatcherService::StartDispatcher(const DispatchConfig& config, const std::vector<DispatchHeader>& fixedHeaders)
{
    {
        std::lock_guard<std::mutex> lock(m_DispatchConfigLock);
        m_PendingConfig = config;
        if (!m_JobScheduler.IsInitialized())
            m_Config = config;
    }
    // Copied on the worker before the dispatcher's next step, which reads it there.
    if (m_JobScheduler.IsInitialized())
        m_JobScheduler.ScheduleJob(&ApplyDispatchConfigJob, this);
    return m_Dispatcher.Start(&m_Config, fixedHeaders);
}

DispatchConfig DispatcherService::GetDispatchConfig()
{
    std::lock_guard<std::mutex> lock(m_DispatchConfigLock);
    return m_PendingConfig;
}

void DispatcherService::ApplyDispatchConfigJob(void* userData)
{
    DispatcherService& service = *static_cast<DispatcherService*>(userData);
    std::lock_guard<std::mutex> lock(service.m_DispatchConfigLock);
    service.m_Config = service.m_PendingConfig;
}

void DispatcherService::ResetRetryWait()
{
    std::lock_guard<std::mutex> lock(m_DispatchConfigLock);
    m_Dispatcher.ResetRetryWait();
}

void DispatcherService::Update()
{
    if (!m_Initialized)
        return;
    m_Queue.Update();
    m_Dispatcher.Update();
}

void DispatcherService::DropConfigDownloader()
{
    WebFileDownloader* downloader;
    {
        std::lock_guard<std::mutex> lock(m_ConfigLock);
        downloader = m_ConfigDownloader;
        m_ConfigDownloader = nullptr;
    }
    if (downloader == nullptr)
        return;
    downloader->client.Abort();
    LUDEX_DELETE(downloader, kMemCloudService);
}

bool DispatcherService::FetchConfig(const core::string& url, const char* fileName,
    const std::vector<DispatchHeader>& headers, const core::string& body)
{
    if (!m_Initialized)
        return false;
    DropConfigDownloader();
    WebFileDownloader* downloader = LUDEX_NEW(WebFileDownloader, kMemCloudService)(this);
    downloader->client.SetUrl(url);
    downloader->client.SetDownloadTarget(downloader);
    if (!downloader->Open(JoinContainerPath(m_ServiceFolder, core::string(fileName))))
    {
        LUDEX_DELETE(downloader, kMemCloudService);
        return false;
    }
    downloader->fileName = fileName;
    for (const DispatchHeader& header : headers)
        downloader->client.SetRequestHeader(header.name.c_str(), header.value.c_str());
    downloader->body = body;
    {
        std::lock_guard<std::mutex> lock(m_ConfigLock);
        m_ConfigDownloader = downloader;
        m_ConfigStartMs = EngineTimeMilliseconds();
    }
    if (!body.empty())
        downloader->client.SetUploadData(downloader->body.c_str(), downloader->body.size());
    const bool notStarted = body.empty() ? downloader->client.Get() : downloader->client.Post();
    if (notStarted && !downloader->IsDone())
    {
        DropConfigDownloader();
        return false;
    }
    return true;
}

void DispatcherService::PostConfig(const char* name, const core::string& url, const core::string& body,
    const std::vector<DispatchHeader>& headers)
{
    m_LastConfigUrl = url;
    m_LastConfigBody = body;
    if (!FetchConfig(url, name, headers, body) && m_Listener != nullptr)
        m_Listener.load()->OnConfigDownloaded(name, core::string(), false, 0);
}

void DispatcherService::OnRestDownloaderDone(RestDownloader& finished)
{
    std::unique_lock<std::mutex> lock(m_ConfigLock);
    WebFileDownloader* downloader = m_ConfigDownloader;
    if (downloader == nullptr || downloader != &finished || !m_Initialized)
        return;
    m_ConfigTimeMs.store(EngineTimeMilliseconds() - m_ConfigStartMs);
    const uint32_t status = downloader->client.GetResponseCode();
    m_ConfigResponse.store(status);
    downloader->changed = true;
    if (const core::string* etag = downloader->client.GetResponseHeader("ETag"))
    {
        downloader->etag = *etag;
        if (const core::string* requested = downloader->client.GetRequestHeader("If-None-Match"))
            downloader->changed = *requested != *etag;
    }
    const core::string fileName = downloader->fileName;
    const core::string etag = downloader->etag;
    const bool changed = downloader->changed;
    lock.unlock();
    if (m_Listener != nullptr)
        m_Listener.load()->OnConfigDownloaded(fileName.c_str(), etag, changed, int32_t(status));
}

bool DispatcherService::ReadFile(const char* name, core::string& out) const
{
    if (!m_Initialized)
        return false;
    const core::string path = JoinContainerPath(m_ServiceFolder, core::string(name));
    File file;
    if (!file.Open(path.c_str(), kReadPermission))
        return false;
    const uint64_t length = file.GetFileLength();
    bool ok = false;
    if (length != 0)
    {
        out.resize(size_t(length));
        ok = file.Read(0, out.data(), length) == length;
    }
    file.Close();
    return ok;
}

bool DispatcherService::WriteFile(const char* name, const core::string& text) const
{
    if (!m_Initialized)
        return false;
    RestFileDownloader writer;
    if (!writer.Open(JoinContainerPath(m_ServiceFolder, core::string(name))))
        return false;
    return writer.OnData(text.c_str(), text.size()) == text.size();
}

bool DispatcherService::ReadFileAsync(const char* name)
{
    if (!m_Initialized)
        return false;
    ReadJob* job = LUDEX_NEW(ReadJob, kMemCloudService)();
    job->fileName = name;
    job->service = this;
    m_JobScheduler.ScheduleJob(&ReadFileJob, job);
    return true;
}

void DispatcherService::ReadFileJob(void* userData)
{
    ReadJob* job = static_cast<ReadJob*>(userData);
    DispatcherService& service = *job->service;
    if (service.m_Initialized)
    {
        core::string text;
        const bool ok = service.ReadFile(job->fileName.c_str(), text);
        if (service.m_Listener != nullptr)
            service.m_Listener.load()->OnConfigLoaded(job->fileName.c_str(), text, ok);
    }
    if (job->references.fetch_sub(1) == 1)
        LUDEX_DELETE(job, kMemCloudService);
}

void DispatcherService::WriteStats(JSONWrite& writer) const
{
    writer.Transfer(m_ConfigResponse.load(), "config_response");
    writer.Transfer(m_ConfigTimeMs.load(), "config_time_in_ms");
    m_Queue.WriteStats(writer);
    m_Dispatcher.WriteStats(writer);
}

bool DispatcherService::Shutdown()
{
    if (!m_Initialized)
        return false;
    m_Initialized = false;
    m_Queue.Shutdown();
    m_Dispatcher.Shutdown();
    m_JobScheduler.Shutdown();
    DropConfigDownloader();
    if (m_ReadBuffer != nullptr)
        FreeWithLabel(m_ReadBuffer, kMemCloudService);
    m_ReadBuffer = nullptr;
    return true;
}

int DispatcherService::OnDispatcherStopping()
{
    return m_Listener != nullptr ? m_Listener.load()->OnStatsRequested() : 0;
}

void DispatcherService::OnRequestSent(const core::string& body, const core::string& endpoint, uint32_t attempt)
{
    if (m_Listener != nullptr)
        m_Listener.load()->OnEventsSent(body, endpoint, attempt);
}

void DispatcherService::OnRequestResponse(const core::string& body, const core::string& endpoint, uint32_t attempt,
    uint32_t status)
{
    if (m_Listener != nullptr)
        m_Listener.load()->OnEventsResponse(body, endpoint, attempt, status);
}

void DispatcherService::OnContainerQueued(const core::string& session, const std::vector<core::string>& eventTexts,
    const std::vector<uint32_t>& eventFlags)
{
    if (m_Listener != nullptr)
        m_Listener.load()->OnEventsQueued(session, eventTexts, eventFlags);
}

void DispatcherService::ReleaseQueued()
{
    std::lock_guard<std::mutex> lock(m_QueuedLock);
    for (DispatchEventData* record : m_Queued)
        record->Release();
    m_Queued.clear();
}
