// Shared by fuzz_ContinuousEventConfigFuzz and its mutation test: the configuration's texts of one
// continuous event. The input is split at '\x01' into an event type name, threshold texts and the
// samples' text; each variant is configured with them, fed and emitted.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

namespace ContinuousEventFuzz
{
    class CheckingDispatcher : public LudexEngine::Analytics::ContinuousEvent::IEventDataDispatcher
    {
    public:
        void Dispatch(LudexEngine::Analytics::ContinuousEvent::EventData& data) override
        {
            JSONWrite writer;
            data.WriteParameters(writer);
            core::string text;
            writer.OutputToString(text, false);
            ok = ok && !text.empty() && text[0] == '{';
        }
        bool ok = true;
    };

    template<class T>
    bool RunVariant(const std::string& thresholds, const std::string& samples)
    {
        using namespace LudexEngine::Analytics::ContinuousEvent;
        EventDataT<T>* data = new EventDataT<T>(nullptr);
        EventDataConfig config;
        config.collector_name = "col";
        config.histogram_thresholds = thresholds.c_str();
        config.period = 1.0f;
        data->Configure("perf.fuzz.v1", true, config);
        const std::vector<T>& values = data->GetHistogram().GetThresholds();
        bool ok = values.empty() || values.size() == ParseThresholds<T>(config.histogram_thresholds).size() + 1;
        for (size_t i = 1; i < values.size(); ++i)
            ok = ok && !(values[i] < values[i - 1]);
        // Collectors give finite values; text can spell an overflowing one.
        for (T sample : ParseThresholds<T>(samples.c_str()))
        {
            if (std::isfinite(double(sample)))
                data->AddSample(double(sample));
        }
        CheckingDispatcher dispatcher;
        data->Tick(dispatcher, 1.0f);
        data->Release();
        return ok && dispatcher.ok;
    }

    // False when a parsed configuration breaks what the event data relies on.
    inline bool RunContinuousEventFuzzInput(const uint8_t* bytes, size_t size)
    {
        std::string parts[3];
        size_t part = 0;
        for (size_t i = 0; i < size; ++i)
        {
            const char c = char(bytes[i]);
            if (c == '\x01' && part < 2)
                ++part;
            else if (c != '\0')
                parts[part] += c;
        }
        core::string prefix;
        core::string name;
        uint32_t version = 0;
        LudexEngine::Analytics::ContinuousEvent::SplitTypeName(parts[0].c_str(), prefix, name, version);
        bool ok = prefix.find('.') == core::string::npos;
        ok = RunVariant<float>(parts[1], parts[2]) && ok;
        ok = RunVariant<double>(parts[1], parts[2]) && ok;
        ok = RunVariant<int32_t>(parts[1], parts[2]) && ok;
        ok = RunVariant<uint64_t>(parts[1], parts[2]) && ok;
        ok = RunVariant<int64_t>(parts[1], parts[2]) && ok;
        return ok;
    }
}
