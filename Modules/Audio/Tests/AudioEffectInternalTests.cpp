// Effects wrapped for the kit, checked by what they do to the samples against a model computed
// here: a ramp source played by a DSP channel through an effect on the master group.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/AudioEffectInternal.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"

namespace
{
    // Frames, not floats: a stereo buffer for one block holds kBlock * 2 values.
    constexpr uint32_t kBlock = 256;

    // What the callbacks of the effect under test saw (one effect at a time).
    struct Seen
    {
        int creates = 0, releases = 0, resets = 0, processes = 0;
        float gain = 1.0f;
        float cutoffFraction = 0.5f;  // low-pass: the share of the way to the input taken per sample
        // The low-pass's last output for each channel. Two entries, so that effect can run on at
        // most two channels.
        float memory[2] = {};
        // Starts at a value the tests never put in a side chain (they use 0 and 1), so "never
        // processed" differs from "saw silence".
        float sideChainAtProcess = -1.0f;
        // A snapshot of the state from the latest create or gain block. Each new one overwrites
        // it, so a test that needs an earlier one copies it out first.
        AudioEffectState copy = {};
        // Any value but 0 makes the matching callback report a failure.
        int32_t createResult = 0;
        int32_t resetResult = 0;
    };
    // Shared by all the callbacks below, so two effects alive together write to the same record.
    // The fixture's SetUp replaces it for each test, and tests that loop over effects do so for
    // each case.
    Seen s_Seen;

