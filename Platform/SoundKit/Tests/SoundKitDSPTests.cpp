// The sound kit, continued: a custom DSP's callbacks, the reverb's tail where it is connected, and playing at a
// negative rate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/SoundKitTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Platform/SoundKit/WavFile.h"
#include "Testing/FuzzSupport.h"

using SoundKitTests::HalveAndSwap;
using SoundKitTests::SoundKitTest;

namespace
{
    // What a custom DSP's callbacks saw.
    struct CallbackLog
    {
        int creates = 0, releases = 0, resets = 0;
        uint32_t position = 0;
        float parameter = 0.0f;
        FMOD_RESULT createResult = FMOD_OK;
    };
    CallbackLog& LogOf(FMOD_DSP_STATE* state)
    {
        void* data = nullptr;
        state->instance->getUserData(&data);
        return *static_cast<CallbackLog*>(data);
    }
    FMOD_RESULT LogCreate(FMOD_DSP_STATE* state)
    {
        ++LogOf(state).creates;
        return LogOf(state).createResult;
    }
    FMOD_RESULT LogRelease(FMOD_DSP_STATE* state)
    {
        ++LogOf(state).releases;
        return FMOD_OK;
    }
    FMOD_RESULT LogReset(FMOD_DSP_STATE* state)
    {
        ++LogOf(state).resets;
        return FMOD_OK;
    }
    FMOD_RESULT LogPosition(FMOD_DSP_STATE* state, uint32_t position)
    {
        LogOf(state).position = position;
        return FMOD_OK;
    }
    FMOD_RESULT LogSetParameter(FMOD_DSP_STATE* state, int32_t, float value)
    {
        LogOf(state).parameter = value;
        return FMOD_OK;
    }
    FMOD_RESULT LogGetParameter(FMOD_DSP_STATE* state, int32_t, float* value, char* text)
    {
        *value = LogOf(state).parameter;
        snprintf(text, 16, "%.1f dB", double(LogOf(state).parameter));
        return FMOD_OK;
    }
    // A mono ramp 1, 2, 3, ... over each block.
    FMOD_RESULT MonoRamp(FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t inchannels, int32_t)
    {
        for (uint32_t i = 0; i < length * uint32_t(inchannels); ++i)
            out[i] = float(i + 1) / 1024.0f;
        return FMOD_OK;
    }

    FMOD_DSP_DESCRIPTION LoggingDescription(CallbackLog& log, FMOD_DSP_PARAMETERDESC* parameter)
    {
        FMOD_DSP_DESCRIPTION desc = {};
        desc.userdata = &log;
        desc.create = &LogCreate;
        desc.release = &LogRelease;
        desc.reset = &LogReset;
        desc.setposition = &LogPosition;
        desc.setparameter = &LogSetParameter;
        desc.getparameter = &LogGetParameter;
        desc.numparameters = 1;
        desc.paramdesc = parameter;
        return desc;
    }
}

