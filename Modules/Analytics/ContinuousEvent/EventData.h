// One continuous event: a value sampled at an interval, folded into running statistics and an
// optional histogram, and handed to a dispatcher at the end of every period.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/String.h"

class JSONWrite;

namespace LudexEngine::Analytics::ContinuousEvent
{
    // The base of factories, collectors and event data: starts at one reference.
    class RefCount
    {
    public:
        RefCount() = default;
        RefCount(const RefCount&) = delete;
        RefCount& operator=(const RefCount&) = delete;
        void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
        void Release();
        int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

    protected:
        virtual ~RefCount() = default;

    private:
        std::atomic<int32_t> m_References{1};
    };

    class Collector : public RefCount
    {
    };

    template<class T>
    class CollectorT : public Collector
    {
    public:
        virtual T Collect() = 0;
    };

    template<class T>
    class CollectorFunctorT : public CollectorT<T>
    {
    public:
        typedef T (*Function)();
        explicit CollectorFunctorT(Function function) : m_Function(function) {}
        T Collect() override { return m_Function(); }

    private:
        Function m_Function;
    };

    // The settings of one continuous event, as the connect configuration gives them.
    struct EventDataConfig
    {
        core::string collector_name;
        core::string histogram_thresholds;
        float interval = 0.0f;
        float period = 0.0f;
        bool custom = false;

        bool operator==(const EventDataConfig& other) const;
    };

    class EventData;

    class IEventDataDispatcher
    {
    public:
        virtual ~IEventDataDispatcher() = default;
        virtual void Dispatch(EventData& data) = 0;
    };

    class EventData : public RefCount
    {
    public:
        virtual void Tick(IEventDataDispatcher& dispatcher, float seconds) = 0;
        virtual void Reset(bool full) = 0;
        virtual void Emit(IEventDataDispatcher& dispatcher) = 0;
        virtual void WriteParameters(JSONWrite& writer) const = 0;
        virtual void Configure(const core::string& eventName, bool isEnabled, const EventDataConfig& config) = 0;
        // One sample, in the statistics type of the variant.
        virtual void AddSample(double value) = 0;
        // Replaces the histogram's thresholds by count values of the variant's type.
        virtual void SetThresholds(size_t count, const void* values) = 0;

        const core::string& GetName() const { return name; }
        bool IsEnabled() const { return enabled; }
        bool IsCustom() const { return custom; }
        int32_t GetCount() const { return count; }
        float GetInterval() const { return interval; }
        float GetPeriod() const { return period; }
        float GetPeriodClock() const { return periodClock; }

    protected:
        core::string name;
        float sampleClock = 0.0f;
        float periodClock = 0.0f;
        float interval = 0.0f;
        float period = 0.0f;
        bool enabled = true;
        bool custom = false;
        int32_t count = 0;
    };

    // Thresholds ascending with a sentinel first, one count per threshold.
    template<class T>
    class Histogram
    {
    public:
        void SetThresholds(size_t n, const T* values);
        void Add(T value);
        void Write(JSONWrite& writer) const;
        void ClearCounts();
        bool HasThresholds() const { return !m_Thresholds.empty(); }
        const std::vector<T>& GetThresholds() const { return m_Thresholds; }
        const std::vector<int32_t>& GetCounts() const { return m_Counts; }

    private:
        std::vector<T> m_Thresholds;
        std::vector<int32_t> m_Counts;
    };

    template<class T>
    class EventDataT : public EventData
    {
    public:
        // The statistics type: float for float events, double for every other.
        typedef typename std::conditional<std::is_same<T, float>::value, float, double>::type S;

        // Takes its own reference on the collector, which may be null.
        explicit EventDataT(CollectorT<T>* source);

        void Tick(IEventDataDispatcher& dispatcher, float seconds) override;
        void Reset(bool full) override;
        void Emit(IEventDataDispatcher& dispatcher) override;
        void WriteParameters(JSONWrite& writer) const override;
        void Configure(const core::string& eventName, bool isEnabled, const EventDataConfig& config) override;
        void AddSample(double value) override { AddStatistic(S(value)); }
        void SetThresholds(size_t n, const void* values) override
        {
            histogram.SetThresholds(n, static_cast<const T*>(values));
        }
        void AddStatistic(S x);

        const Histogram<T>& GetHistogram() const { return histogram; }
        S GetMin() const { return min; }
        S GetMax() const { return max; }
        S GetMean() const { return mean; }
        S GetM2() const { return m2; }

    protected:
        ~EventDataT() override;

    private:
        S min{};
        S max{};
        S mean{};
        S m2{};
        uint64_t collectorTimeNs = 0;
        CollectorT<T>* collector = nullptr;
        Histogram<T> histogram;
    };

    // Threshold text: comma-separated parts, blanks and tabs trimmed, each read as the variant's type.
    template<class T>
    std::vector<T> ParseThresholds(const core::string& text);
}
