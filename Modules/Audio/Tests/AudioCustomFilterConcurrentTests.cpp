// A script filter's read on a thread other than the main one, as the kit's mixer thread runs it.
#include <atomic>
#include <thread>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

using namespace Physics2DTests;

namespace AudioCustomFilterScripts
{
    // Bumped on the thread that mixes and read by the test after it has joined that thread. The
    // test zeroes both counters just before it mixes, so earlier reads do not count.
    std::atomic<int> g_Reads{0};
    std::atomic<int> g_UnattachedReads{0};

    // Counts its reads, and those made on a thread the managed runtime does not know.
    struct AttachProbeFilter : LudexEngine::MonoBehaviour
    {
        void OnAudioFilterRead(ostrel::Array<float>*, int32_t)
        {
            ++g_Reads;
            // Attachment belongs to the calling thread, so the question has to be asked here,
            // inside the read; asked from the test body it would answer for the main thread.
            if (!ScriptingApi::IsCurrentThreadAttached())
                ++g_UnattachedReads;
        }
    };
}

// The assembly name is the one SetUp lists and the test looks the class up by, so the three
// strings have to stay the same.
OSTREL_NAMESPACE(AudioCustomFilterScripts, "AudioCustomFilterTests.dll")

OSTREL_CLASS(AudioCustomFilterScripts::AttachProbeFilter, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnAudioFilterRead)
}

namespace
{
    class AudioCustomFilterConcurrent : public Physics2DTest
    {
    protected:
        static void SetUpTestSuite() { EnsureManagedRuntimeStarted(); }

        void SetUp() override
        {
            Physics2DTest::SetUp();
            m_Mono = Produce<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.AudioModule.dll",
                     "AudioCustomFilterTests.dll"})
            {
                names.push_back(core::string(name));
                // Names and types are parallel arrays, one type per name. The two names containing
                // "Module" get 2; LudexEngine.dll and the test's own assembly get 0.
                types.push_back(strstr(name, "Module") != nullptr ? 2 : 0);
            }
            m_Mono->SetAssemblyList(names, types);
            m_Mono->AwakeFromLoad(0);
            m_Audio = CreateAudioManagerIfMissing();
            ASSERT_NE(m_Audio, nullptr);
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
        }

        void TearDown() override
        {
            // The base cleans up first, while the MonoManager its scripted objects depend on still
            // exists.
            Physics2DTest::TearDown();
            Object::DestroyObject(m_Mono);
            AudioOutputSettings settings;
            // The audio manager is not destroyed here, so it is started again with an update of a
            // sixtieth of a second: 800 frames at a rate of 48000.
            settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
            m_Audio->StartAudio(settings);
        }

        MonoManager* m_Mono = nullptr;
        AudioManager* m_Audio = nullptr;
    };
}

TEST_F(AudioCustomFilterConcurrent, AListenerFilterReadOnAnotherThreadRunsAttachedToTheRuntime)
{
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly("AudioCustomFilterTests.dll", "AudioCustomFilterScripts", "AttachProbeFilter"));
    ASSERT_NE(nullptr, script);
    GameObject& ear = NewObject("ear");
    Add<AudioListener>(ear);
    MonoBehaviour& filter = Add<MonoBehaviour>(ear);
    filter.SetScript(script);
    Wake(ear);
    // This getter only reports a filter that waking the object has already made. Without one the
    // mix would have nothing to read.
    ASSERT_NE(nullptr, filter.GetAudioCustomFilterIfCreated());
    // Cleared after the wake-up, so that only reads made by the mix below are counted.
    AudioCustomFilterScripts::g_Reads = 0;
    AudioCustomFilterScripts::g_UnattachedReads = 0;
    // A new std::thread starts out unknown to the managed runtime, and nothing in the test
    // attaches it. Mixing on it makes the filter's read run there. No output buffer is passed
    // because only the counters matter.
    std::thread mixer([&] { EXPECT_EQ(FMOD_OK, m_Audio->GetFMODSystem()->MixOutput(nullptr, 1024)); });
    mixer.join();
    // Guards the next check: with no read at all, the count of unattached reads would be zero as
    // well and prove nothing.
    EXPECT_GT(AudioCustomFilterScripts::g_Reads.load(), 0);
    EXPECT_EQ(0, AudioCustomFilterScripts::g_UnattachedReads.load());
    DestroyObjectHighLevel(&ear);
    DestroyObjectHighLevel(script);
}
