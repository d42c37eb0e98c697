// Output plug-ins: registered once per description, run by recorders only when their init takes
// the kit's float mix and they have a driver.
#include <gtest/gtest.h>

#include "Platform/SoundKit/SoundKit.h"

namespace
{
    // A fake output plug-in answers from file-level variables, because its callbacks are plain
    // functions that the test can steer only through shared state. The test registers it, then
    // sets the driver count and sample format before each recorder is created and checks the
    // result. The variables keep their values between cases, so each case sets both.
    int32_t s_Drivers = 1;
    FMOD_SOUND_FORMAT s_Answer = FMOD_SOUND_FORMAT_PCMFLOAT;
    int32_t s_Rate = 0;

    FMOD_RESULT Drivers(FMOD_OUTPUT_STATE*, int32_t* count)
    {
        *count = s_Drivers;
        return FMOD_OK;
    }
    // It succeeds whatever format it answers, so a refusal for 16-bit samples has to come from the
    // kit reading that answer. The rate is noted and left as offered.
    FMOD_RESULT Init(FMOD_OUTPUT_STATE*, int32_t, uint32_t, int32_t* rate, int32_t, FMOD_SOUND_FORMAT* format, int32_t,
        int32_t, void*)
    {
        s_Rate = *rate;
        *format = s_Answer;
        return FMOD_OK;
    }
}

TEST(SoundKitOutputTest, RecordersRunRegisteredOutputsThatTakeFloatSamples)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->init(4, 0, nullptr), FMOD_OK);
    FMOD_OUTPUT_DESCRIPTION description = {"Test Output", 2, 0, &Drivers, nullptr, &Init};
    uint32_t handle = 0, again = 0;
    ASSERT_EQ(system->registerOutput(&description, &handle), FMOD_OK);
    ASSERT_EQ(system->registerOutput(&description, &again), FMOD_OK);
    // Registering the same description again gives back the first handle, not a second plug-in.
    EXPECT_EQ(handle, again);
    EXPECT_EQ(system->registerOutput(nullptr, &again), FMOD_ERR_INVALID_PARAM);
    char name[16] = {};
    uint32_t version = 0;
    EXPECT_EQ(system->getPluginInfo(handle, name, sizeof(name), &version), FMOD_OK);
    EXPECT_STREQ(name, "Test Output");
    EXPECT_EQ(version, 2u);

    // With a single plug-in registered, the handle plus one belongs to none.
    const struct
    {
        const char* what;
        uint32_t handle;
        int32_t drivers;
        FMOD_SOUND_FORMAT answer;
        FMOD_RESULT result;
    } cases[] = {
        {"runs", handle, 1, FMOD_SOUND_FORMAT_PCMFLOAT, FMOD_OK},
        {"unknown handle", handle + 1, 1, FMOD_SOUND_FORMAT_PCMFLOAT, FMOD_ERR_INVALID_PARAM},
        {"no driver", handle, 0, FMOD_SOUND_FORMAT_PCMFLOAT, FMOD_ERR_OUTPUT_INIT},
        {"16-bit samples", handle, 1, FMOD_SOUND_FORMAT_PCM16, FMOD_ERR_FORMAT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Drivers = c.drivers;
        s_Answer = c.answer;
        FMOD::OutputRecorder* recorder = nullptr;
        EXPECT_EQ(system->createOutputRecorder(c.handle, &recorder), c.result);
        // A recorder is handed out exactly when the call succeeds, so a refused case has nothing
        // to release.
        EXPECT_EQ(recorder != nullptr, c.result == FMOD_OK);
        if (recorder)
        {
            EXPECT_EQ(s_Rate, 48000);
            EXPECT_EQ(recorder->release(), FMOD_OK);
        }
    }
    // One left running goes with the system.
    s_Drivers = 1;
    // The last case left the answer at 16-bit, which would have this recorder refused.
    s_Answer = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::OutputRecorder* left = nullptr;
    EXPECT_EQ(system->createOutputRecorder(handle, &left), FMOD_OK);
    // The recorder is deliberately not released first, and its pointer must not be used after
    // this.
    system->release();
}