    int32_t EffectCreate(AudioEffectState* state)
    {
        // Counted before the result is returned, so refused creates are counted too.
        ++s_Seen.creates;
        s_Seen.copy = *state;
        return s_Seen.createResult;
    }
    int32_t EffectRelease(AudioEffectState*)
    {
        ++s_Seen.releases;
        return 0;
    }
    int32_t EffectReset(AudioEffectState*)
    {
        ++s_Seen.resets;
        s_Seen.memory[0] = s_Seen.memory[1] = 0.0f;
        return s_Seen.resetResult;
    }
    int32_t EffectSetFloat(AudioEffectState*, int32_t index, float value)
    {
        // The definition has a single parameter, at index 0; a nonzero return is the effect's way
        // of reporting failure.
        if (index != 0)
            return 1;
        s_Seen.gain = value;
        return 0;
    }
    int32_t EffectGetFloat(AudioEffectState*, int32_t index, float* value, char* text)
    {
        if (index != 0)
            return 1;
        *value = s_Seen.gain;
        // The text buffer is optional, the value is not.
        if (text)
            strcpy(text, "gain");
        return 0;
    }
    int32_t EffectGain(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
    {
        ++s_Seen.processes;
        s_Seen.copy = *state;
        if (state->sideChainBuffer)
            s_Seen.sideChainAtProcess = state->sideChainBuffer[0];
        // The samples are interleaved, so one flat loop covers every channel. The output channel
        // count is ignored: as many channels are written as come in.
        for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
            out[i] = in[i] * s_Seen.gain;
        return 0;
    }
    // One-pole low-pass: y += c (x - y), c from the smoothing coefficients of the cutoff fraction.
    int32_t EffectLowPass(AudioEffectState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
    {
        ++s_Seen.processes;
        // With a fraction of 0.5 and one step, c comes out near 0.5, so each sample moves y half
        // of the way to the input.
        const float c = AudioMath::SmoothingCoefficients(s_Seen.cutoffFraction, 1.0f).first;
        for (uint32_t k = 0; k < length; ++k)
            for (int32_t ch = 0; ch < inChannels; ++ch)
            {
                // A reference, so the filter's memory carries over from one block to the next
                // until a reset or a new Seen clears it.
                float& y = s_Seen.memory[ch];
                y += c * (in[k * uint32_t(inChannels) + uint32_t(ch)] - y);
                out[k * uint32_t(inChannels) + uint32_t(ch)] = y;
            }
        return 0;
    }
    int32_t EffectFails(AudioEffectState*, float*, float*, uint32_t, int32_t, int32_t)
    {
        // Leaves the output untouched, so whatever is heard after this block is the kit's choice.
        return 7;
    }

    // Shared by every definition made below. A wrapper keeps its own copy of it, which the
    // descriptor test checks by comparing addresses.
    AudioEffectParameterDefinition s_GainParameter = {"Gain", "x", "Output gain", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f, {}};

    // The process callback may be null, which gives an effect that can be created, set and reset
    // but does nothing to the samples.
    AudioEffectDefinition EffectDefinition(const char* name, AudioEffectProcessCallback process, uint64_t flags = 0)
    {
        // Zeroed first, so each callback not set below is null.
        AudioEffectDefinition d = {};
        d.definitionSize = sizeof(AudioEffectDefinition);
        d.parameterDefinitionSize = sizeof(AudioEffectParameterDefinition);
        d.flags = flags;
        // Cuts a name that is too long and still ends it with a null.
        snprintf(d.name, sizeof(d.name), "%s", name);
        d.create = &EffectCreate;
        d.release = &EffectRelease;
        d.reset = &EffectReset;
        d.process = process;
        d.parameterCount = 1;
        d.parameters = &s_GainParameter;
        d.setFloatParameter = &EffectSetFloat;
        d.getFloatParameter = &EffectGetFloat;
        return d;
    }

    // Stereo source: left k / 1024, right -k / 1024 over each block.
    FMOD_RESULT EffectRamp(FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t, int32_t)
    {
        // The ramp starts again at 0 with each block, so the expected sample depends on k alone.
        // At 256 frames the peak is 255 / 1024, about 0.25, which leaves room for gain without
        // clipping.
        for (uint32_t k = 0; k < length; ++k)
        {
            out[k * 2] = float(k) / 1024.0f;
            out[k * 2 + 1] = -float(k) / 1024.0f;
        }
        return FMOD_OK;
    }

    class AudioEffectTest : public SoundTests::SoundLayerTest
    {
    protected:
        void SetUp() override
        {
            SoundLayerTest::SetUp();
            s_Seen = Seen();
            // Taken after the base set-up, so descriptors that set-up itself creates belong to the
            // baseline.
            m_Descriptors = AudioEffectDescriptor::LiveCount();
        }
        void TearDown() override
        {
            // Null in tests that never call PlayRamp.
            if (m_Source)
                m_Source->release();
            SoundLayerTest::TearDown();
            // Checked last, when the test's local wrappers are gone and the base has torn down. A
            // higher count means a wrapper or DSP kept its reference.
            EXPECT_EQ(AudioEffectDescriptor::LiveCount(), m_Descriptors);
        }
        void PlayRamp()
        {
            FMOD_DSP_DESCRIPTION desc = {};
            // Only a read callback is given: the source has no state or parameters of its own.
            desc.read = &EffectRamp;
            ASSERT_EQ(m_Kit->createDSP(&desc, &m_Source), FMOD_OK);
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(m_Kit->playDSP(FMOD_CHANNEL_FREE, m_Source, false, &channel), FMOD_OK);
        }
        // Mixes on the calling thread and returns interleaved stereo, two floats a frame, so the
        // effects' callbacks have all run when it returns.
        std::vector<float> Mix(uint32_t frames)
        {
            std::vector<float> out(frames * 2);
            EXPECT_EQ(m_Kit->MixOutput(out.data(), frames), FMOD_OK);
            return out;
        }
        FMOD::DSP* m_Source = nullptr;
        int32_t m_Descriptors = 0;
    };

    struct EffectCase
    {
        const char* name;
        AudioEffectProcessCallback process;
        // Sent to parameter 0 in every case, but only the gain effect applies it. The others must
        // keep 1, because the model multiplies by it.
        float gain;
    };
}

TEST_F(AudioEffectTest, EffectsOnTheMasterGroupChangeTheSamplesAsTheirModelSays)
{
    const EffectCase cases[] = {
        {"Gain", &EffectGain, 0.5f}, {"LowPass", &EffectLowPass, 1.0f}, {"NoProcess", nullptr, 1.0f},
        {"Failing", &EffectFails, 1.0f},  // the kit keeps the input of a failed block
    };
    PlayRamp();
    for (const EffectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts each case with a silent low-pass and zero counters, so the reset and release
        // counts below are per case.
        s_Seen = Seen();
        AudioEffectInternal effect(EffectDefinition(c.name, c.process));
        FMOD::DSP* dsp = effect.CreateDSP(m_Kit, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dsp, nullptr);
        // Goes through the kit to EffectSetFloat and comes back through EffectGetFloat, so it also
        // holds for effects that never use the value.
        ASSERT_EQ(dsp->setParameter(0, c.gain), FMOD_OK);
        float value = 0.0f;
        char text[32] = {};
        EXPECT_EQ(dsp->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
        EXPECT_EQ(value, c.gain);
        // The kit refuses an index past the definition's parameters.
        EXPECT_EQ(dsp->setParameter(1, 1.0f), FMOD_ERR_INVALID_PARAM);
        ASSERT_EQ(m_Manager->GetChannelGroup_FMODMaster()->addDSP(dsp, nullptr), FMOD_OK);
        const std::vector<float> out = Mix(kBlock);
        float y[2] = {};
        // The exact power, 0.5, where the effect uses the approximation. The ramp rises by only 1
        // / 1024 a frame, so a small error in the coefficient stays well inside the 1e-4
        // tolerance.
        const float c1 = 1.0f - std::pow(1.0f - 0.5f, 1.0f);
        for (uint32_t k = 0; k < kBlock; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = (ch == 0 ? 1.0f : -1.0f) * float(k) / 1024.0f;
                // For the gain case, left frame 128 is 0.125 in and 0.0625 out.
                float expected = x * c.gain;
                if (c.process == &EffectLowPass)
                    expected = y[ch] += c1 * (x - y[ch]);
                ASSERT_NEAR(out[k * 2 + uint32_t(ch)], expected, 1e-4f) << k;
            }
        EXPECT_EQ(dsp->reset(), FMOD_OK);
        EXPECT_EQ(s_Seen.resets, 1);
        // An effect's failure is the kit's "unsupported" (80); a DSP without its state, its
        // invalid handle (36).
        s_Seen.resetResult = 5;
        EXPECT_EQ(dsp->reset(), 80);
        EXPECT_STREQ(FMOD_ErrorString(80), "The operation is not supported for this object.");
        s_Seen.resetResult = 0;
        // The DSP's user data holds the wrapper's state. It is taken away to provoke the error and
        // put back before the release, which needs it to reach the effect's release callback.
        void* state = nullptr;
        ASSERT_EQ(dsp->getUserData(&state), FMOD_OK);
        ASSERT_EQ(dsp->setUserData(nullptr), FMOD_OK);
        EXPECT_EQ(dsp->reset(), 36);
        EXPECT_STREQ(FMOD_ErrorString(36), "An invalid object handle was used.");
        ASSERT_EQ(dsp->setUserData(state), FMOD_OK);
        // Released before the next case adds its own DSP, so only one effect at a time sits on the
        // master group.
        EXPECT_EQ(dsp->release(), FMOD_OK);
        EXPECT_EQ(s_Seen.releases, 1);
    }
}

TEST_F(AudioEffectTest, ADescriptorLivesUntilItsLastWrapperAndDSPInEitherOrder)
{
    const int32_t before = AudioEffectDescriptor::LiveCount();
    // The wrapper and its DSP each hold a reference, so the descriptor has to survive whichever
    // goes first.
    for (const bool wrapperFirst : {true, false})
    {
        SCOPED_TRACE(wrapperFirst);
        // On the heap, so that the test chooses when it dies; the other two wrappers live to the
        // end of the loop body.
        AudioEffectInternal* effect = new AudioEffectInternal(EffectDefinition("Shared", &EffectGain));
        AudioEffectInternal other(EffectDefinition("Shared", &EffectGain));
        // Wrappers built from equal definitions do not share a descriptor. Only copying a wrapper
        // does.
        EXPECT_NE(other.GetDescriptor(), effect->GetDescriptor());
        AudioEffectInternal copy(*effect);
        EXPECT_EQ(copy.GetDescriptor(), effect->GetDescriptor());
        // The copy points at its own parameter definitions, not the caller's.
        EXPECT_NE(effect->GetDefinition().parameters, &s_GainParameter);
        EXPECT_STREQ(effect->GetDefinition().parameters[0].name, "Gain");
        FMOD::DSP* dsp = effect->CreateDSP(m_Kit, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dsp, nullptr);
        // Three holders: effect, copy and the DSP.
        EXPECT_EQ(effect->GetDescriptor()->refCount.load(), 3);
        // Assignment drops the reference to the old descriptor and takes one on the new. The first
        // is now held by effect and the DSP, the second by other and copy.
        copy = other;
        EXPECT_EQ(other.GetDescriptor()->refCount.load(), 2);
        if (wrapperFirst)
        {
            delete effect;
            // The DSP alone keeps the first descriptor alive; the second has its two wrappers.
            EXPECT_EQ(AudioEffectDescriptor::LiveCount(), before + 2);
            dsp->release();
        }
        else
        {
            dsp->release();
            // The mirror case: now the wrapper alone keeps the first descriptor alive.
            EXPECT_EQ(AudioEffectDescriptor::LiveCount(), before + 2);
            delete effect;
        }
        // The last holder of the first descriptor is gone. The one left belongs to other and copy,
        // which end with this pass.
        EXPECT_EQ(AudioEffectDescriptor::LiveCount(), before + 1);
    }
    EXPECT_EQ(AudioEffectDescriptor::LiveCount(), before);
}

TEST_F(AudioEffectTest, AFailingCreateGivesNoDSPAndFreesItsState)
{
    // Any nonzero result refuses the instance.
    s_Seen.createResult = 3;
    // The spatializer pass matters because such an effect has a record of its own to give back as
    // well as its state.
    for (const uint64_t flags : {uint64_t(0), uint64_t(kAudioEffectSpatializer)})
    {
        AudioEffectInternal effect(EffectDefinition("Refused", &EffectGain, flags));
        AudioSpatializerData* data = nullptr;
        EXPECT_EQ(effect.CreateDSP(m_Kit, nullptr, nullptr, nullptr, &data), nullptr);
        // The caller's pointer must not be left on a record that belonged to the refused instance.
        EXPECT_EQ(data, nullptr);
        // Only the wrapper's reference is left: the failed DSP returned its own.
        EXPECT_EQ(effect.GetDescriptor()->refCount.load(), 1);
        // An instance whose create failed never existed for the effect, so its release callback is
        // not called.
        EXPECT_EQ(s_Seen.releases, 0);
    }
    // One attempt for each set of flags, with no retry.
    EXPECT_EQ(s_Seen.creates, 2);
}

TEST_F(AudioEffectTest, EachInstanceGetsItsStateAndSpatializersTheirOwnRecord)
{
    // The host state is one record shared by all effects, so the test clears the flags again at
    // its end.
    GetSharedHostState().flags.store(SharedHostState::kUpdated | SharedHostState::kPaused);
    int effectData = 0, extra = 0;
    AudioEffectInternal effect(
        EffectDefinition("Spatial", &EffectGain, kAudioEffectSpatializer | kAudioEffectSideChainTarget));
    AudioSpatializerData* first = nullptr;
    AudioSpatializerData* second = nullptr;
    FMOD::DSP* a = effect.CreateDSP(m_Kit, &effectData, nullptr, &extra, &first);
    // Copied now because creating the second DSP overwrites the snapshot.
    const AudioEffectState seen = s_Seen.copy;
    FMOD::DSP* b = effect.CreateDSP(m_Kit, nullptr, nullptr, nullptr, &second);
    ASSERT_TRUE(a && b);
    // A literal size, so a change in the record's layout fails here.
    EXPECT_EQ(seen.recordSize, 80u);
    EXPECT_EQ(seen.hostVersion, kAudioEffectHostVersion);
    EXPECT_EQ(seen.effectData, &effectData);
    EXPECT_EQ(seen.extraData, &extra);
    EXPECT_EQ(seen.hostState, &GetSharedHostState());
    // The 3 comes from the two host flags stored at the start of the test; the side-chain bit
    // comes from the definition.
    EXPECT_EQ(seen.flags, AudioEffectState::kSideChainTarget | 3u);
    EXPECT_EQ(seen.sampleRate, GetSharedHostState().sampleRate.load());
    EXPECT_EQ(seen.descriptor, effect.GetDescriptor());
    EXPECT_EQ(seen.spatializerData, first);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Both matrices start as the identity: in a 4 by 4 matrix the indices 0, 5, 10 and 15 are the
    // diagonal.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(first->listenerMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(second->sourceMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    // A definition reading the listener data without a record of its own shares the manager's.
    AudioEffectInternal reader(EffectDefinition("Reader", &EffectGain, kAudioEffectReadsListenerData));
    AudioSpatializerData* shared = nullptr;
    FMOD::DSP* c = reader.CreateDSP(m_Kit, nullptr, nullptr, nullptr, &shared);
    // The very same address, so nothing is allocated for this instance and releasing it must leave
    // the manager's record alone.
    EXPECT_EQ(shared, &m_Manager->GetListenerData());
    for (FMOD::DSP* dsp : {a, b, c})
        dsp->release();
    GetSharedHostState().flags.store(0);
}

TEST_F(AudioEffectTest, ASideChainTargetAfterAGapSeesSilenceAndIsClearedAfterEachBlock)
{
    PlayRamp();
    // One stereo block, filled with ones so that a value the effect sees as 0 must have been
    // silenced.
    std::vector<float> sideChain(kBlock * 2, 1.0f);
    AudioEffectInternal effect(EffectDefinition("Target", &EffectGain, kAudioEffectSideChainTarget));
    FMOD::DSP* dsp = effect.CreateDSP(m_Kit, nullptr, sideChain.data(), nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    m_Manager->GetChannelGroup_FMODMaster()->addDSP(dsp, nullptr);
    SharedHostState& host = GetSharedHostState();
    // The clock is global, so its value is kept here and put back at the end.
    const uint64_t start = host.dspClock.load();
    struct Step
    {
        uint64_t skipped;  // clock ticks the target does not see before the block
        float expected;    // the side chain's first value the effect sees
    };
    // The first block follows the clock's whole history; then one block per block, then a gap.
    const Step steps[] = {{kBlock * 3, 0.0f}, {0, 1.0f}, {0, 1.0f}, {kBlock * 2, 0.0f}, {0, 1.0f}};
    // Before its first block the target has no previous tick, and the state reports 0.
    uint64_t previous = 0;
    for (const Step& step : steps)
    {
        // Moves the clock on without mixing, which is how the target comes to miss blocks.
        // Starting from 0, the first step jumps to 768 and its block ends at 1024. The second ends
        // at 1280, one block later, so its side chain is heard. The fourth jumps 512 and ends
        // three blocks after the third, so it is silenced.
        host.dspClock.fetch_add(step.skipped);
        // Filled again for every step, because the target clears the buffer after each block.
        std::fill(sideChain.begin(), sideChain.end(), 1.0f);
        Mix(kBlock);
        EXPECT_EQ(s_Seen.sideChainAtProcess, step.expected) << step.skipped;
        // The first and last values stand for the whole buffer, both channels included.
        EXPECT_EQ(sideChain[0], 0.0f);
        EXPECT_EQ(sideChain[kBlock * 2 - 1], 0.0f);
        // The tick at which the target last ran, so a skip shows as a distance of more than one
        // block between the two ticks.
        EXPECT_EQ(s_Seen.copy.previousTick, previous);
        // The master effect ahead of the target counted the block.
        previous = host.dspClock.load();
        EXPECT_EQ(s_Seen.copy.currentTick, previous);
    }
    host.dspClock.store(start);
    dsp->release();
}

namespace
{
    // Static, because the source callback hands out pointers to these records after the function
    // that filled them has returned.
    AudioEffectDefinition s_Registered[3];
    // A separate table of pointers, so that a test can drop or reorder entries without moving the
    // definitions.
    AudioEffectDefinition* s_RegisteredPointers[3];
    int32_t s_RegisteredCount = 0;
    int32_t RegisteredDefinitions(AudioEffectDefinition*** definitions)
    {
        *definitions = s_RegisteredPointers;
        return s_RegisteredCount;
    }
}

TEST_F(AudioEffectTest, TheRegistryFollowsThePluginsAndTheLookupsMatchWholeNames)
{
    // Registered ahead of "Room", which is a prefix of its name: a lookup that compared only the
    // first letters would find the wrong one.
    s_Registered[0] = EffectDefinition("RoomSpatializer", &EffectGain, kAudioEffectSpatializer);
    s_Registered[1] = EffectDefinition("Room", &EffectGain, kAudioEffectSpatializer);
    s_Registered[2] = EffectDefinition("OrderTwoDecoder", &EffectGain, kAudioEffectAmbisonicDecoder);
    for (int i = 0; i < 3; ++i)
        s_RegisteredPointers[i] = &s_Registered[i];
    s_RegisteredCount = 3;
    RegisterAudioPluginEffectSource(&RegisteredDefinitions);
    int32_t count = 0;
    // Calls the registered source and wraps each definition it returns, in the same order here.
    AudioEffectInternal** effects = AudioEffectInternal::UpdateRegisteredEffects(count);
    ASSERT_EQ(count, 3);
    AudioEffectInternal* decoder = effects[2];
    // A refresh keeps the wrappers it finds again.
    effects = AudioEffectInternal::UpdateRegisteredEffects(count);
    ASSERT_EQ(count, 3);
    // The same address, so pointers to a wrapper stay good across a refresh as long as its
    // definition is still offered.
    EXPECT_EQ(effects[2], decoder);

    struct Lookup
    {
        const char* spatializer;
        const char* decoder;
        const char* expectSpatializer;
        const char* expectDecoder;
    };
    // A null expectation means nothing is found; EXPECT_STREQ takes two null pointers as equal. An
    // empty name selects no effect.
    const Lookup lookups[] = {
        {"", "", nullptr, nullptr},
        {"Room", "OrderTwoDecoder", "Room", "OrderTwoDecoder"},
        {"RoomSpat", "OrderTwo", nullptr, nullptr},     // a prefix is not a name
        {"OrderTwoDecoder", "Room", nullptr, nullptr},  // each finds only its own kind
        {"RoomSpatializer", "", "RoomSpatializer", nullptr},
    };
    // The lookups read the manager's own settings, so these are saved here and restored after the
    // loop.
    const core::string keptSpatializer = m_Manager->m_SpatializerPlugin;
    const core::string keptDecoder = m_Manager->m_AmbisonicDecoderPlugin;
    for (const Lookup& l : lookups)
    {
        SCOPED_TRACE(l.spatializer);
        m_Manager->m_SpatializerPlugin = l.spatializer;
        m_Manager->m_AmbisonicDecoderPlugin = l.decoder;
        // Looks up by the name set above and by kind, so the decoder's name finds nothing here
        // even though it is registered.
        AudioEffectInternal* s = m_Manager->FindSpatializerEffect();
        AudioEffectInternal* d = m_Manager->FindAmbisonicDecoderEffect(kAudioEffectAmbisonicDecoder);
        EXPECT_STREQ(s ? s->GetDefinition().name : nullptr, l.expectSpatializer);
        EXPECT_STREQ(d ? d->GetDefinition().name : nullptr, l.expectDecoder);
    }
    m_Manager->m_SpatializerPlugin = keptSpatializer;
    m_Manager->m_AmbisonicDecoderPlugin = keptDecoder;

    dynamic_array<AudioEffectInternal*> spatializers(kMemTempAlloc);
    AudioEffectInternal::FindEffects(spatializers, kAudioEffectSpatializer);
    // Both spatializers match by flag, whatever name is selected; the decoder does not.
    EXPECT_EQ(spatializers.size(), 2u);

    // A plug-in's definition that is gone takes its wrapper with it; the last one moves into its place.
    s_RegisteredPointers[0] = &s_Registered[2];
    // The table now offers OrderTwoDecoder and Room, so RoomSpatializer is the one that has gone.
    s_RegisteredCount = 2;
    effects = AudioEffectInternal::UpdateRegisteredEffects(count);
    ASSERT_EQ(count, 2);
    // The decoder moved from index 2 to 0 but is the same wrapper: an index is not stable across a
    // refresh, a surviving wrapper's address is.
    EXPECT_EQ(effects[0], decoder);
    // Also keeps later tests from seeing these static definitions. With no source left the refresh
    // yields no array and a count of 0.
    UnregisterAudioPluginEffectSource(&RegisteredDefinitions);
    EXPECT_EQ(AudioEffectInternal::UpdateRegisteredEffects(count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(AudioMathTest, SmoothingCoefficientsFollowThePowerTheyApproximate)
{
    struct Case
    {
        float a, b;
    };
    // One step that covers half of the way: the share moved and the share kept are both about 0.5.
    const auto two = AudioMath::SmoothingCoefficients(0.5f, 1.0f);
    EXPECT_NEAR(two.first, 0.5f, 2e-3f);
    EXPECT_NEAR(two.second, 0.5f, 2e-3f);
    // A step count of zero or less skips the power: the first value is 1 and the second is b
    // itself, so -2 gives the pair 1 and -2.
    for (const float b : {0.0f, -2.0f})
    {
        const auto none = AudioMath::SmoothingCoefficients(0.3f, b);
        EXPECT_EQ(none.first, 1.0f);
        EXPECT_EQ(none.second, b);
    }
    for (const Case c : {Case{0.1f, 1.0f}, Case{0.9f, 3.0f}, Case{0.5f, 48.0f}, Case{0.999f, 10.0f}, Case{0.0f, 5.0f}})
    {
        SCOPED_TRACE(c.a);
        // The share still left after each of b steps that together cover a. For 0.9 in 3 steps it
        // is the cube root of 0.1, about 0.464; for a fraction of 0 it is 1, and nothing moves.
        const float f = std::pow(1.0f - c.a, 1.0f / c.b);
        const auto got = AudioMath::SmoothingCoefficients(c.a, c.b);
        EXPECT_NEAR(got.second, f, 5e-3f);
        // Holds exactly although each value is an approximation, so a filter that uses both
        // neither gains nor loses level.
        EXPECT_FLOAT_EQ(got.first + got.second, 1.0f);
    }
    // All the way in one step: nothing is left.
    EXPECT_NEAR(AudioMath::SmoothingCoefficients(1.0f, 4.0f).second, 0.0f, 1e-9f);
}

// ---- sample-provider channels ----

TEST_F(AudioEffectTest, ASampleProviderChannelPlaysEveryQueuedFrameOnce)
{
    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(2, 48000);
    const size_t live = AudioSampleProviderChannel::LiveCount();
    // An id with no provider gives no channel, and the count shows that nothing is left behind.
    EXPECT_EQ(AudioSampleProviderChannel::Create(id + 1000), nullptr);
    EXPECT_EQ(AudioSampleProviderChannel::LiveCount(), live);

    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(AudioSampleProviderChannel::LiveCount(), live + 1);
    AudioSampleProvider* provider = channel->GetProvider();
    EXPECT_TRUE(provider->GetSilencePadding());
    FMOD::Channel* kit = SoundTests::KitChannel(channel->GetChannel());
    ASSERT_NE(kit, nullptr);
    bool paused = true;
    kit->getPaused(&paused);
    // The channel is already playing when Create returns; no separate start is needed.
    EXPECT_FALSE(paused);
    float frequency = 0.0f;
    kit->getFrequency(&frequency);
    // The playing rate is the one the provider was created with.
    EXPECT_EQ(frequency, 48000.0f);

    // Frames 1..2048, each once, in order: 64 frames of silence, the first 64 faded in, and the last
    // 64 faded out where the queue runs empty (raised-cosine ramps), then silence.
    provider->SetConsumerAttached(true);
    constexpr uint32_t kFrames = 2048, kFade = AudioSampleProvider::kFadeFrames;
    // The values run from 1 / 4096 to 0.5 and differ by 1 / 4096, far more than the tolerance of
    // 1e-5. A frame lost, repeated or out of order would show outside the faded ends.
    std::vector<float> queued(2 * kFrames);
    for (uint32_t k = 0; k < kFrames; ++k)
        queued[k * 2] = queued[k * 2 + 1] = float(k + 1) / 4096.0f;
    // The whole batch has to fit in the queue at once; a partial write would shift every
    // expectation below.
    ASSERT_EQ(provider->QueueSampleFrames(queued.data(), kFrames), kFrames);
    std::vector<float> out;
    // Five blocks give 2560 frames: 64 of silence, the 2048 queued and 448 of silence after them.
    for (int block = 0; block < 5; ++block)
    {
        const std::vector<float> mixed = Mix(512);
        out.insert(out.end(), mixed.begin(), mixed.end());
    }
    EXPECT_EQ(provider->GetQueuedFrameCount(), 0u);
    // Rises from 0 at k = 0 through 0.5 at 32 to 1 at 64, given a fade of 64 frames.
    const auto fadeIn = [](uint32_t k) { return float(0.5 - 0.5 * std::cos(3.14159265358979323846 * k / kFade)); };
    for (uint32_t k = 0; k < out.size() / 2; ++k)
    {
        float expected = 0.0f;
        if (k >= kFade && k < kFade + kFrames)
        {
            // Output frame 64 is queued frame 0. The fade-out runs the same ramp backwards: queued
            // frame 1984 is scaled by the ramp at 63, and the last, 2047, by the ramp at 0, which
            // is silence.
            const uint32_t frame = k - kFade;
            expected = queued[frame * 2];
            if (frame < kFade)
                expected *= fadeIn(frame);
            else if (frame >= kFrames - kFade)
                expected *= fadeIn(kFrames - 1 - frame);
        }
        ASSERT_NEAR(out[k * 2], expected, 1e-5f) << k;
        ASSERT_NEAR(out[k * 2 + 1], expected, 1e-5f) << k;
    }

    // The system's close releases the channel's DSP and kit channel, not the channel itself.
    AudioSampleProviderChannel::ReleaseAll();
    EXPECT_EQ(channel->GetDSP(), nullptr);
    EXPECT_TRUE(channel->GetChannel().IsNull());
    EXPECT_EQ(AudioSampleProviderChannel::LiveCount(), live + 1);
    // Must still work after ReleaseAll, when the channel has neither a DSP nor a kit channel.
    AudioSampleProviderChannel::Destroy(channel);
    EXPECT_EQ(AudioSampleProviderChannel::LiveCount(), live);
    // The provider was created by the test and not by the channel, so the test removes it, after
    // the channel that reads it is gone.
    AudioSampleProvider::Remove(id);
}

TEST_F(AudioEffectTest, ASampleProviderChannelWhoseProviderIsGoneFailsEveryBlock)
{
    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(1, 48000);
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
    ASSERT_NE(channel, nullptr);
    // Cuts the channel off from its provider while its DSP keeps playing, so the read callback
    // finds nothing to read from.
    channel->ForgetProvider();
    std::vector<float> out(64, 5.0f);
    // A state made by hand around the channel's DSP, so the callback can be called directly and
    // its result seen.
    FMOD_DSP_STATE state = {channel->GetDSP(), nullptr};
    for (int block = 0; block < 3; ++block)
    {
        // Repeated to show that the failure is lasting and that a failed read leaves the channel
        // fit to be called again.
        EXPECT_EQ(AudioSampleProviderChannel::ReadCallback(&state, nullptr, out.data(), 32, 1, 1), FMOD_ERR_INTERNAL);
    }
    // The kit plays silence for the failed blocks.
    const std::vector<float> mixed = Mix(64);
    // Index 10 is the left sample of frame 5.
    EXPECT_EQ(mixed[10], 0.0f);
    AudioSampleProviderChannel::Destroy(channel);
    AudioSampleProvider::Remove(id);
}
