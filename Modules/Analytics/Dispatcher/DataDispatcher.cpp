#include "Modules/Analytics/Dispatcher/DataDispatcher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/Dispatcher/CloudJobScheduler.h"
#include "Runtime/Core/Containers/StringBuilder.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/Word.h"

namespace LudexEngine::Analytics
{
    namespace
    {
        // End reasons of a batch.
        enum
        {
            kEndNoRoom = 3,
            kEndAloneFormat = 4,
            kEndBytes = 5,
            kEndNoContainer = 6,
            kEndSession = 7,
            kEndPrefix = 8,
            kEndNothingTaken = 9,
        };
        enum
        {
            kOutcomeFinished = 1,
            kOutcomeRetry = 2,
        };

        uint32_t EngineSeconds()
        {
            const double now = GetAnalyticsTimeSinceStartup();
            return now > 0.0 ? uint32_t(now) : 0;
        }

        bool IsValidEvent(const core::string& text)
        {
            return !text.empty() && text[0] == '{' && text.back() == '}';
        }

        // The written statistics in order; the three byte counts are 64-bit.
        const char* const kStatNames[] = {"found_past_containers", "received_recent_containers", "dispatched_bytes",
            "min_dispatched_bytes", "max_dispatched_bytes", "dispatched_events", "min_dispatched_events",
            "max_dispatched_events", "dispatched_containers", "dispatched_sessions", "max_retries", "sessions",
            "containers", "events", "bad_containers", "expired_containers", "bad_events", "dropped_bad_events",
            "dropped_containers", "max_continuous_request", "continuous_limit_reached"};

        void KeepMinimum(uint64_t& stat, uint64_t value)
        {
            if (stat == 0 || (value != 0 && value < stat))
                stat = value;
        }

        void WriteStatusMap(JSONWrite& writer, const char* name, const std::map<uint32_t, uint32_t>& map)
        {
            writer.BeginNamedObject(name);
            for (const auto& [status, value] : map)
                writer.Transfer(value, FormatString("%u", status).c_str());
            writer.EndNamedObject();
        }
    }

    DataDispatcher::DataDispatcher() : m_Downloader(this)
    {
        Reset();
    }

    DataDispatcher::~DataDispatcher()
    {
        m_Client.Release();
    }

    bool DataDispatcher::Initialize(const core::string& archiveFolder, char* readBuffer, uint64_t readBufferSize,
        CloudJobScheduler* jobScheduler)
    {
        if (m_RunState.load() != kRunStateUninitialized)
            return false;
        m_ReadBuffer = readBuffer;
        m_ReadBufferSize = readBufferSize;
        m_JobScheduler = jobScheduler;
        Reset();
        m_ArchiveFolder = archiveFolder;
        m_OwnContainer.SetFolder(archiveFolder);
        m_Client.SetDownloadTarget(&m_Downloader);
        m_RunState.store(kRunStateReady);
        return true;
    }

    void DataDispatcher::Reset()
    {
        m_ScanState = 0;
        m_Phase.store(kDispatchIdle);
        m_RequestStartMs.store(0);
        m_StopNotified = false;
        m_AbortIntervalSeconds = 2;
        m_Stats.clear();
        for (const char* name : kStatNames)
            m_Stats[name] = 0;
        m_ExpiredThisRound = m_BadThisRound = m_LastSession = m_LastDispatchedSession = m_ExpiredForRequest = 0;
        m_RetryIndex.store(0);
        m_WaitStart.store(0);
        m_WaitSeconds.store(0);
        m_ContinuousCount = 0;
        m_LastResponse.store(0);
        m_ArchiveList.names.clear();
        m_HasArchiveCursor = false;
        m_RecentList.clear();
        m_SentList.clear();
        m_FillingContainerName.clear();
        m_OwnContainer.Reset();
        m_Outcome.store(0);
        m_Batch = Batch();
        if (m_CurrentContainer != nullptr)
            m_CurrentContainer->Reset();
        m_CurrentContainer = nullptr;
    }

