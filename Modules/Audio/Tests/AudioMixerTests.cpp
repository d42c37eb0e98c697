// Mixers written as the content tools write them, heard through the kit: steady sources played
// into their groups against a model of the group gains, mute and solo, snapshot blends, exposed
// overrides, effects and the routing of one mixer into another.
#include <cmath>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Modules/Audio/AudioAllocator.h"
#include "Modules/Audio/AudioEffectInternal.h"
#include "Modules/Audio/AudioMixerRuntime.h"
#include "Modules/Audio/Tests/MixerTestSupport.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Testing/LogCapture.h"

using namespace MixerTests;

namespace
{
    // The default block length of the fixture's mixing helpers, and the number of frames the
    // filter models step through.
    constexpr uint32_t kFrames = 64;

    // Stereo source of a steady level, given in the DSP's user data.
    FMOD_RESULT SteadyRead(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t)
    {
        // The level is read through the pointer at every callback, so the float must live as long
        // as the source is mixed. The input is ignored and two channels are written whatever the
        // caller asks for.
        FMOD::DSP* dsp = static_cast<FMOD::DSP*>(state->instance);
        void* data = nullptr;
        dsp->getUserData(&data);
        const float level = *static_cast<const float*>(data);
        for (uint32_t k = 0; k < length * 2; ++k)
            out[k] = level;
        return FMOD_OK;
    }

    // The mixer's own dB-to-gain conversion, by fast powers of two.
    float Gain(float dB)
    {
        // At -80 dB and below the gain is exactly zero, not 0.0001. Above that the same
        // approximation as the mixer's is used, since a true power could miss the tight tolerances
        // of the tests; -6 dB gives about 0.501.
        return dB <= -80.0f ? 0.0f : AudioMath::FastPow10(dB / 20.0f);
    }

    // Master, A and B under it, A1 under A; parameter i is group i's volume, 4 the pitch.
    MixerLayout FourGroups()
    {
        MixerLayout layout;
        // Each entry is a name, the index of the parent (-1 for the root) and the index of the
        // volume among the snapshot values. Tests refer to groups by their position here: 1 is A,
        // 2 is A1, 3 is B.
        layout.groups = {{"Master", -1, 0}, {"A", 0, 1}, {"A1", 1, 2}, {"B", 0, 3}};
        // Five values per snapshot, indices 0 to 4, so a value that a test appends becomes number
        // 5. The pair {2, 1} gives value 2, the volume of A1, transition type 1 on the way into
        // Quiet; values without a pair move linearly.
        layout.snapshots = {{"Start", {0.0f, -6.0f, 0.0f, -12.0f, 1.0f}},
            {"Quiet", {0.0f, -26.0f, -10.0f, -12.0f, 1.0f}, {{2, 1}}}};
        layout.exposed = {{"AVolume", 1}, {"MasterVolume", 0}};
        layout.pitchIndex = 4;
        return layout;
    }

    // Tests write a mixer, start it with EnsureInitialized, play sources into its groups with
    // PlayInto and compare mixed blocks with a model. The fixture owns the sources and assets;
    // whatever a test leaves in the two lists is cleaned up in TearDown.
    class AudioMixerTest : public SoundTests::SoundLayerTest
    {
    protected:
        void TearDown() override
        {
            // Sources go first, while the groups they play into still exist. A test that releases
            // its sources itself has to clear the list, or they would be released twice.
            for (FMOD::DSP* dsp : m_Sources)
                dsp->release();
            // This includes assets that a test has destroyed already but left in the list, so
            // Destroy must cope with a second call.
            for (MixerAsset& asset : m_Assets)
                asset.Destroy();
            SoundLayerTest::TearDown();
        }
        MixerAsset& Write(const MixerLayout& layout, const char* name = "Mixer")
        {
            m_Assets.push_back(WriteMixer(layout, name));
            return m_Assets.back();
        }
        // Plays a steady level into the kit group the mixer hands out for a group.
        void PlayInto(MixerAsset& asset, size_t group, const float* level)
        {
            // The mixer is asked by group ID, not by index, and answers with a kit group once it
            // has been started; callers run EnsureInitialized first.
            FMOD::ChannelGroup* target = asset.mixer->GetGroupChannelGroup(asset.groups[group]->m_GroupID);
            ASSERT_NE(target, nullptr);
            FMOD_DSP_DESCRIPTION desc = {};
            desc.read = &SteadyRead;
            // The kit's user data is a non-const pointer, but SteadyRead only reads through it.
            desc.userdata = const_cast<float*>(level);
            FMOD::DSP* dsp = nullptr;
            ASSERT_EQ(m_Kit->createDSP(&desc, &dsp), FMOD_OK);
            // Listed before it plays, so that TearDown releases it even if one of the assertions
            // below ends this helper early.
            m_Sources.push_back(dsp);
            FMOD::Channel* channel = nullptr;
            // Started paused, so that no block can be heard outside the target group before the
            // channel has been moved there.
            ASSERT_EQ(m_Kit->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel), FMOD_OK);
            ASSERT_EQ(channel->setChannelGroup(target), FMOD_OK);
            ASSERT_EQ(channel->setPaused(false), FMOD_OK);
            // The audio update wakes every mixer that has a playing channel (a mixer starts suspended).
            for (MixerAsset& a : m_Assets)
                if (a.mixer != nullptr && a.mixer->GetRuntime() != nullptr)
                    a.mixer->Update(0.0f);
        }
        // After one block in which the group faders ramp to their targets.
        std::vector<float> Mix(uint32_t frames = kFrames)
        {
            // The first block is thrown away: the faders change their gain in the course of it,
            // and only the block after it is steady.
            EXPECT_EQ(m_Kit->MixOutput(nullptr, frames), FMOD_OK);
            return MixRaw(frames);
        }
        std::vector<float> MixRaw(uint32_t frames = kFrames)
        {
            // Interleaved stereo. Nothing is skipped here, so the very first samples after a
            // change can be examined.
            std::vector<float> out(frames * 2);
            EXPECT_EQ(m_Kit->MixOutput(out.data(), frames), FMOD_OK);
            return out;
        }
        void ExpectSteady(const std::vector<float>& out, float expected)
        {
            // Stops at the first sample that is off, to avoid a failure for each of the remaining
            // ones.
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out[i], expected, 1e-5f) << i;
        }

        std::vector<FMOD::DSP*> m_Sources;
        // A deque, because Write returns references into it and tests hold several at once; adding
        // to the end of a deque does not move the elements already there, as a vector might.
        std::deque<MixerAsset> m_Assets;
        // Members and not locals, because the sources keep their addresses until TearDown releases
        // them.
        const float m_Level1 = 0.1f, m_Level2 = 0.2f;
    };

    // The first three flags are set on the layout; the last two say which of the two sources
    // should still be heard.
    struct RoutingCase
    {
        const char* name;
        bool muteA, soloA1, soloB;
        bool hearsA1, hearsB;
    };
}

