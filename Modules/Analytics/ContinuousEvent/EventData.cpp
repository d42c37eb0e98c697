/*
 * Samples a value on a clock, folds it into running statistics and an optional histogram, and
 * hands the result to a dispatcher once per period. Tick drives this: the collector's value goes
 * to AddStatistic, and Emit turns the sums into final figures, dispatches them and resets for the
 * next period. Variant holds what differs by value type: start values, parsing, bucketing, labels
 * and JSON output. WriteParameters reads the figures as Emit leaves them, so it belongs inside the
 * Dispatch call.
 */
#include "Modules/Analytics/ContinuousEvent/EventData.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>

#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/Word.h"

namespace LudexEngine::Analytics::ContinuousEvent
{
    namespace
    {
        // Truncation toward zero that stays inside the integer's range.
        template<class I>
        I Truncate(double x)
        {
            // NaN fails both range tests below and would reach the cast, which is undefined for
            // it.
            if (std::isnan(x))
                return 0;
            // The comparison must include equality: for int64_t the maximum rounds up to 2^63 as a
            // double, and casting that value back would overflow.
            if (x >= static_cast<double>(std::numeric_limits<I>::max()))
                return std::numeric_limits<I>::max();
            if (x <= static_cast<double>(std::numeric_limits<I>::min()))
                return std::numeric_limits<I>::min();
            return static_cast<I>(x);
        }

        // Left undefined, so a value type without its own specialization does not compile.
        template<class T>
        struct Variant;

        template<>
        struct Variant<float>
        {
            // The start values are reversed, min at the top and max at the bottom, so the first
            // ordinary sample replaces both.
            static constexpr float kMin = FLT_MAX;
            static constexpr float kMax = -FLT_MAX;
            static constexpr float kSentinel = -FLT_MAX;
            static float Read(const char* text) { return ParseSimpleFloat(text); }
            static float Bucket(float x) { return x; }
            static void Label(char* out, size_t size, float v) { snprintf(out, size, "%6.6f", double(v)); }
            static void Write(JSONWrite& w, float v, const char* name) { w.Transfer(v, name); }
        };

        template<>
        struct Variant<double>
        {
            static constexpr double kMin = DBL_MAX;
            static constexpr double kMax = -DBL_MAX;
            static constexpr double kSentinel = -DBL_MAX;
            // Threshold text is read as a float, then widened.
            static double Read(const char* text) { return double(ParseSimpleFloat(text)); }
            static double Bucket(double x) { return x; }
            static void Label(char* out, size_t size, double v) { snprintf(out, size, "%6.6f", v); }
            static void Write(JSONWrite& w, double v, const char* name) { w.Transfer(v, name); }
        };

        template<>
        struct Variant<int32_t>
        {
            static constexpr double kMin = 2147483647.0;
            static constexpr double kMax = -2147483647.0;
            static constexpr int32_t kSentinel = -2147483647;
            static int32_t Read(const char* text) { return StringToInt(text); }
            // Statistics are kept as double, but buckets compare whole numbers: 10.9 becomes 10
            // and counts under a threshold of 10.
            static int32_t Bucket(double x) { return Truncate<int32_t>(x); }
            static void Label(char* out, size_t size, int32_t v) { snprintf(out, size, "%d", v); }
            static void Write(JSONWrite& w, double v, const char* name) { w.Transfer(Truncate<int32_t>(v), name); }
        };

        template<>
        struct Variant<uint64_t>
        {
            // This is 2^64, just above the largest uint64_t and exact as a double.
            static constexpr double kMin = 18446744073709551616.0;
            static constexpr double kMax = 0.0;
            static constexpr uint64_t kSentinel = 0;
            static uint64_t Read(const char* text) { return StringToUInt64(text); }
            static uint64_t Bucket(double x) { return Truncate<uint64_t>(x); }
            static void Label(char* out, size_t size, uint64_t v) { snprintf(out, size, "%" PRIu64, v); }
            static void Write(JSONWrite& w, double v, const char* name) { w.Transfer(Truncate<uint64_t>(v), name); }
        };

        template<>
        struct Variant<int64_t>
        {
            static constexpr double kMin = 9223372036854775808.0;
            static constexpr double kMax = -9223372036854775808.0;
            static constexpr int64_t kSentinel = -9223372036854775807LL;
            static int64_t Read(const char* text) { return StringToSInt64(text); }
            static int64_t Bucket(double x) { return Truncate<int64_t>(x); }
            static void Label(char* out, size_t size, int64_t v) { snprintf(out, size, "%" PRId64, v); }
            static void Write(JSONWrite& w, double v, const char* name) { w.Transfer(Truncate<int64_t>(v), name); }
        };

