// Sample-provider references taken on other threads while the providers leave the registry.
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "Modules/Audio/AudioSampleProvider.h"

TEST(AudioSampleProviderConcurrent, ReferencesTakenWhileProvidersLeaveAreCountedOnce)
{
    const int32_t live = AudioSampleProvider::LiveCount();
    std::vector<AudioSampleProvider::ProviderId> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(AudioSampleProvider::Create());
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&ids] {
            for (int round = 0; round < 200; ++round)
                for (AudioSampleProvider::ProviderId id : ids)
                {
                    AudioSampleProviderRef found(id);
                    if (found)
                    {
                        EXPECT_EQ(found.Get()->GetId(), id);
                    }
                }
        });
    for (AudioSampleProvider::ProviderId id : ids)
        EXPECT_TRUE(AudioSampleProvider::Remove(id));
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(AudioSampleProvider::LiveCount(), live);
}
