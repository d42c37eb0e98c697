// A script's sound is read and seeked by the kit on its own threads: each call runs there attached
// to the managed domain the clip was made in, and the thread stays attached.
#include <gtest/gtest.h>
#include <thread>

#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    class AudioScriptSoundConcurrentTest : public SoundTests::SoundLayerTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
    };
}

TEST_F(AudioScriptSoundConcurrentTest, TheKitsThreadIsAttachedToTheClipsDomain)
{
    ASSERT_NE(nullptr, GetScriptingDomain());
    AudioClip* clip = MakeClip("", 0, SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(clip->CreateUserSound("tone", 64, 1, 8000, true));
    ASSERT_NE(nullptr, clip->GetSoundHandle().GetInstance());
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(clip->GetSoundHandle().GetInstance()->m_Sound);
    ASSERT_EQ(clip, SampleClip::ClipOfKitSound(sound));
    for (bool read : {true, false})
    {
        bool attachedBefore = true, attachedAfter = false;
        FMOD_RESULT result = FMOD_ERR_INTERNAL;
        std::thread kit([&] {
            attachedBefore = ScriptingApi::IsCurrentThreadAttached();
            float samples[4] = {};
            result = read
                ? SampleClip::ScriptPCMReadCallback(sound, samples, sizeof(samples))
                : SampleClip::ScriptPCMSetPositionCallback(sound, 0, 3, FMOD_TIMEUNIT_PCM);
            attachedAfter = ScriptingApi::IsCurrentThreadAttached();
        });
        kit.join();
        EXPECT_FALSE(attachedBefore) << read;
        EXPECT_EQ(FMOD_OK, result) << read;
        EXPECT_TRUE(attachedAfter) << read;
    }
}