        // Keys in unsigned byte order, the shorter first on a common prefix.
        struct ByteOrder
        {
            // Labels sort as text, not as numbers: "10.000000" comes before "9.000000". Equal keys
            // give false, as std::map requires.
            bool operator()(const std::string& a, const std::string& b) const
            {
                const size_t n = std::min(a.size(), b.size());
                const int c = n == 0 ? 0 : memcmp(a.data(), b.data(), n);
                return c != 0 ? c < 0 : a.size() < b.size();
            }
        };
    }

    void RefCount::Release()
    {
        // fetch_sub returns the count before the decrement, so 1 means the last reference. The
        // acquire-release order makes other threads' earlier writes visible before the delete.
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    bool EventDataConfig::operator==(const EventDataConfig& other) const
    {
        // This is 2^-23, the gap between neighbouring floats from 1 to 2. For times of 1 second
        // and up the test therefore amounts to exact equality.
        const float epsilon = 1.0f / 8388608.0f;
        return collector_name == other.collector_name && histogram_thresholds == other.histogram_thresholds &&
            custom == other.custom && std::fabs(interval - other.interval) < epsilon &&
            std::fabs(period - other.period) < epsilon;
    }

    // Replaces thresholds and counts together, so both arrays keep the same length. Zero or null
    // input leaves no histogram. The values must not point into this histogram's own array, which
    // is freed first.
    template<class T>
    void Histogram<T>::SetThresholds(size_t n, const T* values)
    {
        std::vector<T>().swap(m_Thresholds);
        std::vector<int32_t>().swap(m_Counts);
        if (n < 1 || values == nullptr)
            return;
        m_Thresholds.reserve(n + 1);
        m_Thresholds.push_back(Variant<T>::kSentinel);
        m_Thresholds.insert(m_Thresholds.end(), values, values + n);
        std::sort(m_Thresholds.begin(), m_Thresholds.end());
        m_Counts.assign(n + 1, 0);
    }

    // Finds the first threshold not below the value; whatever passes the second to last goes into
    // the last bucket. With thresholds 10 and 20 the array is sentinel, 10, 20: 10 goes to bucket
    // 1, while 15 and 25 go to bucket 2.
    template<class T>
    void Histogram<T>::Add(T value)
    {
        const size_t m = m_Thresholds.size();
        if (m == 0)
            return;
        size_t bucket = m < 2 ? 0 : m - 1;
        for (size_t i = 0; i + 1 < m; ++i)
        {
            if (value <= m_Thresholds[i])
            {
                bucket = i;
                break;
            }
        }
        ++m_Counts[bucket];
    }

    template<class T>
    void Histogram<T>::ClearCounts()
    {
        std::fill(m_Counts.begin(), m_Counts.end(), 0);
    }

    template<class T>
    void Histogram<T>::Write(JSONWrite& writer) const
    {
        std::map<std::string, int32_t, ByteOrder> members;
        // The longest label is -DBL_MAX with six decimals: 309 digits, sign, point and decimals
        // make 317 characters plus the terminator.
        char label[352];
        for (size_t i = 0; i < m_Thresholds.size(); ++i)
        {
            // Empty buckets are left out of the output.
            if (m_Counts[i] == 0)
                continue;
            Variant<T>::Label(label, sizeof(label), m_Thresholds[i]);
            members.emplace(label, m_Counts[i]);
        }
        writer.BeginNamedObject("histogram");
        for (const auto& member : members)
            writer.Transfer(member.second, member.first.c_str());
        writer.EndNamedObject();
    }

    // Splits at commas and skips parts with no characters, so "1, 2,,3" gives 1, 2, 3. The order
    // is kept as written; SetThresholds does the sorting.
    template<class T>
    std::vector<T> ParseThresholds(const core::string& text)
    {
        std::vector<T> values;
        const char* p = text.c_str();
        while (*p != '\0')
        {
            const char* end = p;
            while (*end != '\0' && *end != ',')
                ++end;
            const char* first = p;
            const char* last = end;
            while (first < last && (*first == ' ' || *first == '\t'))
                ++first;
            while (last > first && (last[-1] == ' ' || last[-1] == '\t'))
                --last;
            if (end != p)
                values.push_back(Variant<T>::Read(std::string(first, last).c_str()));
            p = *end == ',' ? end + 1 : end;
        }
        return values;
    }

    template<class T>
    EventDataT<T>::EventDataT(CollectorT<T>* source) : collector(source)
    {
        if (collector != nullptr)
            collector->AddRef();
        // Sets min and max to their start values. The qualified name states that this class's
        // version runs, as virtual calls in a constructor do not reach a derived class.
        EventDataT::Reset(false);
    }

    template<class T>
    EventDataT<T>::~EventDataT()
    {
        if (collector != nullptr)
            collector->Release();
    }

    // Takes at most one sample and emits at most once per call. Time left over stays on the
    // clocks: with an interval of 1, a step of 2.5 leaves 1.5, and the next call samples again.
    template<class T>
    void EventDataT<T>::Tick(IEventDataDispatcher& dispatcher, float seconds)
    {
        if (!enabled)
            return;
        sampleClock += seconds;
        periodClock += seconds;
        if (sampleClock >= interval)
        {
            if (collector != nullptr)
            {
                // The ticks enclose Collect alone, so the statistics work is not charged to the
                // collector.
                const uint64_t before = GetHighPrecisionTicks();
                const T value = collector->Collect();
                const uint64_t after = GetHighPrecisionTicks();
                collectorTimeNs += uint64_t(std::llround(double(after - before) * GetTicksToNanosecondsRatio()));
                AddStatistic(S(value));
            }
            sampleClock -= interval;
        }
        if (periodClock >= period)
        {
            // Emit must come before the subtraction, because WriteParameters reports periodClock
            // as the elapsed time: a clock of 60.5 is written as 60500 ms.
            Emit(dispatcher);
            periodClock -= period;
        }
    }

    // Updates mean and squared deviations in one pass, without storing samples. For 2, 4, 6 the
    // mean goes 2, 3, 4 and m2 goes 0, 2, 8. Both branches keep d positive or zero for ordinary
    // numbers.
    template<class T>
    void EventDataT<T>::AddStatistic(S x)
    {
        if (x < min)
            min = x;
        if (x > max)
            max = x;
        // Must precede the divisions below, which need the new sample counted.
        ++count;
        if (x > mean)
        {
            const S d = x - mean;
            mean += d / S(count);
            m2 += d * (x - mean);
        }
        else
        {
            const S d = mean - x;
            mean -= d / S(count);
            m2 += d * (mean - x);
        }
        if (histogram.HasThresholds())
            histogram.Add(Variant<T>::Bucket(x));
    }

    template<class T>
    void EventDataT<T>::Emit(IEventDataDispatcher& dispatcher)
    {
        if (count != 0)
        {
            collectorTimeNs /= uint64_t(count);
            // Turns the sum of squares into the sample variance, 8 / 2 = 4 for 2, 4, 6. Two
            // samples would divide by 1, and one sample by 0, so both are skipped.
            if (count >= 3)
                m2 /= S(count - 1);
            // The dispatcher has to read the figures during this call, as the reset below wipes
            // them.
            dispatcher.Dispatch(*this);
        }
        Reset(false);
    }

    template<class T>
    void EventDataT<T>::Reset(bool full)
    {
        min = S(Variant<T>::kMin);
        max = S(Variant<T>::kMax);
        mean = 0;
        m2 = 0;
        count = 0;
        collectorTimeNs = 0;
        histogram.ClearCounts();
        // The partial reset after an emit leaves the clocks alone, since Tick still has to
        // subtract the period.
        if (full)
        {
            sampleClock = 0.0f;
            periodClock = 0.0f;
        }
    }

    template<class T>
    void EventDataT<T>::WriteParameters(JSONWrite& writer) const
    {
        Variant<T>::Write(writer, min, "min");
        Variant<T>::Write(writer, max, "max");
        Variant<T>::Write(writer, mean, "mean");
        // Holds the variance once Emit has divided it; before that it is the raw sum of squares.
        Variant<T>::Write(writer, m2, "variance");
        writer.Transfer(count, "count");
        const float elapsed = periodClock * 1000.0f;
        writer.Transfer(elapsed > 0.0f ? uint64_t(elapsed) : uint64_t(0), "elapsed_time_ms");
        if (collector != nullptr)
            writer.Transfer(collectorTimeNs, "collector_perf_ns");
        if (histogram.HasThresholds())
            histogram.Write(writer);
    }

    template<class T>
    void EventDataT<T>::Configure(const core::string& eventName, bool isEnabled, const EventDataConfig& config)
    {
        name = eventName;
        enabled = isEnabled;
        interval = config.interval;
        period = config.period;
        custom = config.custom;
        // Empty text keeps the present histogram and its counts. Text without values, such as a
        // lone comma, goes on and removes it.
        if (config.histogram_thresholds.empty())
            return;
        const std::vector<T> values = ParseThresholds<T>(config.histogram_thresholds);
        histogram.SetThresholds(values.size(), values.data());
    }

// The template bodies live in this source file, so other files can link just the types
// instantiated here. A new type needs a Variant specialization and a line below.
#define LUDEX_CONTINUOUS_EVENT_TYPE(T) \
    template class Histogram<T>; \
    template class EventDataT<T>; \
    template std::vector<T> ParseThresholds<T>(const core::string&);
    LUDEX_CONTINUOUS_EVENT_TYPE(float)
    LUDEX_CONTINUOUS_EVENT_TYPE(double)
    LUDEX_CONTINUOUS_EVENT_TYPE(int32_t)
    LUDEX_CONTINUOUS_EVENT_TYPE(uint64_t)
    LUDEX_CONTINUOUS_EVENT_TYPE(int64_t)
#undef LUDEX_CONTINUOUS_EVENT_TYPE
}