    bool DataDispatcher::Start(const DispatchConfig* config, const std::vector<DispatchHeader>& fixedHeaders)
    {
        const int32_t state = m_RunState.load();
        if (state == kRunStateUninitialized)
            return false;
        if (state == kRunStateRunning)
            return true;
        m_Config = config;
        for (const DispatchHeader& header : fixedHeaders)
            m_Client.SetRequestHeader(header.name.c_str(), header.value.c_str());
        m_RunState.store(kRunStateRunning);
        ScheduleStep();
        return true;
    }

    bool DataDispatcher::Stop()
    {
        int32_t expected = kRunStateRunning;
        if (!m_RunState.compare_exchange_strong(expected, kRunStateReady))
            return false;
        ScheduleStep();
        return true;
    }

    bool DataDispatcher::Shutdown()
    {
        if (m_RunState.load() == kRunStateUninitialized)
            return false;
        m_RunState.store(kRunStateUninitialized);
        ScheduleStep();
        WaitForStop();
        return true;
    }

    void DataDispatcher::Update()
    {
        const uint32_t wait = m_WaitSeconds.load();
        if (wait == 0 || m_RunState.load() != kRunStateRunning || EngineSeconds() - m_WaitStart.load() < wait)
            return;
        m_WaitSeconds.store(0);
        ScheduleStep();
    }

    void DataDispatcher::ResetRetryWait()
    {
        m_RetryIndex.store(0);
        if (m_WaitSeconds.load() == 0)
            return;
        // A first entry of 0 or below would disarm the armed wait and no retry would ever run, so the
        // wait keeps its length then (as ArmRetryWait keeps its default for such an entry).
        if (m_Config != nullptr && !m_Config->retryIntervals.empty() && m_Config->retryIntervals[0] > 0)
            m_WaitSeconds.store(uint32_t(m_Config->retryIntervals[0]));
        m_WaitStart.store(EngineSeconds());
    }

    void DataDispatcher::ScheduleStep()
    {
        if (m_JobScheduler != nullptr)
            m_JobScheduler->ScheduleJob(&StepJob, this);
    }

    void DataDispatcher::StepJob(void* userData)
    {
        static_cast<DataDispatcher*>(userData)->DispatchStep();
    }

    void DataDispatcher::DispatchStep()
    {
        const int32_t state = m_RunState.load();
        switch (m_Phase.load())
        {
            case kDispatchIdle: m_Phase.store(StartRequest(0)); break;
            case kDispatchWaiting:
                if (state == kRunStateUninitialized)
                    m_Phase.store(m_ScanState == 2 ? ResumeAfterWait() : int32_t(kDispatchDone));
                else if (state != kRunStateRunning || m_WaitSeconds.load() == 0)
                    m_Phase.store(ResumeAfterWait());
                break;
            case kDispatchSending:
                if (m_Outcome.load() == kOutcomeFinished)
                {
                    CompleteRequest();
                    const bool more = m_RunState.load() != kRunStateUninitialized || m_ScanState == 2;
                    m_Phase.store(more ? StartRequest(0) : int32_t(kDispatchDone));
                }
                else if (m_Outcome.load() == kOutcomeRetry)
                {
                    if (state == kRunStateUninitialized)
                        m_Phase.store(kDispatchDone);
                    else if (state == kRunStateRunning)
                    {
                        ArmRetryWait();
                        m_Phase.store(kDispatchWaiting);
                    }
                }
                break;
            default: break;
        }
        FinishStopping();
    }

    void DataDispatcher::FinishStopping()
    {
        const int32_t phase = m_Phase.load();
        if (m_RunState.load() != kRunStateUninitialized || (phase != kDispatchDone && phase != kDispatchIdle))
            return;
        if (m_ScanState != 0 && !m_StopNotified && m_Listener != nullptr)
        {
            const int answer = m_Listener->OnDispatcherStopping();
            m_StopNotified = true;
            // The statistics event comes back as a container.
            if (m_Phase.load() != kDispatchDone && answer != 0)
                return;
        }
        else if (m_ScanState != 0)
        {
            m_StopNotified = true;
        }
        m_Client.Abort();
        m_Phase.store(kDispatchStopped);
    }

