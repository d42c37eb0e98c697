// Sample-provider references taken on other threads while the providers leave the registry, and
// the script side of a provider (which has a finalizer, so the runtime's finalizer thread starts).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Testing/LogCapture.h"

TEST(AudioSampleProviderConcurrent, ReferencesTakenWhileProvidersLeaveAreCountedOnce)
{
    const int32_t live = AudioSampleProvider::LiveCount();
    std::vector<AudioSampleProvider::ProviderId> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(AudioSampleProvider::Create(1, 100));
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

TEST(AudioSampleProviderConcurrent, ScriptProvidersKeepTheirScriptObjectAndLeaveTheRegistryOnce)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    using ManagedProvider = LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider;
    const auto setObject = reinterpret_cast<void (*)(uint32_t, ScriptingObjectPtr)>(const_cast<void*>(
        ostrel_aot_resolve_icall("LudexEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr")));
    const auto remove = reinterpret_cast<bool (*)(uint32_t)>(const_cast<void*>(
        ostrel_aot_resolve_icall("LudexEngine.Experimental.Audio.AudioSampleProvider::InternalRemove")));
    ASSERT_NE(nullptr, setObject);
    ASSERT_NE(nullptr, remove);
    const int32_t live = AudioSampleProvider::LiveCount();
    const size_t registered = AudioSampleProvider::RegisteredCount();

    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(2, 48000);
    ManagedProvider* managed = ManagedProvider::Lookup(id);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(managed->get_id(), id);
    {
        AudioSampleProviderRef native(id);
        ASSERT_TRUE(native);
        EXPECT_EQ(native.Get()->GetScriptingObject(), FromOstrel(managed));
    }

    // An id no provider has changes nothing.
    setObject(id + 1000, nullptr);
    EXPECT_FALSE(remove(id + 1000));
    EXPECT_EQ(AudioSampleProviderRef(id).Get()->GetScriptingObject(), FromOstrel(managed));

    // A reference held elsewhere keeps the provider past its removal, not in the registry; the
    // disposed script object is forgotten.
    AudioSampleProvider* held = AudioSampleProvider::Acquire(id);
    ASSERT_NE(held, nullptr);
    managed->Dispose();
    EXPECT_EQ(managed->get_id(), 0u);
    EXPECT_EQ(held->GetScriptingObject(), nullptr);
    EXPECT_EQ(AudioSampleProvider::Acquire(id), nullptr);
    EXPECT_FALSE(remove(id));
    EXPECT_EQ(AudioSampleProvider::RegisteredCount(), registered);
    EXPECT_EQ(AudioSampleProvider::LiveCount(), live + 1);
    held->Release();
    EXPECT_EQ(AudioSampleProvider::LiveCount(), live);
    managed->Dispose();
}

// A producer queues numbered stereo frames (left: number + 1, right: 1, so a faded frame still tells
// its number) while the consumer drains them on another thread: every frame arrives once, in order;
// the only frames not seen are those a fade silenced entirely, each one a silent frame in the output.
TEST(AudioSampleProviderConcurrent, FramesQueuedOnOneThreadArriveOnceAndInOrderOnAnother)
{
    constexpr uint32_t kFrames = 200000;
    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(2, 4800);
    AudioSampleProviderRef provider(id);
    ASSERT_TRUE(provider);
    std::atomic<bool> produced{false};
    std::thread producer([&] {
        std::vector<float> chunk;
        uint32_t next = 0;
        while (next < kFrames)
        {
            const uint32_t count = std::min({kFrames - next, provider->GetFreeFrameCount(), 1 + next % 701});
            chunk.resize(size_t(count) * 2);
            for (uint32_t i = 0; i < count; ++i)
            {
                chunk[2 * i] = float(next + i + 1);
                chunk[2 * i + 1] = 1.0f;
            }
            next += provider->QueueSampleFrames(chunk.data(), count);
            if (count == 0)
                std::this_thread::yield();
        }
        produced.store(true);
    });

    std::vector<float> out(2 * 512);
    int64_t last = -1;
    int64_t silent = 0;  // silent frames since the last numbered one
    uint32_t round = 0;
    while (!produced.load() || provider->GetQueuedFrameCount() != 0)
    {
        const uint32_t length = uint32_t(out.size()) - 2 * (round++ % 300);
        const uint32_t frames = provider->ConsumeSampleFrames(out.data(), length);
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float gain = out[2 * f + 1];
            if (gain == 0.0f)
            {
                ++silent;
                continue;
            }
            const int64_t number = std::llround(out[2 * f] / gain) - 1;
            ASSERT_GT(number, last) << "frame " << number << " doubled or out of order";
            if (number != last + 1)
            {
                // Frames silenced by a fade-out's end or a fade-in's start. A fade over a one-frame read
                // silences that frame alone, so the frames either side of the gap may be at full gain.
                ASSERT_LE(number - last - 1, silent) << "frames lost after " << last;
            }
            last = number;
            silent = 0;
        }
    }
    producer.join();
    EXPECT_GE(last + silent, int64_t(kFrames) - 1);
    EXPECT_TRUE(AudioSampleProvider::Remove(id));
}

namespace
{
    std::vector<std::string> s_ProviderNotices;
    using ScriptProvider = LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider;
    void NoteProviderFrames(ScriptProvider*, uint32_t count)
    {
        s_ProviderNotices.push_back("frames " + std::to_string(count));
    }
    void NoteProviderOverflow(ScriptProvider*, uint32_t count)
    {
        s_ProviderNotices.push_back("overflow " + std::to_string(count));
    }
}

// A provider with a script object tells it of the frames it drops, before the warning, and of the
// frames available after each queue; one without a script object only warns.
TEST(AudioSampleProviderConcurrent, QueuedFramesReachTheProvidersScriptObject)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.AudioModule.dll");
    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(1, 100);
    ScriptProvider* managed = ScriptProvider::Lookup(id);
    ASSERT_NE(nullptr, managed);
    ostrel::AddHandler(managed->sampleFramesAvailable,
        ostrel::NewDelegate<ScriptProvider::SampleFramesHandler, &NoteProviderFrames>());
    ostrel::AddHandler(managed->sampleFramesOverflow,
        ostrel::NewDelegate<ScriptProvider::SampleFramesHandler, &NoteProviderOverflow>());
    const std::vector<float> frames(150, 0.25f);
    s_ProviderNotices.clear();
    {
        AudioSampleProviderRef provider(id);
        ASSERT_TRUE(provider);
        LogCapture log;
        EXPECT_EQ(60u, provider.Get()->QueueSampleFrames(frames.data(), 60));
        EXPECT_EQ(40u, provider.Get()->QueueSampleFrames(frames.data(), 90));
        EXPECT_EQ((std::vector<std::string>{"frames 60", "overflow 50", "frames 100"}), s_ProviderNotices);
        EXPECT_EQ((std::vector<std::string>{"AudioSampleProvider buffer overflow. 50 sample frames discarded."}),
            log.Messages());
    }
    managed->Dispose();

    s_ProviderNotices.clear();
    const AudioSampleProvider::ProviderId bare = AudioSampleProvider::Create(1, 100);
    {
        AudioSampleProviderRef provider(bare);
        LogCapture log;
        EXPECT_EQ(100u, provider.Get()->QueueSampleFrames(frames.data(), 150));
        EXPECT_EQ(1u, log.Count());
    }
    EXPECT_TRUE(s_ProviderNotices.empty());
    AudioSampleProvider::Remove(bare);
    Object::DestroyObject(mono);
}
