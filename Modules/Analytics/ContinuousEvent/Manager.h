// The continuous events of the process: collector factories by name, profiler markers sampled by
// their spans, the configuration of each event and the hand-over of finished periods to analytics.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Modules/Analytics/ContinuousEvent/EventData.h"
#include "Modules/Analytics/ContinuousEvent/ScriptingCollectors.h"
#include "Runtime/Profiler/ProfilerMarker.h"

class JSONWrite;

namespace LudexEngine::Analytics::ContinuousEvent
{
    class Factory : public RefCount
    {
    public:
        virtual EventData* CreateEventData(const core::string& collectorName) = 0;
    };

    template<class T>
    class FactoryForFunctorT : public Factory
    {
    public:
        typedef T (*Function)();
        explicit FactoryForFunctorT(Function function) : m_Function(function) {}
        EventData* CreateEventData(const core::string&) override
        {
            CollectorFunctorT<T>* source = new CollectorFunctorT<T>(m_Function);
            EventData* data = new EventDataT<T>(source);
            source->Release();
            return data;
        }

    private:
        Function m_Function;
    };

    // What the manager needs of the analytics service.
    class IEventSender
    {
    public:
        virtual ~IEventSender() = default;
        // The type check without automatic registration: 0 lets the event go.
        virtual int CheckContinuousEventType(const core::string& typeName) = 0;
        virtual void RegisterContinuousEventType(const core::string& typeName, bool enabled) = 0;
        // A null prefix means the service's default prefix and version.
        virtual void SendContinuousEvent(const char* prefix, const core::string& name, uint32_t version, bool custom,
            JSONWrite& params) = 0;
    };

    struct KeyOrder
    {
        bool operator()(const core::string& a, const core::string& b) const
        {
            const size_t n = a.size() < b.size() ? a.size() : b.size();
            const int c = n == 0 ? 0 : memcmp(a.c_str(), b.c_str(), n);
            return c != 0 ? c < 0 : a.size() < b.size();
        }
    };

    // A managed collector object with the collectors made for it, by collector name.
    template<class T>
    class FactoryForScriptingObjectT : public Factory
    {
    public:
        explicit FactoryForScriptingObjectT(ScriptingObjectPtr object) { m_Object.AcquireStrong(object); }
        // A new collector bound to the factory's object, kept under the name unless one is there.
        EventData* CreateEventData(const core::string& collectorName) override;
        // The factory's object becomes the new one; the collector of that name is re-bound to it.
        void Bind(const core::string& collectorName, ScriptingObjectPtr object);
        ScriptingObjectPtr GetObject() const { return m_Object.Resolve(); }
        size_t GetCollectorCount() const { return m_Collectors.size(); }

    protected:
        ~FactoryForScriptingObjectT() override;

    private:
        ScriptingGCHandle m_Object;
        std::map<core::string, CollectorScriptingObjectT<T>*, KeyOrder> m_Collectors;
    };

    struct PendingEventConfig
    {
        core::string eventName;
        bool enabled = false;
        EventDataConfig config;
    };

    class Manager;

    struct MarkerSampleRecord
    {
        ProfilerMarkerCallbackNode node;  // its user data is this record
        Manager* manager = nullptr;
        ProfilerMarker* marker = nullptr;
        EventData* eventData = nullptr;
        // Written by a begin on any thread without the lock.
        std::atomic<double> startTicks{0.0};
        double accumulatedNs = 0.0;
    };

    // One entry of the connect configuration's event limits, as far as continuous events read it.
    struct ContinuousLimitConfig
    {
        bool enabled = true;
        EventDataConfig continuous;
    };

    class Manager : public IEventDataDispatcher
    {
    public:
        explicit Manager(IEventSender* sender);
        ~Manager() override;
        Manager(const Manager&) = delete;
        Manager& operator=(const Manager&) = delete;

        void Initialize();
        void Start();
        void Pause();
        void Update(float seconds);
        void Shutdown();
        // Every entry with a collector name and a period above 0 becomes a continuous event.
        void ApplyConfig(const std::map<core::string, ContinuousLimitConfig, KeyOrder>& limits);
        EventData* ConfigureEvent(const core::string& eventName, bool enabled, const EventDataConfig& config);
        // Takes a reference when the name is new; a known name keeps its first factory.
        void RegisterFactory(const core::string& collectorName, Factory* factory);
        // RegisterFactory with a new factory over a native function.
        template<class T>
        void RegisterFunctionFactory(const core::string& collectorName, T (*function)())
        {
            Factory* factory = new FactoryForFunctorT<T>(function);
            RegisterFactory(collectorName, factory);
            factory->Release();
        }
        EventData* FindEventData(const core::string& eventName);
        // The makers of managed collectors' factories by managed type name ("System.Single",
        // "System.Double", "System.Int32", "System.Int64" from the start); a known name keeps its maker.
        void RegisterScriptingTypeFactory(const core::string& typeName, ScriptingObjectTypeToFactory* maker);
        ScriptingObjectTypeToFactory* FindScriptingTypeFactory(const core::string& typeName);
        void Dispatch(EventData& data) override;

        static void OnMarkerEvent(const ProfilerMarker* marker, uint16_t eventType, uint16_t eventDataCount,
            const void* eventData, void* userData);

        size_t GetPendingConfigCount();
        size_t GetEventCount();
        bool IsStarted() const { return m_Started; }

    private:
        EventData* ConfigureLocked(const core::string& eventName, bool enabled, const EventDataConfig& config);
        EventData* CreateMarkerEventData(const core::string& collectorName);
        void Register(EventData& data, const core::string& eventName, bool enabled, const EventDataConfig& config);
        void DrainMarkerSamples();
        void ReleaseAll();

        IEventSender* m_Sender;
        bool m_Started = false;
        // Guards the factories, the events and the parked configurations: the configuration arrives
        // on the cloud job worker while the main thread updates.
        std::recursive_mutex m_EventsLock;
        std::map<core::string, Factory*, KeyOrder> m_Factories;
        std::multimap<core::string, PendingEventConfig, KeyOrder> m_PendingConfigs;
        std::map<core::string, EventData*, KeyOrder> m_EventData;
        std::map<core::string, ScriptingObjectTypeToFactory*, KeyOrder> m_ScriptingTypeFactories;
        // Guards the marker records, their accumulated time and the list of finished spans.
        std::mutex m_Lock;
        std::map<core::string, MarkerSampleRecord*, KeyOrder> m_MarkerRecords;
        std::vector<MarkerSampleRecord*> m_MarkerSamples;
    };

    // (prefix, name, version) of a full type name "prefix.name.vN".
    void SplitTypeName(const core::string& typeName, core::string& prefix, core::string& name, uint32_t& version);
}