    int32_t DataDispatcher::StartRequest(uint32_t expiredCarry)
    {
        if (m_Config == nullptr)
            return kDispatchIdle;
        m_ExpiredThisRound = expiredCarry;
        m_BadThisRound = 0;
        StringBuilder builder(512, kMemTempAlloc);
        core::string header(kMemCloudService);
        const uint32_t maxEvents = m_Config->maxNumInGroup > 0 ? uint32_t(m_Config->maxNumInGroup) : 1;
        const uint64_t maxBytes = m_Config->maxKbytesInGroup > 0 ? uint64_t(m_Config->maxKbytesInGroup) * 1024 : 0;
        m_Outcome.store(BuildBatch(maxEvents, maxBytes, builder, header));
        m_ExpiredForRequest += m_ExpiredThisRound;
        m_Stats["expired_containers"] += m_ExpiredThisRound;
        m_Stats["bad_containers"] += m_BadThisRound;
        if (m_Batch.eventCount == 0)
        {
            m_ContinuousCount = 0;
            m_Stats["bad_events"] += m_Batch.badEventCount;
            return kDispatchIdle;
        }
        BuildBody(header, builder.ToString());
        m_Stats["events"] += m_Batch.eventCount;
        m_Stats["bad_events"] += m_Batch.badEventCount;
        ++m_ContinuousCount;
        PrepareRequest();
        m_ExpiredForRequest = 0;
        const uint32_t limit = uint32_t(std::max(m_Config->maxContinuousRequest, 0));
        const uint32_t pause = uint32_t(std::max(m_Config->maxContinuousRequestTimeoutSeconds, 0));
        if (m_RunState.load() != kRunStateUninitialized && limit != 0 && pause != 0 && m_ContinuousCount > limit)
        {
            m_Stats["continuous_limit_reached"] += 1;
            m_ContinuousCount = 1;
            m_WaitStart.store(EngineSeconds());
            m_WaitSeconds.store(pause);
            return kDispatchWaiting;
        }
        SendRequest();
        return kDispatchSending;
    }

    int32_t DataDispatcher::BuildBatch(uint32_t maxEvents, uint64_t maxBytes, StringBuilder& builder,
        core::string& header)
    {
        m_Batch = Batch();
        uint64_t bytesSoFar = 0;
        core::string firstPrefix;
        for (;;)
        {
            if (m_CurrentContainer == nullptr)
                m_CurrentContainer = LoadNextContainer();
            if (maxEvents == 0)
                return kEndNoRoom;
            if (m_Batch.format == 3)
                return kEndAloneFormat;
            if (maxBytes != 0 && bytesSoFar >= maxBytes)
                return kEndBytes;
            const uint64_t remainingBytes = maxBytes == 0 ? 0 : maxBytes - bytesSoFar;
            if (m_CurrentContainer == nullptr)
                return kEndNoContainer;
            const int32_t end = AddContainerToBatch(maxEvents, remainingBytes, builder, header, firstPrefix,
                bytesSoFar);
            if (end != 0)
                return end;
        }
    }

