/*
 * Keeps the continuous events by name and turns their samples into analytics calls. Configuration
 * finds or makes the EventData for an event name, from a registered factory or from a profiler
 * marker, and parks the request when there is neither a factory nor a profiler. Marker callbacks
 * add up span times on whatever thread they run; Update drains those sums into the events, then
 * ticks each event with the manager as its dispatcher, and Dispatch hands the parameters to the
 * sender. Where both locks are needed, m_EventsLock is taken before m_Lock.
 */
#include "Modules/Analytics/ContinuousEvent/Manager.h"

#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace LudexEngine::Analytics::ContinuousEvent
{
    // Empty pieces between dots are dropped, so "a..b.v2" splits like "a.b.v2" into "a", "b" and
    // 2. With fewer than two pieces the whole text becomes the name, the prefix is empty and the
    // version is 1. Pieces after the third are ignored.
    void SplitTypeName(const core::string& typeName, core::string& prefix, core::string& name, uint32_t& version)
    {
        std::vector<core::string> parts;
        const char* p = typeName.c_str();
        while (*p != '\0')
        {
            const char* end = strchr(p, '.');
            const size_t length = end != nullptr ? size_t(end - p) : strlen(p);
            if (length != 0)
                parts.emplace_back(p, length);
            p += length;
            if (*p == '.')
                ++p;
        }
        version = 1;
        if (parts.size() < 2)
        {
            prefix.clear();
            name = typeName;
            return;
        }
        prefix = parts[0];
        name = parts[1];
        if (parts.size() < 3)
            return;
        // Each 'v' is removed wherever it stands and the number is read up to the first non-digit:
        // "v12" gives 12, "v2x" gives 2, and a lone "v" gives 0, not the default 1.
        core::string digits;
        for (char c : parts[2])
        {
            if (c != 'v')
                digits.push_back(c);
        }
        const char* d = digits.c_str();
        while (*d == ' ' || *d == '\t' || *d == '\n' || *d == '\r' || *d == '\v' || *d == '\f')
            ++d;
        uint64_t value = 0;
        if (*d == '+')
            ++d;
        // The value stops growing once it is past 32 bits, which keeps the 64-bit sum from
        // wrapping however many digits follow; "v4294967296" ends as 4294967295.
        for (; *d >= '0' && *d <= '9'; ++d)
            value = value > 0xffffffffu ? value : value * 10 + uint64_t(*d - '0');
        version = value > 0xffffffffu ? 0xffffffffu : uint32_t(value);
    }

    Manager::Manager(IEventSender* sender) : m_Sender(sender)
    {
        RegisterScriptingTypeFactory(core::string("System.Single"), new ScriptingObjectTypeToFactoryT<float>());
        RegisterScriptingTypeFactory(core::string("System.Double"), new ScriptingObjectTypeToFactoryT<double>());
        RegisterScriptingTypeFactory(core::string("System.Int32"), new ScriptingObjectTypeToFactoryT<int32_t>());
        RegisterScriptingTypeFactory(core::string("System.Int64"), new ScriptingObjectTypeToFactoryT<int64_t>());
    }

    Manager::~Manager()
    {
        // May still emit through m_Sender if Shutdown was not called before, so the sender has to
        // outlive the manager.
        Shutdown();
    }

    // Takes over the caller's reference, unlike RegisterFactory, which adds its own: a maker whose
    // name is already known is released here, so the caller must not use it afterwards.
    void Manager::RegisterScriptingTypeFactory(const core::string& typeName, ScriptingObjectTypeToFactory* maker)
    {
        if (maker == nullptr)
            return;
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        if (!m_ScriptingTypeFactories.emplace(typeName, maker).second)
            maker->Release();
    }

    ScriptingObjectTypeToFactory* Manager::FindScriptingTypeFactory(const core::string& typeName)
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        auto found = m_ScriptingTypeFactories.find(typeName);
        return found != m_ScriptingTypeFactories.end() ? found->second : nullptr;
    }

    // Shutdown emits a last time only if this flag is set; Start, Pause and Update work without
    // it.
    void Manager::Initialize()
    {
        m_Started = true;
    }

    void Manager::Start()
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        for (auto& entry : m_EventData)
            entry.second->Reset(true);
    }

    void Manager::Pause()
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        for (auto& entry : m_EventData)
            entry.second->Emit(*this);
    }

    void Manager::Update(float seconds)
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        if (GetProfilerManagerPtr() != nullptr)
            DrainMarkerSamples();
        for (auto& entry : m_EventData)
            entry.second->Tick(*this, seconds);
    }

    void Manager::DrainMarkerSamples()
    {
        // Kept through the loop, so that no span can end between handing over accumulatedNs and
        // zeroing it, which would lose its time.
        std::lock_guard<std::mutex> lock(m_Lock);
        for (MarkerSampleRecord* record : m_MarkerSamples)
        {
            // The event is looked up once and then remembered in the record. While there is none,
            // the time stays in accumulatedNs and the lookup is repeated after a later span.
            if (record->eventData == nullptr)
            {
                auto found = m_EventData.find(core::string(record->marker->GetName()));
                record->eventData = found != m_EventData.end() ? found->second : nullptr;
            }
            if (record->eventData != nullptr)
            {
                record->eventData->AddSample(record->accumulatedNs);
                record->accumulatedNs = 0.0;
            }
        }
        m_MarkerSamples.clear();
    }

    // An entry that fails the test leaves an event of that name as it was. The lock is taken per
    // entry, so an Update can run between two of them.
    void Manager::ApplyConfig(const std::map<core::string, ContinuousLimitConfig, KeyOrder>& limits)
    {
        for (const auto& entry : limits)
        {
            const EventDataConfig& config = entry.second.continuous;
            if (!config.collector_name.empty() && config.period > 0.0f)
                ConfigureEvent(entry.first, entry.second.enabled, config);
        }
    }

    EventData* Manager::ConfigureEvent(const core::string& eventName, bool enabled, const EventDataConfig& config)
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        return ConfigureLocked(eventName, enabled, config);
    }

    // The caller holds m_EventsLock. Null means that the configuration was parked or that no
    // source was made for the collector name.
    EventData* Manager::ConfigureLocked(const core::string& eventName, bool enabled, const EventDataConfig& config)
    {
        auto existing = m_EventData.find(eventName);
        if (existing != m_EventData.end() && existing->second != nullptr)
        {
            // Reconfigured in place, so pointers handed out earlier stay valid.
            existing->second->Configure(eventName, enabled, config);
            if (m_Sender != nullptr)
                m_Sender->RegisterContinuousEventType(eventName, enabled);
            return existing->second;
        }
        EventData* data = nullptr;
        auto factory = m_Factories.find(config.collector_name);
        if (factory != m_Factories.end())
        {
            data = factory->second->CreateEventData(config.collector_name);
        }
        else if (GetProfilerManagerPtr() == nullptr)
        {
            // Several events may name one collector, so only a full match is refused: the same
            // event with another enabled flag is parked as a second entry.
            auto range = m_PendingConfigs.equal_range(config.collector_name);
            for (auto it = range.first; it != range.second; ++it)
            {
                const PendingEventConfig& parked = it->second;
                if (parked.eventName == eventName && parked.enabled == enabled && parked.config == config)
                {
                    ConsolePrintf("ContinuousEvent::Manager : already have a pending event config for collector named "
                                  "%s\n",
                        config.collector_name.c_str());
                    return nullptr;
                }
            }
            m_PendingConfigs.emplace(config.collector_name, PendingEventConfig{eventName, enabled, config});
            return nullptr;
        }
        else
        {
            data = CreateMarkerEventData(config.collector_name);
        }
        if (data == nullptr)
            return nullptr;
        Register(*data, eventName, enabled, config);
        return data;
    }

    EventData* Manager::CreateMarkerEventData(const core::string& collectorName)
    {
        ProfilerManager* profiler = GetProfilerManagerPtr();
        ProfilerMarker* marker = profiler->GetMarker(collectorName);
        if (marker == nullptr)
            return nullptr;
        // Has no collector to call: its samples are pushed in by DrainMarkerSamples.
        EventData* data = new EventDataT<uint64_t>(nullptr);
        std::lock_guard<std::mutex> lock(m_Lock);
        // A marker already recorded keeps its one callback: registering it again would run the callback
        // twice per span and count every span twice.
        auto record = m_MarkerRecords.find(collectorName);
        if (record == m_MarkerRecords.end())
        {
            MarkerSampleRecord* created = new MarkerSampleRecord();
            created->manager = this;
            created->marker = marker;
            created->node.function = &Manager::OnMarkerEvent;
            created->node.userData = created;
            created->node.next = nullptr;
            m_MarkerRecords.emplace(collectorName, created);
            // Linked in last, because the callback can run on another thread at once and reads the
            // record through userData. The node is part of the record, so the record must neither
            // move nor be deleted before the node is removed.
            profiler->AddMarkerCallback(&created->node, marker->GetCallbackListHead());
        }
        return data;
    }

    void Manager::Register(EventData& data, const core::string& eventName, bool enabled, const EventDataConfig& config)
    {
        // A slot found here holds null, as ConfigureLocked returns early for a live event, so no
        // reference is lost. The map keeps the creation reference.
        auto slot = m_EventData.find(eventName);
        if (slot != m_EventData.end())
            slot->second = &data;
        else
            m_EventData.emplace(eventName, &data);
        data.Configure(eventName, enabled, config);
        if (m_Sender != nullptr)
            m_Sender->RegisterContinuousEventType(eventName, enabled);
    }

    void Manager::RegisterFactory(const core::string& collectorName, Factory* factory)
    {
        if (factory == nullptr)
            return;
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        if (m_Factories.find(collectorName) != m_Factories.end())
            return;
        factory->AddRef();
        m_Factories.emplace(collectorName, factory);
    }

    EventData* Manager::FindEventData(const core::string& eventName)
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        auto found = m_EventData.find(eventName);
        return found != m_EventData.end() ? found->second : nullptr;
    }

    void Manager::Dispatch(EventData& data)
    {
        if (m_Sender == nullptr || m_Sender->CheckContinuousEventType(data.GetName()) != 0)
            return;
        core::string prefix;
        core::string name;
        uint32_t version = 1;
        SplitTypeName(data.GetName(), prefix, name, version);
        JSONWrite params;
        data.WriteParameters(params);
        // A custom event keeps only its middle piece: "a.jump.v3" goes out as "jump" with a null
        // prefix and version 0. Any other event of that name goes out with "a", "jump" and 3.
        if (data.IsCustom())
            m_Sender->SendContinuousEvent(nullptr, name, 0, true, params);
        else
            m_Sender->SendContinuousEvent(prefix.c_str(), name, version, false, params);
    }

    void Manager::OnMarkerEvent(const ProfilerMarker*, uint16_t eventType, uint16_t, const void*, void* userData)
    {
        MarkerSampleRecord* record = static_cast<MarkerSampleRecord*>(userData);
        // A begin takes no lock, so entering a marked span does not wait for Update or for another
        // thread's end.
        if (eventType == kProfilerMarkerEventBegin)
        {
            record->startTicks.store(double(GetHighPrecisionTicks()), std::memory_order_relaxed);
            return;
        }
        if (eventType != kProfilerMarkerEventEnd)
            return;
        Manager* manager = record->manager;
        std::lock_guard<std::mutex> lock(manager->m_Lock);
        const double start = record->startTicks.load(std::memory_order_relaxed);
        // The begin is shared by every thread: a later begin on another thread measures nothing.
        const uint64_t now = GetHighPrecisionTicks();
        // The start went through a double, which is exact only up to 2^53, so it can round to
        // above now; 0 is used then, as the unsigned difference would wrap to a huge time.
        const uint64_t elapsed = now >= uint64_t(start) ? now - uint64_t(start) : 0;
        const uint64_t ns = uint64_t(std::llround(double(elapsed) * GetTicksToNanosecondsRatio()));
        record->accumulatedNs += double(ns);
        manager->m_MarkerSamples.push_back(record);
    }

    // The last emit comes first, while the events still exist. The callback nodes lie inside the
    // marker records, so they are unlinked before ReleaseAll deletes those.
    void Manager::Shutdown()
    {
        if (m_Started)
        {
            m_Started = false;
            Pause();
        }
        ProfilerManager* profiler = GetProfilerManagerPtr();
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            for (auto& entry : m_MarkerRecords)
            {
                if (profiler != nullptr)
                    profiler->RemoveMarkerCallback(&entry.second->node, entry.second->marker->GetCallbackListHead());
            }
        }
        ReleaseAll();
    }

    // Each map gives back the one reference it holds per entry; an object that is referenced
    // elsewhere lives on.
    void Manager::ReleaseAll()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
            for (auto& entry : m_EventData)
                entry.second->Release();
            for (auto& entry : m_Factories)
                entry.second->Release();
            for (auto& entry : m_ScriptingTypeFactories)
                entry.second->Release();
            m_EventData.clear();
            m_Factories.clear();
            m_ScriptingTypeFactories.clear();
            m_PendingConfigs.clear();
        }
        // The sample list points to the same records, so both are emptied under one lock.
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto& entry : m_MarkerRecords)
            delete entry.second;
        m_MarkerRecords.clear();
        m_MarkerSamples.clear();
    }

    size_t Manager::GetPendingConfigCount()
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        return m_PendingConfigs.size();
    }

    size_t Manager::GetEventCount()
    {
        std::lock_guard<std::recursive_mutex> lock(m_EventsLock);
        return m_EventData.size();
    }
}
