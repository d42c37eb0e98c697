// The mixer's own effects run through their definitions as the effect wrapper runs them, sample by
// sample against a model: fader ramps, meter holds and decay, the level that drives suspension, the
// duck's compression curve and side-chain mix, and the send and receive pair.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/AudioMixerEffects.h"

using namespace audio::mixer;

namespace
{
    // Every buffer here is interleaved stereo, so a frame is two samples and sample i belongs to
    // channel i % 2.
    constexpr int32_t kChannels = 2;

    // The remaining fields stay zero. The state only borrows both pointers, so the record and the
    // side-chain vector have to outlive it.
    AudioEffectState StateFor(void* data, float* sideChain = nullptr, uint32_t rate = 48000)
    {
        AudioEffectState state = {};
        state.effectData = data;
        state.sideChainBuffer = sideChain;
        state.sampleRate = rate;
        return state;
    }

    void Process(const AudioEffectDefinition& d, AudioEffectState& state, std::vector<float>& in,
        std::vector<float>& out)
    {
        // The filler is a value that none of the models produces, so a sample the effect fails to
        // write shows up as a mismatch instead of passing for silence.
        out.assign(in.size(), -7.0f);
        // The frame count comes from the input's size, so the input must hold whole frames. A
        // failed assertion returns from this helper alone; the calling test carries on with the
        // filler in its output.
        ASSERT_EQ(d.process(&state, in.data(), out.data(), uint32_t(in.size() / kChannels), kChannels, kChannels), 0);
    }

    std::vector<float> Steady(uint32_t frames, float value)
    {
        return std::vector<float>(size_t(frames) * kChannels, value);
    }
}