    int32_t DataDispatcher::AddContainerToBatch(uint32_t& maxEvents, uint64_t remainingBytes, StringBuilder& builder,
        core::string& header, core::string& firstPrefix, uint64_t& bytesSoFar)
    {
        EventContainer& container = *m_CurrentContainer;
        const uint32_t hash = GetContainerSessionHash(container.GetName());
        if (hash != m_LastSession)
        {
            m_LastSession = hash;
            m_Stats["sessions"] += 1;
        }
        if (m_Batch.eventCount != 0 && hash != m_Batch.session)
            return kEndSession;
        if (m_Batch.eventCount == 0)
            m_Batch.session = hash;
        const core::string prefix = container.GetFormatPrefix();
        if (m_Batch.eventCount != 0 && prefix != firstPrefix)
            return kEndPrefix;
        if (m_Batch.eventCount == 0)
            firstPrefix = prefix;
        if (header.empty())
            header = container.GetSession();
        m_Batch.format = ParseFormatPrefix(prefix, m_Batch.endpoint);
        const uint64_t count = container.GetEventCount();
        const uint64_t start = std::min<uint64_t>(container.dispatchedCount, count);
        const uint64_t take = std::min<uint64_t>(maxEvents, count - start);
        Appended added;
        if (m_Batch.format == 3)
        {
            if (take != 0)
            {
                const core::string& text = container.GetRecord().events[size_t(start)];
                builder.Append(text.c_str(), text.size());
                added.events = 1;
                added.bytes = text.size();
            }
        }
        else
        {
            added = AppendEvents(container, start, take, m_Batch.format, remainingBytes, m_Batch.eventCount != 0,
                builder);
        }
        m_Batch.eventCount += added.events;
        m_Batch.badEventCount += added.bad;
        m_Batch.lastContainerName = container.GetName();
        int32_t end = 0;
        if (added.events + added.bad + start < count)
        {
            container.inUse = container.retained = true;
            container.dispatchedCount = start + added.events + added.bad;
            if (added.events + added.bad == 0)
                end = kEndNothingTaken;
        }
        else
        {
            m_SentList.push_back(container.GetName());
            container.Reset();
            m_CurrentContainer = nullptr;
            PopContainerName();
        }
        maxEvents -= added.events;
        bytesSoFar += added.bytes;
        if (end == 0 && m_Batch.endpoint.empty())
            m_Batch.endpoint = m_Batch.format == 1 ? m_Config->eventsUrl : m_Config->eventsUrlNew;
        return end;
    }

    DataDispatcher::Appended DataDispatcher::AppendEvents(const EventContainer& container, uint64_t start,
        uint64_t maxCount, int32_t format, uint64_t remainingBytes, bool requestHasEvents, StringBuilder& builder)
    {
        Appended result;
        const std::vector<core::string>& events = container.GetRecord().events;
        for (uint64_t i = start; i < start + maxCount && i < events.size(); ++i)
        {
            const core::string& text = events[size_t(i)];
            if (!IsValidEvent(text))
            {
                ++result.bad;
                continue;
            }
            const bool first = !requestHasEvents && result.events == 0;
            if (!first && remainingBytes != 0 && result.bytes + text.size() >= remainingBytes)
                break;
            if (format == 1)
            {
                if (!first)
                    builder.Append(',');
                builder.Append(text.c_str(), text.size());
                if (!first)
                    ++result.bytes;
                result.bytes += text.size();
            }
            else
            {
                builder.Append(text.c_str(), text.size());
                builder.Append('\n');
                result.bytes += text.size() + 1;
            }
            ++result.events;
        }
        return result;
    }

    int32_t DataDispatcher::ParseFormatPrefix(const core::string& prefix, core::string& endpoint) const
    {
        if (prefix.empty())
            return m_Config->format;
        int32_t format = m_Config->format;
        const long value = std::strtol(prefix.c_str(), nullptr, 10);
        if (value >= 0 && value <= 3)
            format = int32_t(value);
        const size_t bar = prefix.view().find('|');
        if (bar != std::string_view::npos && bar + 1 < prefix.size())
            endpoint = core::string(prefix.view().substr(bar + 1));
        return format;
    }

    void DataDispatcher::BuildBody(const core::string& header, const core::string& events)
    {
        core::string& body = m_Batch.body;
        body.clear();
        if (m_Batch.format == 3)
        {
            body = events;
            return;
        }
        if (m_Batch.format == 1)
        {
            body.append("{", 1);
            if (!header.empty())
            {
                body.append("\"", 1);
                body.append(m_Config->headerName);
                body.append("\":", 2);
                body.append(header);
            }
            if (!events.empty())
            {
                if (!header.empty())
                    body.append(",", 1);
                body.append("\"", 1);
                body.append(m_Config->eventsName);
                body.append("\":", 2);
                body.append(events);
            }
            body.append("}", 1);
            return;
        }
        if (!header.empty())
        {
            body.append("{\"", 2);
            body.append(m_Config->commonName);
            body.append("\":", 2);
            body.append(header);
            body.append("}\n", 2);
        }
        body.append(events);
    }