// A custom DSP's description drives its life: create on creation (a failure fails it without a
// release), reset, position on its channel, parameters below its count and their info.
TEST_F(SoundKitTest, ACustomDSPsCallbacksRunForItsCreationParametersResetAndPosition)
{
    Init();
    FMOD_DSP_PARAMETERDESC parameter = {-80.0f, 10.0f, 0.0f, "Gain", "dB", "How loud"};
    CallbackLog log;
    FMOD_DSP_DESCRIPTION desc = LoggingDescription(log, &parameter);
    desc.read = &MonoRamp;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&desc, &dsp), FMOD_OK);
    EXPECT_EQ(log.creates, 1);
    EXPECT_EQ(dsp->setParameter(0, -6.0f), FMOD_OK);
    EXPECT_EQ(dsp->setParameter(1, -6.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(dsp->setParameter(0, NAN), FMOD_ERR_INVALID_FLOAT);
    float value = 0.0f;
    char text[32] = {};
    EXPECT_EQ(dsp->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
    EXPECT_EQ(value, -6.0f);
    EXPECT_STREQ(text, "-6.0 dB");
    char name[16] = {}, label[16] = {}, description[32] = {};
    float lo = 0.0f, hi = 0.0f;
    EXPECT_EQ(dsp->getParameterInfo(0, name, label, description, sizeof(description), &lo, &hi), FMOD_OK);
    EXPECT_STREQ(name, "Gain");
    EXPECT_STREQ(label, "dB");
    EXPECT_STREQ(description, "How loud");
    EXPECT_EQ(lo, -80.0f);
    EXPECT_EQ(hi, 10.0f);
    EXPECT_EQ(dsp->reset(), FMOD_OK);
    EXPECT_EQ(log.resets, 1);

    desc.channels = 1;
    FMOD::DSP* mono = nullptr;
    ASSERT_EQ(system->createDSP(&desc, &mono), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, mono, false, &channel), FMOD_OK);
    EXPECT_EQ(channel->setPosition(480, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(log.position, 480u);
    // Mono is spread over both sides of a centred stereo channel.
    std::vector<float> out(2 * 8);
    ASSERT_EQ(system->MixOutput(out.data(), 8), FMOD_OK);
    for (uint32_t k = 0; k < 8; ++k)
    {
        EXPECT_FLOAT_EQ(out[k * 2], float(k + 1) / 1024.0f);
        EXPECT_FLOAT_EQ(out[k * 2 + 1], float(k + 1) / 1024.0f);
    }
    mono->release();
    dsp->release();
    EXPECT_EQ(log.releases, 2);

    CallbackLog failing;
    failing.createResult = FMOD_ERR_MEMORY;
    FMOD_DSP_DESCRIPTION refused = LoggingDescription(failing, &parameter);
    FMOD::DSP* none = nullptr;
    EXPECT_EQ(system->createDSP(&refused, &none), FMOD_ERR_MEMORY);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(failing.creates, 1);
    EXPECT_EQ(failing.releases, 0);
    refused.paramdesc = nullptr;
    EXPECT_EQ(system->createDSP(&refused, &none), FMOD_ERR_INVALID_PARAM);
}

namespace
{
    // Energy of the frames of an interleaved stereo block from `from` on.
    double EnergyFrom(const std::vector<float>& stereo, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from * 2; i < stereo.size(); ++i)
            sum += double(stereo[i]) * stereo[i];
        return sum;
    }
}

TEST_F(SoundKitTest, TheReverbRingsOnAfterItsSendsStopAtTheirLevelWhereItIsConnected)
{
    Init();
    // 0.1 s of a steady mono sample, played once into a 0.5 s mix.
    FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(4800, 16384)), 1, 48000, 16));
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    const FMOD_REVERB_PROPERTIES on = {0, 1.5f};
    const FMOD_REVERB_PROPERTIES off = {-10000, 1.5f};
    auto play = [&](int32_t send) {
        // Each playback starts with a silent reverb.
        FMOD_REVERB_PROPERTIES props = {};
        system->getReverbProperties(&props);
        if (props.Room > -10000)
        {
            system->setReverbProperties(&off);
            system->setReverbProperties(&on);
        }
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        FMOD_REVERB_CHANNELPROPERTIES sendProps = {0, send, 0, nullptr};
        EXPECT_EQ(channel->setReverbProperties(&sendProps), FMOD_OK);
        std::vector<float> out(2 * 24000);
        system->MixOutput(out.data(), 24000);
        system->update();
        return out;
    };
    const std::vector<float> dry = play(0);  // the reverb is off until it is given a level
    EXPECT_EQ(EnergyFrom(dry, 4800), 0.0);

    FMOD_REVERB_PROPERTIES bad[] = {{1, 1.0f}, {-10001, 1.0f}, {0, 0.05f}, {0, 21.0f}};
    for (const FMOD_REVERB_PROPERTIES& b : bad)
        EXPECT_EQ(system->setReverbProperties(&b), FMOD_ERR_INVALID_PARAM) << b.Room << " " << b.DecayTime;
    ASSERT_EQ(system->setReverbProperties(&on), FMOD_OK);
    const std::vector<float> wet = play(0);
    const double tail = EnergyFrom(wet, 4800);
    EXPECT_GT(tail, 1.0);
    // Sending -20 dB leaves a tail 20 dB down; sending nothing leaves the dry mix alone.
    const double quiet = EnergyFrom(play(-2000), 4800);
    EXPECT_NEAR(quiet / tail, 0.01, 0.002);
    const std::vector<float> none = play(-10000);
    EXPECT_EQ(none, dry);

    // Beside the master group the reverb skips the master's effects; in its mix it goes through them.
    FMOD::DSP* head = nullptr;
    FMOD::DSP* output = nullptr;
    FMOD::DSP* reverb = nullptr;
    FMOD::DSP* mix = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    ASSERT_EQ(head->getOutput(0, &output, nullptr), FMOD_OK);
    ASSERT_EQ(output->getInput(1, &reverb, nullptr), FMOD_OK);
    ASSERT_EQ(head->getInput(0, &mix, nullptr), FMOD_OK);
    char name[32] = {};
    reverb->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "SFX Reverb");
    EXPECT_EQ(reverb->release(), FMOD_ERR_INVALID_PARAM);
    FMOD_DSP_DESCRIPTION silence = {};
    silence.read = [](FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t, int32_t channels) -> FMOD_RESULT {
        memset(out, 0, size_t(length) * size_t(channels) * sizeof(float));
        return FMOD_OK;
    };
    FMOD::DSP* mute = nullptr;
    ASSERT_EQ(system->createDSP(&silence, &mute), FMOD_OK);
    ASSERT_EQ(master->addDSP(mute, nullptr), FMOD_OK);
    const std::vector<float> beside = play(0);
    // What is left is the reverb alone: the wet mix less the dry one.
    float worst = 0.0f;
    for (size_t i = 0; i < beside.size(); ++i)
        worst = std::max(worst, std::fabs(beside[i] - (wet[i] - dry[i])));
    EXPECT_LT(worst, 1e-5f);
    EXPECT_NEAR(EnergyFrom(beside, 4800), tail, tail * 1e-4);
    ASSERT_EQ(reverb->disconnectAll(false, true), FMOD_OK);
    ASSERT_EQ(mix->addInput(reverb, nullptr), FMOD_OK);
    EXPECT_EQ(EnergyFrom(play(0), 0), 0.0);
    mute->release();
    EXPECT_NEAR(EnergyFrom(play(0), 4800), tail, tail * 1e-4);
    // A DSP added to the master goes between its head and the mix, and out again when removed.
    FMOD_DSP_DESCRIPTION desc = {};
    desc.read = &HalveAndSwap;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&desc, &dsp), FMOD_OK);
    ASSERT_EQ(master->addDSP(dsp, nullptr), FMOD_OK);
    FMOD::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, dsp);
    dsp->getInput(0, &below, nullptr);
    EXPECT_EQ(below, mix);
    dsp->remove();
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, mix);
    dsp->release();
}

