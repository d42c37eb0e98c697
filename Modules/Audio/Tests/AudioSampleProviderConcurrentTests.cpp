// Sample-provider references taken on other threads while the providers leave the registry, and
// the script side of a provider (which has a finalizer, so the runtime's finalizer thread starts).
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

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

    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create();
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