TEST(AudioMixerEffectsTest, FadersRampToTheirTargetOverOneBlockAndPassThroughNearUnity)
{
    struct Case
    {
        const char* name;
        int32_t marks;
        float target;
        bool ramps;
    };
    const Case cases[] = {
        {"ramps down", kFaderGain, 0.25f, true},
        {"ramps up to 2", kFaderGain, 2.0f, true},
        {"within 0.001 of 1 passes through", kFaderGain, 1.0009f, false},
        {"no gain mark passes through", kFaderMeter, 0.25f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The gains are set after InitFaderRecord so that it cannot overwrite them. Starting at
        // 0.5 sets the two outcomes apart: a fader that applied its old gain would halve the
        // samples, while a pass-through leaves them whole.
        FaderRecord record = {};
        InitFaderRecord(record, 48000);
        record.marks = c.marks;
        record.targetGain = c.target;
        record.currentGain = 0.5f;
        AudioEffectState state = StateFor(&record);
        const uint32_t frames = 16;
        std::vector<float> in, out;
        // All 32 samples differ, so swapped channels or a shift by a frame would be caught.
        for (uint32_t i = 0; i < frames * kChannels; ++i)
            in.push_back(0.1f + 0.01f * float(i));
        Process(EmbeddedFaderDefinition(), state, in, out);
        for (uint32_t f = 0; f < frames; ++f)
            for (int32_t ch = 0; ch < kChannels; ++ch)
            {
                const size_t i = f * kChannels + size_t(ch);
                // The ramp starts on the old gain and stops one step short of the target. For
                // target 2 the step is 1.5 / 16 = 0.09375: frame 0 plays at 0.5 and frame 15 at
                // 1.90625. Both channels of a frame share one gain.
                const float g = c.ramps ? 0.5f + float(f) * (c.target - 0.5f) / float(frames) : 1.0f;
                ASSERT_NEAR(out[i], in[i] * g, 1e-6f) << i;
            }
        // After a ramp the record holds the target exactly, free of accumulated rounding, so the
        // next block starts from there. A pass-through does not touch the stored gain.
        EXPECT_EQ(record.currentGain, c.ramps ? c.target : 0.5f);
    }
}

TEST(AudioMixerEffectsTest, MeterHoldsKeepTheirMaximumForTwoSecondsThenFallByARootOfTenASecond)
{
    // At 100 Hz two seconds are 200 frames.
    FaderRecord record = {};
    InitFaderRecord(record, 100);
    EXPECT_EQ(record.holdLength, 200);
    record.marks = kFaderMeter;
    AudioEffectState state = StateFor(&record, nullptr, 100);
    // A single frame. The right sample is negative, which shows that peaks are taken from absolute
    // values.
    std::vector<float> in = {1.0f, -0.5f}, out;
    Process(MeterFaderDefinition(), state, in, out);
    EXPECT_EQ(record.meters[0].peak, 1.0f);
    EXPECT_EQ(record.meters[1].peak, 0.5f);
    EXPECT_EQ(record.loudestPeak, 1.0f);
    const float meanSquareHold = record.meters[0].meanSquareHold;
    EXPECT_GT(meanSquareHold, 0.0f);

    // These 200 frames use up exactly the hold length: the running peak already falls while both
    // held maxima stay where they were.
    std::vector<float> silence = Steady(200, 0.0f);
    Process(MeterFaderDefinition(), state, silence, out);
    EXPECT_EQ(record.meters[0].peakHold, 1.0f);
    EXPECT_EQ(record.meters[0].meanSquareHold, meanSquareHold);
    EXPECT_LT(record.meters[0].peak, 1.0f);
    silence = Steady(100, 0.0f);
    // With the hold spent, this block is one second of pure decay, 100 frames at 100 Hz.
    Process(MeterFaderDefinition(), state, silence, out);
    // 10^(-0.5/rate) per frame by the fast power, about 10^-0.5 a second.
    const float fall = std::pow(AudioMath::FastPow10(-0.5f / 100.0f), 100.0f);
    // The fast power is an approximation, so its hundredfold product is compared loosely with the
    // true 0.316. The meters are then held tightly to that same product, because they multiply by
    // the same factor frame by frame.
    EXPECT_NEAR(fall, std::pow(10.0f, -0.5f), 0.02f);
    EXPECT_NEAR(record.meters[0].peakHold, fall, 1e-4f);
    EXPECT_NEAR(record.loudestPeakHold, record.meters[0].peakHold, 1e-7f);
    // The held mean square falls by the same factor per frame as the held peak, so the ratio to
    // its starting value is what can be compared.
    EXPECT_NEAR(record.meters[0].meanSquareHold / meanSquareHold, fall, 1e-4f);
    // Metering leaves the samples alone.
    EXPECT_EQ(out, silence);
}

TEST(AudioMixerEffectsTest, TheLevelFollowsTheLoudestChannelAndTheSuspendHoldCountsDownToZero)
{
    FaderRecord record = {};
    InitFaderRecord(record, 1000);
    record.marks = kFaderLevel;
    // The hold is counted in frames. Blocks of 100 take it from 150 to 50 and then to 0, where it
    // stops instead of going to -50.
    record.suspendHold = 150;
    AudioEffectState state = StateFor(&record, nullptr, 1000);
    std::vector<float> in, out;
    for (int i = 0; i < 100; ++i)
    {
        // The right channel is the louder one: its square is 0.25 against 0.01 on the left, and
        // the model below follows 0.25 alone.
        in.push_back(0.1f);
        in.push_back(-0.5f);
    }
    Process(MeterFaderDefinition(), state, in, out);
    float level = 0.0f;
    // The same one-pole recurrence as the meter's, one step per frame. The tiny added constant is
    // far below the tolerance.
    for (int i = 0; i < 100; ++i)
        level += (0.25f - level) * record.meanSquareCoefficient + 0.0000000000000001f;
    EXPECT_NEAR(record.level, level, 1e-7f);
    EXPECT_EQ(record.suspendHold, 50);
    Process(MeterFaderDefinition(), state, in, out);
    EXPECT_EQ(record.suspendHold, 0);
    // A negative hold means that no countdown runs, and a block must leave it as it is.
    record.suspendHold = -1;
    Process(MeterFaderDefinition(), state, in, out);
    EXPECT_EQ(record.suspendHold, -1);
}

namespace
{
    // Owns one duck instance from create to release. The state keeps a raw pointer into the side
    // vector, so that vector may be refilled but must not be resized. It is declared before the
    // state and is therefore built first.
    struct Duck
    {
        const AudioEffectDefinition& definition = DuckVolumeDefinition();
        std::vector<float> side;
        AudioEffectState state;

        explicit Duck(uint32_t frames) : side(size_t(frames) * kChannels, 0.0f), state(StateFor(nullptr, nullptr))
        {
            state.sideChainBuffer = side.data();
            EXPECT_EQ(definition.create(&state), 0);
        }
        ~Duck() { definition.release(&state); }
        void Set(int32_t index, float value) { EXPECT_EQ(definition.setFloatParameter(&state, index, value), 0); }
        // Runs a second of blocks of a steady input and side chain; returns the gain of the last sample.
        float Run(float input, float sideChain)
        {
            std::vector<float> in = Steady(uint32_t(side.size() / kChannels), input), out;
            // With blocks of 1000 frames, 48 of them make 48000 frames, one second at the default
            // rate of StateFor. That gives the envelope time to settle.
            for (int block = 0; block < 48; ++block)
            {
                // Refilled before each block, so the result does not depend on what the effect
                // leaves in the buffer.
                std::fill(side.begin(), side.end(), sideChain);
                Process(definition, state, in, out);
            }
            // A linear gain, not dB. The input must not be zero.
            return out.back() / input;
        }
    };
}

TEST(AudioMixerEffectsTest, TheDuckFollowsItsCurveOnTheMixOfSideChainAndInput)
{
    struct Case
    {
        const char* name;
        float sidechainMix, makeUp, input, sideChain;
        float gainDb;
    };
    // Threshold -10 dB, ratio 2, knee 10 dB: a level 10 dB over the threshold gives -5 dB.
    const Case cases[] = {
        {"the side chain alone ducks a quiet input", 1.0f, 0.0f, 0.01f, 1.0f, -5.0f},
        {"with mix 0 the input alone is heard", 0.0f, 0.0f, 0.01f, 1.0f, 0.0f},
        {"with mix 0 a loud input ducks itself", 0.0f, 0.0f, 1.0f, 0.0f, -5.0f},
        {"below the knee the make-up gain is all", 1.0f, 6.0f, 0.5f, 0.01f, 6.0f},
        {"the make-up gain adds to the ducking", 1.0f, 6.0f, 0.01f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Duck duck(1000);
        // Parameter 6 is the side-chain mix and 4 the make-up gain; the others keep their
        // defaults. For the last case, a side chain of 1.0 is 0 dB, 10 dB over the threshold, so
        // ratio 2 takes off 10 x (1 - 1/2) = 5 dB and the 6 dB of make-up leave 1 dB.
        duck.Set(6, c.sidechainMix);
        duck.Set(4, c.makeUp);
        EXPECT_NEAR(20.0f * std::log10(duck.Run(c.input, c.sideChain)), c.gainDb, 0.05f);
        float levels[2] = {};
        // The definition stores this callback under a generic type, so it has to be cast back to
        // its real signature before the call. Element 1 of what it fills in is the current gain in
        // dB, make-up included.
        const auto getBuffer = reinterpret_cast<int32_t (*)(AudioEffectState*, float*, int32_t)>(
            duck.definition.opaqueCallback);
        ASSERT_EQ(getBuffer(&duck.state, levels, 2), 0);
        EXPECT_NEAR(levels[1], c.gainDb, 0.05f);
    }
}

TEST(AudioMixerEffectsTest, TheDuckMovesToEachNewGainInEightFramesFromSilence)
{
    Duck duck(16);
    // No attack: the envelope jumps to the side chain's level at once.
    duck.Set(2, 0.0f);
    std::vector<float> in = Steady(16, 0.5f), out;
    // 0.01 is -40 dB, far below the threshold, so the curve asks for no reduction at all.
    std::fill(duck.side.begin(), duck.side.end(), 0.01f);
    Process(duck.definition, duck.state, in, out);
    // A fresh duck starts from gain 0; the first target (1, below the knee) is reached in 8 frames.
    for (uint32_t f = 0; f < 16; ++f)
    {
        // Unlike the fader's ramp, this one has already moved by a step on its first frame: frame
        // 0 plays at 0.125 and frame 7 reaches 1.
        const float gain = f < 8 ? float(f + 1) * 0.125f : 1.0f;
        ASSERT_NEAR(out[f * kChannels], 0.5f * gain, 1e-6f) << f;
        ASSERT_NEAR(out[f * kChannels + 1], 0.5f * gain, 1e-6f) << f;
    }
    // Parameters outside the table are ignored.
    EXPECT_EQ(duck.definition.setFloatParameter(&duck.state, 7, 1.0f), 0);
    // Valid indices run from 0 to 6, so the 7 used above is the first one outside the table.
    EXPECT_EQ(duck.definition.parameterCount, 7u);
    EXPECT_STREQ(duck.definition.parameters[3].name, "Release Time");
    EXPECT_EQ(duck.definition.parameters[1].defaultValue, 2.0f);
    // The times show on a cubic scale, the mix as a percentage; the rest as stored.
    const float scales[7] = {1, 1, 1, 1, 1, 1, 100}, exponents[7] = {1, 1, 3, 3, 1, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(duck.definition.parameters[i].displayScale, scales[i]) << i;
        EXPECT_EQ(duck.definition.parameters[i].displayExponent, exponents[i]) << i;
    }
}

TEST(AudioMixerEffectsTest, ASendRampsIntoTheSideChainThatAReceiveAdds)
{
    EffectRecord record = {};
    record.wetLevel = 0.5f;
    // The buffer starts at 0.25 instead of zero to show that the send adds to what is there and
    // does not overwrite it.
    std::vector<float> side(8, 0.25f);
    AudioEffectState send = StateFor(&record, side.data());
    std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8}, out;
    Process(SendDefinition(), send, in, out);
    EXPECT_EQ(out, in);
    // The send ramps per sample, not per frame, so the two channels of a frame get slightly
    // different levels. Sample 0 adds nothing; sample 7 adds 8 x 0.5 x 7/8 = 3.5, giving 3.75.
    for (size_t i = 0; i < side.size(); ++i)
        EXPECT_NEAR(side[i], 0.25f + in[i] * 0.5f * float(i) / 8.0f, 1e-6f) << i;
    // The level reached is stored, so a following block would start from 0.5 instead of ramping up
    // from zero again.
    EXPECT_EQ(record.sendLevel, 0.5f);

    // The receive works on the buffer the send has just filled. It adds it at full level without a
    // ramp, hence the exact comparison.
    AudioEffectState receive = StateFor(&record, side.data());
    std::vector<float> received;
    Process(ReceiveDefinition(), receive, in, received);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(received[i], in[i] + side[i]);
    // The flag tells the two ends apart: it marks an effect that others may send into.
    EXPECT_EQ(ReceiveDefinition().flags & kAudioEffectSideChainTarget, kAudioEffectSideChainTarget);
    EXPECT_EQ(SendDefinition().flags & kAudioEffectSideChainTarget, 0u);
}