// A negative rate plays backwards: from the last frame when the channel starts so, to the first,
// where a one-shot ends and a loop wraps to its end; between frames it interpolates as forwards.
TEST_F(SoundKitTest, ANegativeRatePlaysTheSamplesBackwards)
{
    Init();
    const std::vector<uint8_t> ramp = wav_test::Wav(wav_test::Pcm16({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}),
        1, 48000, 16);
    struct Case
    {
        const char* name;
        FMOD_MODE mode;
        float rate;
        std::vector<float> expected;  // left channel, in thousands of the first sample's level
    };
    const Case cases[] = {
        {"one-shot", FMOD_DEFAULT, -48000.0f, {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0}},
        {"loop", FMOD_LOOP_NORMAL, -48000.0f, {8, 7, 6, 5, 4, 3, 2, 1, 8, 7, 6, 5}},
        {"half rate", FMOD_DEFAULT, -24000.0f, {8, 7.5f, 7, 6.5f, 6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::Sound* sound = FromMemory(ramp, c.mode);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setFrequency(c.rate), FMOD_OK);
        float rate = 0.0f;
        channel->getFrequency(&rate);
        EXPECT_EQ(c.rate, rate);
        channel->setPaused(false);
        std::vector<float> out(c.expected.size() * 2);
        ASSERT_EQ(system->MixOutput(out.data(), uint32_t(c.expected.size())), FMOD_OK);
        const float unit = out[0] / 8.0f;
        ASSERT_GT(unit, 0.0f);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(c.expected[i], out[i * 2] / unit, 1e-3) << i;
        channel->stop();
        sound->release();
    }
}