TEST_F(AudioMixerTest, GroupsMixTheirSourcesByTheGainsMuteAndSoloOfTheirChain)
{
    // Soloing A1 has to keep its parent A open as well, or A1 could not reach the Master. In the
    // last case A1 is silent twice over: A is muted, and B holds the solo.
    const RoutingCase cases[] = {
        {"plain", false, false, false, true, true},
        {"A muted mutes A1 below it", true, false, false, false, true},
        {"A1 soloed mutes B", false, true, false, true, false},
        {"solo wins over mute elsewhere", true, false, true, false, true},
    };
    for (const RoutingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MixerLayout layout = FourGroups();
        layout.groups[1].mute = c.muteA;
        layout.groups[2].solo = c.soloA1;
        layout.groups[3].solo = c.soloB;
        MixerAsset& asset = Write(layout);
        ASSERT_TRUE(asset.mixer->EnsureInitialized());
        PlayInto(asset, 2, &m_Level1);
        PlayInto(asset, 3, &m_Level2);
        // A1 itself is at 0 dB, so its source is lowered by A alone. In the plain case that is 0.1
        // x 0.501 + 0.2 x 0.251, about 0.1003.
        const float expected = (c.hearsA1 ? m_Level1 * Gain(-6.0f) : 0.0f) +
            (c.hearsB ? m_Level2 * Gain(-12.0f) : 0.0f);
        ExpectSteady(Mix(), expected);
        // Sources of one case must not sound in the next, and the cleared list keeps TearDown from
        // releasing them again.
        for (FMOD::DSP* dsp : m_Sources)
            dsp->release();
        m_Sources.clear();
        asset.Destroy();
    }
}