    void DataDispatcher::PrepareRequest()
    {
        m_Client.SetUrl(m_Batch.endpoint);
        m_Client.SetRequestHeader("Accept", "*/*");
        m_Client.SetRequestHeader("Content-Type", "application/json");
        m_Client.SetRequestHeader("event_count", FormatString("%u", m_Batch.eventCount).c_str());
        m_Client.SetUploadData(m_Batch.body.c_str(), m_Batch.body.size());
        uint64_t h1 = 0;
        uint64_t h2 = 0;
        SpookyHash::Hash128(m_Batch.body.c_str(), m_Batch.body.size(), &h1, &h2);
        const uint64_t words[2] = {h1, h2};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
        char id[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(id + i * 2, 3, "%02x", bytes[i]);
        m_Client.SetRequestHeader("data_block_id", id);
        m_Client.SetRequestHeader("expired_session_dropped", FormatString("%u", m_ExpiredForRequest).c_str());
    }

    void DataDispatcher::SendRequest()
    {
        ++m_Batch.attempt;
        m_Client.SetRequestHeader("data_retry_count", FormatString("%u", m_Batch.attempt).c_str());
        m_Client.SetRequestHeader("continuous_request", FormatString("%u", m_ContinuousCount).c_str());
        m_Client.SetRequestHeader("request_ts", FormatString("%llu", (unsigned long long)EpochMilliseconds()).c_str());
        m_RequestStartMs.store(EngineTimeMilliseconds());
        uint64_t& most = m_Stats["max_continuous_request"];
        most = std::max<uint64_t>(most, m_ContinuousCount);
        if (m_Listener != nullptr)
            m_Listener->OnRequestSent(m_Batch.body, m_Batch.endpoint, m_Batch.attempt);
        m_Downloader.Reset();
        const int32_t endReason = m_Outcome.load();
        // A request that could not start is answered as no response at all, and retried.
        if (m_Client.Post())
        {
            int32_t expected = endReason;
            if (m_Outcome.compare_exchange_strong(expected, endReason))
                RecordResponse(0, true);
        }
    }

    void DataDispatcher::OnRestDownloaderDone(RestDownloader& downloader)
    {
        RecordResponse(m_Client.GetResponseCode(), downloader.IsFailed());
    }

    void DataDispatcher::RecordResponse(uint32_t status, bool failed)
    {
        const uint64_t now = EngineTimeMilliseconds();
        const uint64_t start = m_RequestStartMs.load();
        const uint32_t elapsed = uint32_t(now > start ? now - start : 0);
        m_LastResponse.store(status);
        {
            std::lock_guard<std::mutex> lock(m_ResponseLock);
            m_Responses[status] += 1;
            uint32_t& longest = m_MaxResponseMs[status];
            longest = std::max(longest, elapsed);
            uint32_t& shortest = m_MinResponseMs[status];
            if (shortest == 0 || (elapsed != 0 && elapsed < shortest))
                shortest = elapsed;
        }
        const bool finished = (status >= 1 && status <= 499 && !failed) || (status >= 400 && status <= 499);
        if (m_Listener != nullptr)
            m_Listener->OnRequestResponse(m_Batch.body, m_Batch.endpoint, m_Batch.attempt, status);
        m_Outcome.store(finished ? kOutcomeFinished : kOutcomeRetry);
        ScheduleStep();
    }

    void DataDispatcher::CompleteRequest()
    {
        const uint64_t events = m_Batch.eventCount;
        const uint64_t bytes = m_Batch.body.size();
        m_Stats["dispatched_events"] += events;
        m_Stats["dropped_bad_events"] += m_Batch.badEventCount;
        m_Stats["max_dispatched_events"] = std::max(m_Stats["max_dispatched_events"], events);
        KeepMinimum(m_Stats["min_dispatched_events"], events);
        m_Stats["dispatched_bytes"] += bytes;
        m_Stats["max_dispatched_bytes"] = std::max(m_Stats["max_dispatched_bytes"], bytes);
        KeepMinimum(m_Stats["min_dispatched_bytes"], bytes);
        m_Stats["dispatched_containers"] += m_SentList.size();
        if (m_Batch.session != m_LastDispatchedSession)
        {
            m_LastDispatchedSession = m_Batch.session;
            m_Stats["dispatched_sessions"] += 1;
        }
        m_Stats["max_retries"] = std::max<uint64_t>(m_Stats["max_retries"], m_Batch.attempt);
        if (m_CurrentContainer != nullptr && m_CurrentContainer->dispatchedCount != 0)
            m_CurrentContainer->WriteProgress(JoinContainerPath(m_ArchiveFolder, m_CurrentContainer->GetName()));
        DeleteSentContainers();
        m_WaitSeconds.store(0);
        m_RetryIndex.store(0);
        m_Outcome.store(0);
    }

    void DataDispatcher::DeleteSentContainers()
    {
        for (const core::string& name : m_SentList)
            DeleteContainer(m_ArchiveFolder, name);
        m_SentList.clear();
    }

    void DataDispatcher::ArmRetryWait()
    {
        uint32_t wait = 60;
        const std::vector<int32_t>& list = m_Config->retryIntervals;
        if (!list.empty())
        {
            const uint32_t index = std::min<uint32_t>(m_RetryIndex.load(), uint32_t(list.size() - 1));
            if (list[index] > 0)
                wait = uint32_t(list[index]);
            if (index + 1 < list.size())
                m_RetryIndex.store(index + 1);
        }
        m_WaitStart.store(EngineSeconds());
        m_WaitSeconds.store(wait);
    }

    bool DataDispatcher::IsExpired(uint32_t createdSecond) const
    {
        const uint64_t now = EpochMilliseconds() / 1000;
        const int32_t expiry = m_Config != nullptr ? m_Config->archivedSessionExpirySeconds : 0;
        return createdSecond != 0 && expiry > 0 && createdSecond <= now && now - createdSecond >= uint64_t(expiry);
    }

    int32_t DataDispatcher::ResumeAfterWait()
    {
        uint32_t createdSecond;
        uint16_t counter;
        ParseContainerId(m_Batch.lastContainerName, createdSecond, counter);
        if (IsExpired(createdSecond))
        {
            if (m_CurrentContainer != nullptr && m_CurrentContainer->retained)
            {
                m_CurrentContainer->Reset();
                m_CurrentContainer = nullptr;
            }
            const uint32_t dropped = uint32_t(m_SentList.size());
            DeleteSentContainers();
            return StartRequest(dropped);
        }
        SendRequest();
        return kDispatchSending;
    }

    EventContainer* DataDispatcher::LoadNextContainer()
    {
        core::string name;
        while (NextContainerName(name))
        {
            m_OwnContainer.Reset();
            uint32_t createdSecond;
            uint16_t counter;
            ParseContainerId(name, createdSecond, counter);
            const core::string folder = JoinContainerPath(m_ArchiveFolder, name);
            if (!IsDirectoryCreated(folder.c_str()))
            {
                // Sent already from this run's listing.
            }
            else if (IsExpired(createdSecond))
                ++m_ExpiredThisRound;
            else if (IsContainerMarked(m_ArchiveFolder, name))
                m_Stats["dropped_containers"] += 1;
            else if (m_OwnContainer.Load(name, m_ReadBuffer, size_t(m_ReadBufferSize)))
                return &m_OwnContainer;
            else
                ++m_BadThisRound;
            if (IsDirectoryCreated(folder.c_str()))
                DeleteContainer(m_ArchiveFolder, name);
            PopContainerName();
            name.clear();
        }
        return nullptr;
    }

    bool DataDispatcher::NextContainerName(core::string& out)
    {
        if (!out.empty())
            return true;
        if (m_ScanState == 0)
        {
            m_ScanState = 1;
            ListArchivedContainers(m_ArchiveFolder, m_ArchiveList);
            m_Stats["found_past_containers"] = m_ArchiveList.names.size();
            m_ArchiveCursor = 0;
            m_HasArchiveCursor = !m_ArchiveList.names.empty();
        }
        if (m_ScanState == 1)
        {
            if (m_HasArchiveCursor)
            {
                out = m_ArchiveList.names[m_ArchiveCursor];
                if (out == m_FillingContainerName)
                {
                    out.clear();
                    m_ArchiveList.names.clear();
                    m_HasArchiveCursor = false;
                }
            }
            if (!out.empty())
                return true;
            m_ScanState = 2;
        }
        if (!m_RecentList.empty())
            out = m_RecentList.front();
        return !out.empty();
    }

    void DataDispatcher::PopContainerName()
    {
        if (m_ScanState == 2)
        {
            if (!m_RecentList.empty())
            {
                m_Stats["containers"] += 1;
                m_RecentList.erase(m_RecentList.begin());
            }
            return;
        }
        if (!m_HasArchiveCursor)
            return;
        ++m_ArchiveCursor;
        m_Stats["containers"] += 1;
        if (m_ArchiveCursor >= m_ArchiveList.names.size())
        {
            m_ArchiveList.names.clear();
            m_HasArchiveCursor = false;
        }
    }

    void DataDispatcher::OnContainerOpened(EventContainer& container)
    {
        m_FillingContainerName = container.GetName();
    }

    void DataDispatcher::OnContainerReady(EventContainer& container)
    {
        if (m_Listener != nullptr)
            m_Listener->OnContainerQueued(container.GetSession(), container.GetRecord().events,
                container.GetRecord().flags);
        m_FillingContainerName.clear();
        if (container.GetName().empty())
            return;
        m_Stats["received_recent_containers"] += 1;
        m_RecentList.push_back(container.GetName());
        // Sent from memory; the queue resets it afterwards unless part of it is still held here.
        if (m_ScanState == 2 && m_Phase.load() == kDispatchIdle && m_RecentList.size() == 1 &&
            m_CurrentContainer == nullptr && m_Config != nullptr)
        {
            container.inUse = true;
            m_CurrentContainer = &container;
            m_Phase.store(StartRequest(0));
        }
    }

    void DataDispatcher::WaitForStop()
    {
        // The abort interval is real time: a stalled server must not hold the caller while the
        // engine clock stands still.
        auto last = std::chrono::steady_clock::now();
        while (m_Phase.load() != kDispatchStopped)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = std::chrono::steady_clock::now();
            if (now - last <= std::chrono::seconds(m_AbortIntervalSeconds))
                continue;
            last = now;
            if (m_Phase.load() == kDispatchSending)
                m_Client.Abort();
            // Also ends a wait for a statistics event that never came.
            ScheduleStep();
        }
    }

    uint64_t DataDispatcher::GetStat(const char* name) const
    {
        const std::string key(name);
        if (key == "last_response")
            return m_LastResponse.load();
        const auto found = m_Stats.find(key);
        return found != m_Stats.end() ? found->second : 0;
    }

    void DataDispatcher::WriteStats(JSONWrite& writer) const
    {
        for (const char* name : kStatNames)
        {
            const uint64_t value = m_Stats.at(name);
            const std::string_view key(name);
            if (key == "dispatched_bytes" || key == "min_dispatched_bytes" || key == "max_dispatched_bytes")
                writer.Transfer(value, name);
            else
                writer.Transfer(uint32_t(value), name);
        }
        std::lock_guard<std::mutex> lock(m_ResponseLock);
        WriteStatusMap(writer, "response", m_Responses);
        WriteStatusMap(writer, "min_response_in_ms", m_MinResponseMs);
        WriteStatusMap(writer, "max_response_in_ms", m_MaxResponseMs);
        writer.Transfer(m_LastResponse.load(), "last_response");
    }
}
