// Remote configuration documents and persistent values texts: the store's value tree, the section
// owners and a subscription, the "connect" and "analytics" readers, every value reader of the
// remote-config transfer, and the values read back after a save. The
// mutation test is RemoteConfigStoreTest.MutatedDocumentsNeverCrash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/Analytics/Tests/RemoteConfigFuzzInput.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool RemoteConfigFuzzStarted()
    {
        static bool started = [] {
            fuzz_engine::StartCore();
            return true;
        }();
        return started;
    }

    fuzz_support::Seeds RemoteConfigFuzzSeeds()
    {
        return {
            fuzz_support::Bytes(
                "{\"connect\":{\"enabled\":false,\"app_running_timeout_in_sec\":[0,45],\"session\":{\"grouping\":"
                "{\"max_num_in_queue\":3}},\"events\":{\"limits\":[{\"first\":1,\"second\":{\"limits\":2,"
                "\"continuous_event_config\":{\"collector_name\":\"c\",\"period\":1}}}]}},\"prefs\":{\"a\":[1,"
                "2.5]}}"),
            fuzz_support::Bytes(
                "{\"config_etag\":\"e\",\"app_info_hash\":1,\"app_installed\":true,\"engine_ver\":"
                "\"1\",\"app_ver\":\"2\",\"registered_events\":[{\"first\":\"a\",\"second\":"
                "4000000000},{\"first\":-1.5,\"second\":-2}]}"),
            fuzz_support::Bytes("{\"a\":[[[[{\"b\":null}]]]],\"prefs\":5,\"connect\":{\"events\":{\"limits\":null}}}"),
            fuzz_support::Bytes(
                "{\"analytics\":{\"enabled\":true,\"events\":{\"custom_event\":{\"limits\":5},\"custom_limits\":"
                "{\"b\":{\"max_event_per_hour\":1}}}},\"prefs\":{\"a\":{\"m_Curve\":[{\"time\":1}],\"x\":2,"
                "\"e01\":3,\"m_Bits\":32,\"key0\":{\"rgba\":255},\"m_Normal\":{\"m_Background\":{}},"
                "\"m_FileID\":1,\"m_PathID\":2}}}")};
    }
}

LUDEX_FUZZ_SEEDS(RemoteConfigFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (RemoteConfigFuzzStarted() && !RemoteConfigFuzz::RunRemoteConfigFuzzInput(data, size))
        std::abort();
    return 0;
}