TEST_F(AudioMixerTest, SnapshotsBlendOverTheirTransitionAndExposedOverridesWin)
{
    MixerAsset& asset = Write(FourGroups());
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    PlayInto(asset, 2, &m_Level1);
    ExpectSteady(Mix(), m_Level1 * Gain(-6.0f));

    // Over one second: A (linear in dB) from -6 to -26, A1 (smooth step) from 0 to -10.
    asset.mixer->TransitionToSnapshot(asset.snapshots[1], 1.0f);
    // t is the position reached, not the step. The updates below are 0.25, 0.25 and 0.5 seconds
    // long and so add up to 0.25, 0.5 and 1.
    for (const float t : {0.25f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(t);
        asset.mixer->Update(0.25f * (t == 1.0f ? 2.0f : 1.0f));
        const float a = -6.0f + t * -20.0f;
        // At t = 0.25 the smooth step gives 3 x 0.0625 - 2 x 0.015625 = 0.15625, so A1 is at about
        // -1.56 dB while A, moving linearly, is already at -11 dB.
        const float a1 = (3.0f * t * t - 2.0f * t * t * t) * -10.0f;
        ExpectSteady(Mix(), m_Level1 * Gain(a) * Gain(a1));
    }
    // Time beyond the end of the transition is dropped and the position stays at 1.
    asset.mixer->Update(1.0f);
    EXPECT_EQ(audio::mixer::GetTransitionPosition(*asset.mixer->GetRuntime()), 1.0f);

    float value = 0.0f;
    ASSERT_TRUE(asset.mixer->GetFloat("AVolume", &value));
    EXPECT_EQ(value, -26.0f);
    // The override replaces the snapshot's -26 dB for A, so the -10 dB of A1 are all that is left.
    EXPECT_TRUE(asset.mixer->SetFloat("AVolume", 0.0f));
    // A step of zero seconds hands the changed value to the faders without moving any transition
    // on.
    asset.mixer->Update(0.0f);
    ExpectSteady(Mix(), m_Level1 * Gain(-10.0f));
    EXPECT_TRUE(asset.mixer->GetFloat("AVolume", &value));
    EXPECT_EQ(value, 0.0f);
    // Cleared, the snapshot's value is back; minus infinity is no answer.
    EXPECT_TRUE(asset.mixer->ClearFloat("AVolume"));
    asset.mixer->Update(0.0f);
    EXPECT_TRUE(asset.mixer->GetFloat("AVolume", &value));
    EXPECT_EQ(value, -26.0f);
    // An override on the root at the silence floor shuts out everything below it.
    EXPECT_TRUE(asset.mixer->SetFloat("MasterVolume", -80.0f));
    asset.mixer->Update(0.0f);
    ExpectSteady(Mix(), 0.0f);

    LogCapture log;
    EXPECT_FALSE(asset.mixer->SetFloat("Nope", 1.0f));
    EXPECT_FALSE(asset.mixer->ClearFloat("Nope"));
    // One warning from each of the two failed calls.
    EXPECT_EQ(log.CountOfType(LogType_Warning), 2u);
    EXPECT_TRUE(log.Contains("Exposed name does not exist: Nope"));
    // The warning names the mixer as its context.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.instanceID, asset.mixer->GetInstanceID()) << entry.message;

    // A jump back to the start snapshot clears the overrides.
    asset.mixer->ResetToStartSnapshot();
    // No Update comes in between, so the reset itself has to pass the values on to the faders.
    // Without clearing the -80 dB on the Master this block would be silent.
    ExpectSteady(Mix(), m_Level1 * Gain(-6.0f));

    // The snapshot under way chosen again keeps its transition and only takes the new duration.
    auto position = [&] { return audio::mixer::GetTransitionPosition(*asset.mixer->GetRuntime()); };
    asset.mixer->TransitionToSnapshot(asset.snapshots[1], 1.0f);
    asset.mixer->Update(0.5f);
    asset.mixer->TransitionToSnapshot(asset.snapshots[1], 2.0f);
    // Taking the new duration does not rescale the progress made: the position stays at one half,
    // and the next half second is a quarter of the new two seconds, giving 0.75.
    EXPECT_EQ(position(), 0.5f);
    asset.mixer->Update(0.5f);
    EXPECT_EQ(position(), 0.75f);
}

TEST_F(AudioMixerTest, KitEffectsOnAGroupFilterItsSamplesUnlessBypassed)
{
    // A low or high pass on A whose cutoff is mixer parameter 5; its stereo input is a steady step.
    // With a wet level (parameter 6, in dB) the dry path around it carries the rest.
    struct FilterCase
    {
        // wetDb is stored in the snapshots in every case but has an effect only if hasWetLevel
        // connects it to the filter.
        FMOD_DSP_TYPE type;
        bool bypassGroup;
        float wetDb;
        bool hasWetLevel;
    };
    for (const FilterCase c :
        {FilterCase{FMOD_DSP_TYPE_LOWPASS, false, 0.0f, false}, FilterCase{FMOD_DSP_TYPE_HIGHPASS, false, 0.0f, false},
            FilterCase{FMOD_DSP_TYPE_LOWPASS, true, 0.0f, false}, FilterCase{FMOD_DSP_TYPE_LOWPASS, false, -6.0f, true},
            FilterCase{FMOD_DSP_TYPE_HIGHPASS, false, -12.0f, true}})
    {
        SCOPED_TRACE(int(c.type) * 1000 + int(c.bypassGroup) * 100 - int(c.wetDb));
        MixerLayout layout = FourGroups();
        // Both snapshots get the extra values, since a constant whose snapshots differ in length
        // is refused. They become parameters 5 and 6.
        for (SnapshotEntry& s : layout.snapshots)
        {
            s.values.push_back(1000.0f);
            s.values.push_back(c.wetDb);
        }
        layout.groups[1].bypassEffects = c.bypassGroup;
        layout.effects = {{c.type, 1, {5}}};
        if (c.hasWetLevel)
            layout.effects[0].wetMixLevelIndex = 6;
        // An effect without a wet level is heard fully wet.
        const float wet = c.hasWetLevel ? Gain(c.wetDb) : 1.0f;
        MixerAsset& asset = Write(layout);
        // Awake, so that a silent block lets the faders reach their gains before the filter hears anything.
        asset.mixer->m_EnableSuspend = false;
        ASSERT_TRUE(asset.mixer->EnsureInitialized());
        // The cutoff must have reached the filter from the start snapshot during initialisation,
        // before any Update or mixing.
        float cutoff = 0.0f;
        ASSERT_EQ(audio::mixer::GetEffectDSP(*asset.mixer->GetRuntime(), 0)->getParameter(0, &cutoff), FMOD_OK);
        EXPECT_EQ(cutoff, 1000.0f);
        // This is the silent block: the faders finish their ramps while the filter's memory stays
        // at zero, as the model assumes.
        MixRaw();
        PlayInto(asset, 2, &m_Level1);
        // MixRaw and not Mix, which would discard the first block and with it the filter's
        // response to the step.
        const std::vector<float> out = MixRaw();
        int32_t rate = 0;
        m_Kit->getSoftwareFormat(&rate, nullptr);
        // The coefficient of a one-pole low pass. At a rate of 48000, for instance, it is 1 -
        // e^(-0.1309), about 0.123, so the first filtered sample would be about 0.0123.
        const float a = 1.0f - std::exp(-2.0f * 3.14159265358979f * 1000.0f / float(rate));
        float y = 0.0f;
        for (uint32_t k = 0; k < kFrames; ++k)
        {
            y += a * (m_Level1 - y);
            // The high pass is what the low pass leaves over, so it starts near the full level and
            // fades.
            const float filtered = c.type == FMOD_DSP_TYPE_HIGHPASS ? m_Level1 - y : y;
            // Wet and dry are linear gains that add up to 1. At -6 dB the wet part is about 0.501
            // and the dry part 0.499.
            const float heard = wet * filtered + (1.0f - wet) * m_Level1;
            // Bypassing the group's effects removes the filter and its wet and dry mix, but the
            // group's volume still applies.
            const float expected = (c.bypassGroup ? m_Level1 : heard) * Gain(-6.0f);
            ASSERT_NEAR(out[k * 2], expected, 1e-5f) << k;
            ASSERT_NEAR(out[k * 2 + 1], expected, 1e-5f) << k;
        }
        for (FMOD::DSP* dsp : m_Sources)
            dsp->release();
        m_Sources.clear();
        asset.Destroy();
    }
}

TEST_F(AudioMixerTest, KitEffectsInARowFilterInTurnEachWithItsOwnState)
{
    // Filters on A in list order, cutoffs of 1000 Hz (parameter 5) and 3000 Hz (parameter 6); a
    // bypassed one in the chain passes its input on.
    struct Stage
    {
        // The parameter is an index into the snapshot values and stands for the cutoff: 5 for 1000
        // Hz, 6 for 3000 Hz.
        FMOD_DSP_TYPE type;
        uint32_t parameter;
        bool bypass;
    };
    const Stage low1 = {FMOD_DSP_TYPE_LOWPASS, 5, false}, high3 = {FMOD_DSP_TYPE_HIGHPASS, 6, false};
    const Stage low3 = {FMOD_DSP_TYPE_LOWPASS, 6, false}, skippedHigh1 = {FMOD_DSP_TYPE_HIGHPASS, 5, true};
    // The chains cover both orders of a pair, two filters reading the same parameter, and a
    // bypassed filter in the middle and at the head.
    const std::vector<std::vector<Stage>> chains = {{low1, high3}, {high3, low1}, {low1, high3, low3},
        {low1, skippedHigh1, high3}, {skippedHigh1, low3, high3}};
    for (size_t n = 0; n < chains.size(); ++n)
    {
        SCOPED_TRACE(n);
        const std::vector<Stage>& chain = chains[n];
        MixerLayout layout = FourGroups();
        for (SnapshotEntry& s : layout.snapshots)
        {
            s.values.push_back(1000.0f);
            s.values.push_back(3000.0f);
        }
        for (const Stage& stage : chain)
        {
            // All filters sit on group 1, which is A. The order in which they are added is the
            // order in which they must process.
            layout.effects.push_back({stage.type, 1, {stage.parameter}});
            layout.effects.back().bypass = stage.bypass;
        }
        MixerAsset& asset = Write(layout);
        asset.mixer->m_EnableSuspend = false;
        ASSERT_TRUE(asset.mixer->EnsureInitialized());
        MixRaw();
        PlayInto(asset, 2, &m_Level1);
        const std::vector<float> out = MixRaw();
        int32_t rate = 0;
        m_Kit->getSoftwareFormat(&rate, nullptr);
        // One memory per stage. Filters sharing a memory would give different samples, most
        // clearly in the chain with two low passes.
        std::vector<float> y(chain.size(), 0.0f);
        for (uint32_t k = 0; k < kFrames; ++k)
        {
            float x = m_Level1;
            for (size_t f = 0; f < chain.size(); ++f)
            {
                // A skipped stage neither changes the sample nor advances its own memory.
                if (chain[f].bypass)
                    continue;
                const float cutoff = chain[f].parameter == 5 ? 1000.0f : 3000.0f;
                const float a = 1.0f - std::exp(-2.0f * 3.14159265358979f * cutoff / float(rate));
                y[f] += a * (x - y[f]);
                // The output of a stage is the input of the next, within the same frame.
                x = chain[f].type == FMOD_DSP_TYPE_HIGHPASS ? x - y[f] : y[f];
            }
            ASSERT_NEAR(out[k * 2], x * Gain(-6.0f), 1e-5f) << k;
            ASSERT_NEAR(out[k * 2 + 1], x * Gain(-6.0f), 1e-5f) << k;
        }
        for (FMOD::DSP* dsp : m_Sources)
            dsp->release();
        m_Sources.clear();
        asset.Destroy();
    }
}

TEST_F(AudioMixerTest, AMissingPlugInIsNamedAndTheRestOfTheMixerWorks)
{
    MixerLayout layout = FourGroups();
    // Type 1001 on group B resolves to Hall, the second of the two plug-in names appended below.
    layout.effects = {{1001, 3}};
    audio::mixer::AudioMixerConstantData data = Describe(layout);
    // The length is given because a string built from the bare literal would end at the first zero
    // byte. It counts both terminators: 7 bytes for Echoes and 5 for Hall.
    for (const char c : std::string("Echoes\0Hall\0", 12))
        data.pluginEffectNameBuffer.push_back(c);
    // The constant with the plug-in names is built on a helper mixer and carried over by
    // streaming. The asset is first written with the same four groups, so its group objects still
    // match the constant it then reads.
    AudioMixer* writer = NewObject<AudioMixer>("Writer");
    writer->SetConstant(audio::mixer::BuildAudioMixerConstant(data, writer->GetAllocator(), nullptr));
    m_Assets.push_back(WriteMixer(FourGroups()));
    MixerAsset& asset = m_Assets.back();
    ReadStreamed(*asset.mixer, WriteStreamed(*writer));
    Object::DestroyObject(writer);
    // Capturing starts after the loading, so the single error counted is the one from starting the
    // mixer.
    LogCapture log;
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    EXPECT_EQ(log.CountOfType(LogType_Error), 1u);
    EXPECT_TRUE(log.Contains(
        "Audio effect Hall could not be found. Check that the project contains the correct native "
        "audio plugin libraries and that the importer settings are set up correctly."));
    // The missing effect sits on B, so B is the group that has to be shown still passing its
    // source.
    PlayInto(asset, 3, &m_Level2);
    ExpectSteady(Mix(), m_Level2 * Gain(-12.0f));

    // Letting go of the runtime mixes nothing, even on a kit that mixes at each update.
    m_Kit->setUpdateFrames(256);
    uint32_t hi = 0, before = 0, after = 0;
    // Each mixed block moves the kit's DSP clock on, so equal readings before and after show that
    // the release mixed nothing.
    m_Kit->getDSPClock(&hi, &before);
    asset.mixer->ReleaseRuntime();
    m_Kit->getDSPClock(&hi, &after);
    m_Kit->setUpdateFrames(0);
    EXPECT_EQ(before, after);
}

TEST_F(AudioMixerTest, AMixerRoutedIntoAnotherSoundsThroughItsGroupAndUnloadsWithIt)
{
    MixerAsset& outer = Write(FourGroups(), "Outer");
    MixerLayout innerLayout;
    innerLayout.groups = {{"Master", -1, 0}};
    // Here the Master's volume is value 0 and the pitch value 1.
    innerLayout.snapshots = {{"Start", {-20.0f, 1.0f}}};
    innerLayout.pitchIndex = 1;
    MixerAsset& inner = Write(innerLayout, "Inner");
    // The output has to be set before the mixer starts, because the routing is resolved then.
    // Starting the inner mixer also starts the outer one, as the check below shows.
    inner.mixer->m_OutputGroup = outer.groups[3];
    ASSERT_TRUE(inner.mixer->EnsureInitialized());
    EXPECT_NE(outer.mixer->GetRuntime(), nullptr);
    PlayInto(inner, 0, &m_Level2);
    // The gains of both mixers multiply: 0.2 x 0.1 x 0.251, about 0.005.
    ExpectSteady(Mix(), m_Level2 * Gain(-20.0f) * Gain(-12.0f));

    // Unloading the outer mixer unloads the inner one too.
    outer.mixer->Unload();
    EXPECT_EQ(outer.mixer->GetRuntime(), nullptr);
    EXPECT_EQ(inner.mixer->GetRuntime(), nullptr);
    // Unloading drops the constant along with the runtime, so such a mixer cannot simply be
    // started again. The next case relies on that for the outer mixer.
    EXPECT_EQ(inner.mixer->GetConstant(), nullptr);

    // An output whose mixer cannot start, and a loop of two mixers, route to the device instead.
    MixerAsset& lone = Write(innerLayout, "Lone");
    // The outer mixer's group object still exists, but its mixer has no constant left to start
    // from.
    lone.mixer->m_OutputGroup = outer.groups[3];
    {
        LogCapture log;
        ASSERT_TRUE(lone.mixer->EnsureInitialized());
        EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Lone, routing directly to device output."));
    }
    MixerAsset& first = Write(FourGroups(), "First");
    MixerAsset& second = Write(FourGroups(), "Second");
    // Each mixer outputs into group A of the other, so neither can be started after its target.
    // Starting the first must end with both reporting the output as invalid instead of recursing
    // without end.
    first.mixer->m_OutputGroup = second.groups[1];
    second.mixer->m_OutputGroup = first.groups[1];
    LogCapture log;
    ASSERT_TRUE(first.mixer->EnsureInitialized());
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: First, routing directly to device output."));
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Second, routing directly to device output."));
    // The inner source played on in the kit's master once its group went.
    for (FMOD::DSP* dsp : m_Sources)
        dsp->release();
    m_Sources.clear();
    PlayInto(first, 0, &m_Level1);
    // The Master is at 0 dB and the source plays directly into it, so its level arrives unchanged.
    // Any lowering would mean that the mixer still ran through a group of the other one.
    ExpectSteady(Mix(), m_Level1);
    first.mixer->Unload();
    EXPECT_EQ(second.mixer->GetRuntime(), nullptr);
}

TEST_F(AudioMixerTest, ASilentMixerSuspendsASecondAfterItsLastChannelOnceItsLevelHasFallen)
{
    MixerAsset& asset = Write(FourGroups());
    // The threshold is a mean square: 1e-8 is an amplitude of 0.0001, or -80 dB. With suspension
    // off it is zero, which a mean square cannot fall below.
    EXPECT_NEAR(asset.mixer->GetSuspendPowerThreshold(), 1e-8f, 1e-9f);
    asset.mixer->m_EnableSuspend = false;
    EXPECT_EQ(asset.mixer->GetSuspendPowerThreshold(), 0.0f);
    asset.mixer->m_EnableSuspend = true;
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    const audio::mixer::AudioMixerMemory& runtime = *asset.mixer->GetRuntime();
    // Nothing ever played: it starts suspended.
    EXPECT_TRUE(audio::mixer::IsMixerSuspended(runtime));
    PlayInto(asset, 3, &m_Level2);
    asset.mixer->Update(0.0f);
    EXPECT_FALSE(audio::mixer::IsMixerSuspended(runtime));
    int32_t rate = 0;
    m_Kit->getSoftwareFormat(&rate, nullptr);
    ExpectSteady(Mix(), m_Level2 * Gain(-12.0f));
    asset.mixer->Update(0.1f);
    // The 128 frames just mixed have counted the hold down; an Update with a channel still playing
    // sets it back to a full second of frames.
    EXPECT_EQ(audio::mixer::GetGroupMeter(runtime, 0).suspendHold, rate);
    EXPECT_NEAR(audio::mixer::GetGroupMeter(runtime, 0).level, 0.0f, 0.01f);

    // Releasing the source ends its channel. It is taken off the list as well, so that TearDown
    // does not release it again.
    m_Sources.back()->release();
    m_Sources.pop_back();
    // Half a second later the hold still runs.
    ASSERT_EQ(m_Kit->MixOutput(nullptr, uint32_t(rate / 2)), FMOD_OK);
    asset.mixer->Update(0.5f);
    EXPECT_FALSE(audio::mixer::IsMixerSuspended(runtime));
    // The hold runs by mixed frames, not by the time passed to Update. It is written as a
    // difference so that it also fits an odd rate, where half of the rate is rounded down.
    EXPECT_EQ(audio::mixer::GetGroupMeter(runtime, 0).suspendHold, rate - rate / 2);
    ASSERT_EQ(m_Kit->MixOutput(nullptr, uint32_t(rate)), FMOD_OK);
    // The mix alone brings the hold to zero, and the surplus half second does not take it below.
    EXPECT_EQ(audio::mixer::GetGroupMeter(runtime, 0).suspendHold, 0);
    EXPECT_LT(audio::mixer::GetGroupMeter(runtime, 0).level, 1e-8f);
    // Suspending is decided in Update, and needs both the hold used up and the level under the
    // threshold. The hold then becomes -1, the value that is not counted down.
    asset.mixer->Update(0.5f);
    EXPECT_TRUE(audio::mixer::IsMixerSuspended(runtime));
    EXPECT_EQ(audio::mixer::GetGroupMeter(runtime, 0).suspendHold, -1);
    asset.mixer->Wake();
    EXPECT_FALSE(audio::mixer::IsMixerSuspended(runtime));

    // Without suspension it never stops.
    MixerAsset& awake = Write(FourGroups(), "Awake");
    awake.mixer->m_EnableSuspend = false;
    ASSERT_TRUE(awake.mixer->EnsureInitialized());
    // Two silent seconds, twice the hold after which the first mixer could suspend.
    ASSERT_EQ(m_Kit->MixOutput(nullptr, uint32_t(rate * 2)), FMOD_OK);
    awake.mixer->Update(2.0f);
    EXPECT_FALSE(audio::mixer::IsMixerSuspended(*awake.mixer->GetRuntime()));
}

TEST_F(AudioMixerTest, AChannelDeepInTheGroupTreeKeepsTheMixerAwake)
{
    // Twenty groups, each under the one before: a source playing in the last one keeps the mixer
    // from suspending.
    static std::vector<std::string> names;
    // The layout stores bare pointers to these strings, so all names are made before the first
    // pointer is taken; growing the vector later could move them. Being static, the vector keeps
    // its contents if the test is repeated, hence the clearing.
    names.clear();
    for (int i = 0; i < 20; ++i)
        names.push_back("G" + std::to_string(i));
    MixerLayout layout;
    // The first group gets parent -1 and becomes the root; each later one hangs below its
    // predecessor. All share volume 0, which is 0 dB.
    for (int i = 0; i < 20; ++i)
        layout.groups.push_back({names[size_t(i)].c_str(), i - 1, 0});
    layout.snapshots = {{"Start", {0.0f, 1.0f}}};
    layout.pitchIndex = 1;
    MixerAsset& asset = Write(layout);
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    const audio::mixer::AudioMixerMemory& runtime = *asset.mixer->GetRuntime();
    EXPECT_TRUE(audio::mixer::IsMixerSuspended(runtime));
    // The channel sits nineteen levels below the root, so the search for playing channels has to
    // go down the whole tree and not just to the direct children.
    PlayInto(asset, 19, &m_Level1);
    asset.mixer->Update(0.0f);
    EXPECT_FALSE(audio::mixer::IsMixerSuspended(runtime));
}

TEST_F(AudioMixerTest, StoredConstantsRoundTripAndDamagedOnesAreRefused)
{
    MixerAsset& asset = Write(FourGroups());
    ASSERT_NE(asset.mixer->GetConstant(), nullptr);
    audio::mixer::AudioMixerConstantData read;
    audio::mixer::DescribeAudioMixerConstant(*asset.mixer->GetConstant(), read);
    const audio::mixer::AudioMixerConstantData written = Describe(FourGroups());
    ASSERT_EQ(read.groups.size(), written.groups.size());
    EXPECT_EQ(read.groups[2].value.parentConstantIndex, 1);
    EXPECT_EQ(read.snapshots[1].values[1], -26.0f);
    // Transition types are stored as a list of the exceptions, so entry 0 is the one pair given
    // for Quiet and not the type of value 0.
    EXPECT_EQ(read.snapshots[1].transitionTypes[0], 1u);
    // Exposed names are kept as hashes, so a lookup by name has to hash it in the same way.
    EXPECT_EQ(read.exposedParameterNames[0], audio::mixer::HashMixerName("AVolume"));
    // The group names lie one after another, each with its terminator: 7 + 2 + 3 + 2 = 14 bytes.
    EXPECT_EQ(std::string(read.groupNameBuffer.begin(), read.groupNameBuffer.end()),
        std::string("Master\0A\0A1\0B\0", 14));

    // Each entry makes a single change to a valid description, so a refusal can be put down to
    // that change alone. The lambdas capture nothing and therefore convert to plain function
    // pointers.
    struct Damage
    {
        const char* name;
        void (*apply)(audio::mixer::AudioMixerConstantData&);
    };
    // The layout has five values, so 4 is the last valid index and the exposed index 5 is the
    // nearest wrong one. The parent loop joins A and A1 while the Master stays a proper root, so
    // checking for a root is not enough to find it.
    const Damage damages[] = {
        {"a GUID short", [](audio::mixer::AudioMixerConstantData& d) { d.groupGUIDs.pop_back(); }},
        {"a parent loop",
            [](audio::mixer::AudioMixerConstantData& d) {
                d.groups[1].value.parentConstantIndex = 2;
                d.groups[2].value.parentConstantIndex = 1;
            }},
        {"a second root", [](audio::mixer::AudioMixerConstantData& d) { d.groups[3].value.parentConstantIndex = -1; }},
        {"a volume past the values",
            [](audio::mixer::AudioMixerConstantData& d) { d.groups[3].value.volumeIndex = 9; }},
        {"snapshots of two lengths", [](audio::mixer::AudioMixerConstantData& d) { d.snapshots[1].values.pop_back(); }},
        {"an exposed index past the values",
            [](audio::mixer::AudioMixerConstantData& d) { d.exposedParameterIndices[0] = 5; }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        audio::mixer::AudioMixerConstantData data = Describe(FourGroups());
        damage.apply(data);
        core::string error;
        // A refusal returns null along with a reason. Other tests here pass null for the text, so
        // it is optional.
        EXPECT_EQ(audio::mixer::BuildAudioMixerConstant(data, asset.mixer->GetAllocator(), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }

    // Without a constant the mixer stays uninitialised and says so on update.
    AudioMixer* empty = NewObject<AudioMixer>("Empty");
    LogCapture log;
    empty->Update(0.1f);
    EXPECT_TRUE(log.Contains("Mixer is not initialized"));
    EXPECT_EQ(empty->GetRuntime(), nullptr);
    // Writing without a constant logs an error but still yields bytes that can be read back, as
    // the next part does.
    const dynamic_array<uint8_t> bytes = WriteStreamed(*empty);
    EXPECT_TRUE(log.Contains("Unable to generate valid runtime data for serialization of AudioMixer: Empty."));
    Object::DestroyObject(empty);

    // What it wrote reads back as an empty constant, written again as it came without the error;
    // the mixer still cannot start.
    AudioMixer* reread = NewObject<AudioMixer>("Reread");
    ReadStreamed(*reread, bytes);
    // The constant now exists but has no groups, so a null check alone does not tell whether a
    // mixer can start.
    ASSERT_NE(reread->GetConstant(), nullptr);
    EXPECT_EQ(0u, reread->GetConstant()->numGroups);
    // A new capture, so that the messages collected above do not count against the second writing.
    LogCapture again;
    EXPECT_EQ(bytes.size(), WriteStreamed(*reread).size());
    EXPECT_EQ(0u, again.Count()) << again.ConsoleText();
    reread->Update(0.1f);
    EXPECT_TRUE(again.Contains("Mixer is not initialized"));
    EXPECT_EQ(reread->GetRuntime(), nullptr);
    Object::DestroyObject(reread);
}

TEST_F(AudioMixerTest, ASendFeedsTheReceiveOfAnotherGroupAtItsWetLevel)
{
    // A1 sends at parameter 5 (dB) into a receive on B; a send whose target has no buffer is dropped.
    MixerLayout layout = FourGroups();
    // Appended to both snapshots, the level becomes parameter 5.
    for (SnapshotEntry& s : layout.snapshots)
        s.values.push_back(-6.0f);
    // The last number of each send is the index of its target in this same list. The first send
    // aims at effect 0, the receive; the second aims at effect 3, which has no side-chain buffer.
    layout.effects = {{-4, 3}, {-3, 2, {}, 5, false, 0}, {-3, 2, {}, 5, false, 3}, {-2, 1}};
    MixerAsset& asset = Write(layout);
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    const audio::mixer::AudioMixerMemory& runtime = *asset.mixer->GetRuntime();
    EXPECT_NE(audio::mixer::GetEffectDSP(runtime, 0), nullptr);
    EXPECT_NE(audio::mixer::GetEffectDSP(runtime, 1), nullptr);
    // The dropped send leaves a null entry, so the indices of the other effects do not shift.
    EXPECT_EQ(audio::mixer::GetEffectDSP(runtime, 2), nullptr);
    // Both ends must share one buffer, or what the send writes would not reach the receive.
    EXPECT_EQ(audio::mixer::GetEffectRecord(runtime, 1).sideChainBuffer,
        audio::mixer::GetEffectRecord(runtime, 0).sideChainBuffer);
    // The expected sum is 0.1 x 0.501 by way of A, plus 0.1 x 0.501 x 0.251 by way of the send and
    // B, about 0.0627.
    PlayInto(asset, 2, &m_Level1);
    // A1 sits in A (-6 dB); B (-12 dB) hears the pre-fader send of A1 at -6 dB.
    ExpectSteady(Mix(), m_Level1 * Gain(-6.0f) + m_Level1 * Gain(-6.0f) * Gain(-12.0f));
}

TEST_F(AudioMixerTest, ADuckTakesItsSevenParametersFromTheMixerAndDucksBySideChain)
{
    // A duck on B reads parameters 5..11; A1 sends into it at 0 dB (parameter 12).
    MixerLayout layout = FourGroups();
    // In order these are the threshold, ratio, attack, release, make-up, knee and side-chain mix
    // of the duck, followed by the level of the send. They take indices 5 to 12.
    for (SnapshotEntry& s : layout.snapshots)
        s.values.insert(s.values.end(), {-20.0f, 4.0f, 0.0f, 0.3f, 0.0f, 0.0f, 1.0f, 0.0f});
    // The duck comes first and is effect 0, the index the send names as its target.
    layout.effects = {{-5, 3, {5, 6, 7, 8, 9, 10, 11}}, {-3, 2, {}, 12, false, 0}};
    MixerAsset& asset = Write(layout);
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    FMOD::DSP* duck = audio::mixer::GetEffectDSP(*asset.mixer->GetRuntime(), 0);
    ASSERT_NE(duck, nullptr);
    float ratio = 0.0f;
    // Parameter 1 is the ratio. The snapshot gives 4 where the duck's own default is 2, so the
    // value must have come from the mixer.
    ASSERT_EQ(duck->getParameter(1, &ratio), FMOD_OK);
    EXPECT_EQ(ratio, 4.0f);
    const float loud = 1.0f;
    PlayInto(asset, 2, &loud);
    PlayInto(asset, 3, &m_Level2);
    // No attack and no knee: the mean square of the side chain (0 dB) is 20 dB over the threshold,
    // and at ratio 4 the duck takes 20 x (1 - 1/4) = 15 dB off B.
    const std::vector<float> out = Mix(1024);
    // The source in A1 is heard through A as well, so the ducked B is a small part of the sum:
    // 0.501 + 0.2 x 0.178 x 0.251, about 0.510.
    const float expected = loud * Gain(-6.0f) + m_Level2 * std::pow(10.0f, -15.0f / 20.0f) * Gain(-12.0f);
    // Just the last sample is compared, so the ramps and the envelope have two blocks of 1024
    // frames to settle.
    EXPECT_NEAR(out.back(), expected, 1e-4f);
}

namespace
{
    // Static, because the registry is given pointers to these and they have to stay valid for as
    // long as the source is registered.
    AudioEffectDefinition s_HallDefinition;
    AudioEffectDefinition* s_HallPointer = &s_HallDefinition;

    // Hands out an array of definition pointers and returns its length, here one.
    int32_t HallSource(AudioEffectDefinition*** definitions)
    {
        *definitions = &s_HallPointer;
        return 1;
    }
}

TEST_F(AudioMixerTest, ARegisteredPlugInGetsASideChainAndHearsItsGroupMuted)
{
    // Reset at the start, so nothing is left over if the test is repeated. No callbacks are set:
    // this test is about how the plug-in is connected, not about what it sounds like.
    s_HallDefinition = AudioEffectDefinition{};
    s_HallDefinition.definitionSize = sizeof(AudioEffectDefinition);
    s_HallDefinition.parameterDefinitionSize = sizeof(AudioEffectParameterDefinition);
    s_HallDefinition.flags = kAudioEffectSideChainTarget;
    strcpy(s_HallDefinition.name, "Hall");
    // Registered before the mixer starts, since plug-ins are looked up by name at that point; the
    // test above shows what happens to a name that is not found.
    RegisterAudioPluginEffectSource(&HallSource);
    MixerLayout layout = FourGroups();
    layout.groups[3].mute = true;
    layout.effects = {{1001, 3}};
    audio::mixer::AudioMixerConstantData data = Describe(layout);
    for (const char c : std::string("Echoes\0Hall\0", 12))
        data.pluginEffectNameBuffer.push_back(c);
    // The plug-in asks for a side chain through its flag, and the constant states how many such
    // buffers there are.
    data.numSideChainBuffers = 1;
    AudioMixer* writer = NewObject<AudioMixer>("Writer");
    writer->SetConstant(audio::mixer::BuildAudioMixerConstant(data, writer->GetAllocator(), nullptr));
    m_Assets.push_back(WriteMixer(FourGroups()));
    MixerAsset& asset = m_Assets.back();
    ReadStreamed(*asset.mixer, WriteStreamed(*writer));
    Object::DestroyObject(writer);
    {
        LogCapture log;
        ASSERT_TRUE(asset.mixer->EnsureInitialized());
        EXPECT_EQ(log.CountOfType(LogType_Error), 0u);
    }
    const audio::mixer::AudioMixerMemory& runtime = *asset.mixer->GetRuntime();
    FMOD::DSP* dsp = audio::mixer::GetEffectDSP(runtime, 0);
    ASSERT_NE(dsp, nullptr);
    EXPECT_NE(audio::mixer::GetEffectRecord(runtime, 0).sideChainBuffer, nullptr);
    // The user data of a plug-in's DSP is its effect state, which gives access to what the plug-in
    // itself would see.
    void* data0 = nullptr;
    ASSERT_EQ(dsp->getUserData(&data0), FMOD_OK);
    AudioEffectState* state = static_cast<AudioEffectState*>(data0);
    ASSERT_NE(state, nullptr);
    // The plug-in and its effect record must refer to the same buffer, since a send finds it
    // through the record.
    EXPECT_EQ(state->sideChainBuffer, audio::mixer::GetEffectRecord(runtime, 0).sideChainBuffer);
    // B is muted: its sources go to the parked group and its plug-in is told.
    EXPECT_EQ(state->flags & 4u, 4u);
    // The bit must survive mixing and not just be set once at the start.
    Mix();
    EXPECT_EQ(state->flags & 4u, 4u);
    // The mixer goes before its plug-in is unregistered, because its DSP still uses the
    // definition. Taking it off the list keeps TearDown from destroying it again.
    asset.Destroy();
    m_Assets.pop_back();
    UnregisterAudioPluginEffectSource(&HallSource);
    // The registry lets go of the plug-in's wrapper, which later tests would otherwise find.
    int32_t count = 0;
    AudioEffectInternal::UpdateRegisteredEffects(count);
}

// The mixer's allocator: the engine heap under its owner's label, reported as the audio allocator's.
TEST(AudioHeapAllocator, AllocatesUnderItsLabelAndReportsAsTheAudioAllocator)
{
    audio::memory::HeapAllocator allocator(kMemAudio);
    // The alignment asked for is larger than a heap block usually has by itself, so the check
    // below does not pass by luck alone.
    void* block = allocator.Allocate(100, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    allocator.Deallocate(block);
    // Null is accepted and ignored, as with free.
    allocator.Deallocate(nullptr);

    LogCapture capture;
    // Counts the fatal action, so the test can go on past it and look at the result.
    ScopedFatalActionCounter fatal;
    // Adding more than 100 bytes to this size would wrap round to a small number. The allocator
    // has to notice this and return null instead of a block that is far too short.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 100, 16), nullptr);
    EXPECT_EQ(fatal.Count(), 1);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Overflow in memory allocator.");
    EXPECT_EQ(entries[0].file, "Modules/Audio/Public/AudioAllocator");
}
