#include "Modules/Analytics/Dispatcher/DispatcherService.h"

#include <cstdio>
#include <string>

namespace
{
    std::string JoinStoragePath(const core::string& folder, const char* name)
    {
        std::string path(folder.c_str());
        if (!path.empty() && path.back() != '/')
            path += '/';
        return path + name;
    }
}

DispatcherService::~DispatcherService()
{
    ReleaseQueued();
}

void DispatcherService::Initialize(const core::string& appId, int32_t testInitMode, const core::string& storageFolder)
{
    m_AppId = appId;
    m_TestInitMode = testInitMode;
    m_StorageFolder = storageFolder;
    m_Initialized = true;
    m_QueueRunning = true;
}

bool DispatcherService::QueueEvent(DispatchEventData* record)
{
    if (record == nullptr || !m_Initialized)
        return false;
    record->Retain();
    m_Queued.push_back(record);
    return true;
}

bool DispatcherService::ReadFile(const char* name, core::string& out) const
{
    if (m_StorageFolder.empty())
        return false;
    FILE* file = std::fopen(JoinStoragePath(m_StorageFolder, name).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    out = core::string(text.data(), text.size());
    return ok;
}

bool DispatcherService::WriteFile(const char* name, const core::string& text) const
{
    if (m_StorageFolder.empty())
        return false;
    const std::string path = JoinStoragePath(m_StorageFolder, name);
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.c_str(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void DispatcherService::ReadConfigFile(const char* name)
{
    core::string text;
    const bool ok = ReadFile(name, text);
    if (m_Listener != nullptr)
        m_Listener->OnConfigLoaded(name, text, ok);
}

void DispatcherService::PostConfig(const char* name, const core::string& url, const core::string& body,
    const std::vector<DispatchHeader>&)
{
    m_LastConfigUrl = url;
    m_LastConfigBody = body;
    if (m_Listener != nullptr)
        m_Listener->OnConfigDownloaded(name, core::string(), false, 0);
}

void DispatcherService::SetCommonHeader(const core::string& text, int32_t maxNumInQueue, int32_t maxTimeoutSeconds)
{
    m_CommonHeader = text;
    m_MaxNumInQueue = maxNumInQueue;
    m_MaxTimeoutSeconds = maxTimeoutSeconds;
}

void DispatcherService::SetDispatchConfig(const DispatchConfig& config, const std::vector<DispatchHeader>& extraHeaders)
{
    m_Config = config;
    m_ExtraHeaders = extraHeaders;
}

void DispatcherService::Shutdown()
{
    m_Initialized = false;
    m_QueueRunning = false;
    m_Listener = nullptr;
}

void DispatcherService::ReleaseQueued()
{
    for (DispatchEventData* record : m_Queued)
        record->Release();
    m_Queued.clear();
}
