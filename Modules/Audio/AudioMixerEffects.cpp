/*
 * Processes interleaved float blocks for the mixer's built-in effects and publishes each effect as
 * a definition that a wrapper can turn into a DSP. The process callbacks find their state through
 * effectData and meet in side-chain buffers: a send adds its signal to one, and a receive or duck
 * reads it. New gains and send levels arrive as targets and are ramped across a block, while the
 * duck moves its gain over eight frames, which avoids audible jumps. Faders measure their output
 * after the gain. A fader record needs InitFaderRecord before it is metered or levelled, because a
 * zeroed record has no smoothing coefficients.
 */
#include "Modules/Audio/AudioMixerEffects.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Allocator/MemoryMacros.h"

namespace audio
{
    namespace mixer
    {
        namespace
        {
            // Added to values that decay, so that in silence they settle at a tiny positive number
            // instead of sinking into denormals, which many processors handle much more slowly.
            constexpr float kDenormalGuard = 0.0000000000000001f;

            // 1 - (1 - x)^(1/n), or 1 for n <= 0.
            float Smoothing(float x, float n)
            {
                return n > 0.0f ? AudioMath::SmoothingCoefficients(x, n).first : 1.0f;
            }

            float AbsoluteValue(float x)
            {
                return x < 0.0f ? -x : x;
            }

            // out[i] = in[i] * gain for count values, four at a time where the processor has SSE2.
            void Scale(const float* in, float* out, size_t count, float gain)
            {
                // The index is shared by both loops: the vector loop stops when fewer than four
                // values are left and the plain loop takes over there. With count = 10 the first
                // handles 0 to 7 and the second 8 and 9. Without SSE2 the plain loop does
                // everything.
                size_t i = 0;
#if defined(__SSE2__)
                const __m128 g = _mm_set1_ps(gain);
                // Unaligned loads and stores are used because nothing here demands aligned
                // buffers. Each group of four is read before it is written, so in and out may be
                // the same buffer.
                for (; i + 4 <= count; i += 4)
                    _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i), g));
#endif
                for (; i < count; ++i)
                    out[i] = in[i] * gain;
            }

            // Holds keep their maximum for the hold length, then decay.
            void Hold(float value, float& hold, int32_t& counter, const FaderRecord& record)
            {
                // An equal value does not restart the hold, so a steady signal lets the counter
                // run out. The hold then dips slightly below the value and is raised again on the
                // next call, which restarts the counter.
                if (value > hold)
                {
                    hold = value;
                    counter = record.holdLength;
                }
                else if (counter > 0)
                    --counter;
                else
                    hold = hold * record.holdDecay + kDenormalGuard;
            }

            // Updates the per-channel meters from the finished output, then publishes the loudest
            // channel's figures. The record's coefficients are per frame, so this must see each
            // frame once. A meter keeps its state from block to block in the record.
            void Meter(FaderRecord& record, const float* out, uint32_t frames, int32_t channels)
            {
                // The record has room for kMeterChannels meters, so further channels are left out
                // of the figures. The sample index below still steps by the real channel count, or
                // the frames would be read out of line.
                const int32_t metered = channels < kMeterChannels ? channels : kMeterChannels;
                for (uint32_t f = 0; f < frames; ++f)
                {
                    float peak = 0.0f, peakHold = 0.0f, meanSquare = 0.0f, meanSquareHold = 0.0f;
                    for (int32_t c = 0; c < metered; ++c)
                    {
                        ChannelMeter& m = record.meters[c];
                        const float x = out[size_t(f) * size_t(channels) + size_t(c)];
                        // One-pole smoothing of the squared sample: the mean moves a fixed
                        // fraction of the remaining distance. With a mean of 0, a sample of 0.5
                        // and a coefficient of 0.1, it becomes 0.025.
                        m.meanSquare += (x * x - m.meanSquare) * record.meanSquareCoefficient + kDenormalGuard;
                        Hold(m.meanSquare, m.meanSquareHold, m.meanSquareHoldCounter, record);
                        const float a = AbsoluteValue(x);
                        // The peak rises at once and falls gradually. Its hold is updated
                        // afterwards, so it sees this frame's peak.
                        m.peak = a >= m.peak ? a : m.peak * record.peakDecay + kDenormalGuard;
                        Hold(m.peak, m.peakHold, m.peakHoldCounter, record);
                        peak = m.peak > peak ? m.peak : peak;
                        peakHold = m.peakHold > peakHold ? m.peakHold : peakHold;
                        meanSquare = m.meanSquare > meanSquare ? m.meanSquare : meanSquare;
                        meanSquareHold = m.meanSquareHold > meanSquareHold ? m.meanSquareHold : meanSquareHold;
                    }
                    record.loudestPeak = peak;
                    record.loudestPeakHold = peakHold;
                    record.loudestMeanSquare = meanSquare;
                    record.loudestMeanSquareHold = meanSquareHold;
                }
            }

            // Smooths the square of the loudest channel into the level that UpdateAudioMixer
            // compares with its suspend threshold. Unlike Meter it looks at all channels, so sound
            // beyond the metered ones still counts.
            void TrackLevel(FaderRecord& record, const float* out, uint32_t frames, int32_t channels)
            {
                for (uint32_t f = 0; f < frames; ++f)
                {
                    float loudest = 0.0f;
                    for (int32_t c = 0; c < channels; ++c)
                    {
                        const float a = AbsoluteValue(out[size_t(f) * size_t(channels) + size_t(c)]);
                        loudest = a > loudest ? a : loudest;
                    }
                    record.level += (loudest * loudest - record.level) * record.meanSquareCoefficient + kDenormalGuard;
                }
                // Counts the wake hold down by whole blocks and stops at zero, since
                // UpdateAudioMixer suspends on exactly zero. With 300 frames left, a block of 1024
                // gives 0, not -724. The -1 that marks a suspended mixer fails the test and is
                // left alone.
                if (record.suspendHold > 0)
                {
                    const int32_t left = record.suspendHold - int32_t(frames);
                    record.suspendHold = left > 0 ? left : 0;
                }
            }

            // Applies the gain, then meters and tracks the result as the record's marks ask. It
            // serves both fader definitions; the record passed as effectData decides what is done.
            // A missing record makes it a plain copy.
            int32_t FaderProcess(AudioEffectState* state, float* in, float* out, uint32_t frames, int32_t channels,
                int32_t)
            {
                FaderRecord* record = static_cast<FaderRecord*>(state->effectData);
                // A channel count of zero or less becomes zero before the cast, which would
                // otherwise turn a negative count into a huge size.
                const size_t count = size_t(frames) * size_t(channels > 0 ? channels : 0);
                if (record == nullptr || channels <= 0)
                {
                    // memmove is used rather than memcpy because the host may process in place,
                    // with in and out overlapping.
                    std::memmove(out, in, count * sizeof(float));
                    return 0;
                }
                const float target = record->targetGain;
                // A target within 0.001 of one counts as unity and takes the copy below. The test
                // on frames keeps the step's division away from zero.
                if ((record->marks & kFaderGain) && AbsoluteValue(target - 1.0f) >= 0.001f && frames > 0)
                {
                    float g = record->currentGain;
                    // The ramp starts at the old gain and stops one step short of the target. From
                    // 0 to 1 over four frames the gains are 0, 0.25, 0.5 and 0.75, and the next
                    // block starts at 1.
                    const float step = (target - g) / float(frames);
                    // At its target the gain stays put frame after frame (g + 0 is g, but for -0).
                    if (step == 0.0f && !std::signbit(g))
                        Scale(in, out, count, g);
                    else
                        for (uint32_t f = 0; f < frames; ++f, g += step)
                            for (int32_t c = 0; c < channels; ++c)
                                out[size_t(f) * size_t(channels) + size_t(c)] =
                                    in[size_t(f) * size_t(channels) + size_t(c)] * g;
                    // Stores the target itself rather than the summed gain, so rounding in the
                    // additions does not carry into the next block and a settled gain gives a step
                    // of exactly zero.
                    record->currentGain = target;
                }
                else
                    std::memmove(out, in, count * sizeof(float));
                if (record->marks & kFaderMeter)
                    Meter(*record, out, frames, channels);
                if (record->marks & kFaderLevel)
                    TrackLevel(*record, out, frames, channels);
                return 0;
            }

            // Adds the side-chain buffer to the input sample by sample. Without a buffer the input
            // passes through unchanged.
            int32_t ReceiveProcess(AudioEffectState* state, float* in, float* out, uint32_t frames, int32_t channels,
                int32_t)
            {
                const size_t count = size_t(frames) * size_t(channels > 0 ? channels : 0);
                const float* side = state->sideChainBuffer;
                for (size_t i = 0; i < count; ++i)
                    out[i] = in[i] + (side != nullptr ? side[i] : 0.0f);
                return 0;
            }

            // Passes the signal through and adds a scaled copy to the target's side-chain buffer.
            // It accumulates instead of overwriting, so several sends can feed one target.
            int32_t SendProcess(AudioEffectState* state, float* in, float* out, uint32_t frames, int32_t channels,
                int32_t)
            {
                const size_t count = size_t(frames) * size_t(channels > 0 ? channels : 0);
                std::memmove(out, in, count * sizeof(float));
                EffectRecord* record = static_cast<EffectRecord*>(state->effectData);
                float* side = state->sideChainBuffer;
                // An empty block must leave here, before the step is divided by count.
                if (record == nullptr || side == nullptr || count == 0)
                    return 0;
                // wetLevel is written by ApplyEffects and read once for the block, so the whole
                // ramp heads for one value even if the main thread stores another meanwhile.
                const float target = record->wetLevel;
                float level = record->sendLevel;
                // The ramp advances per sample, not per frame, so neighbouring channels of a frame
                // differ by one step. It ends at the target after count samples, and sendLevel
                // keeps that end for the next block.
                const float step = (target - level) / float(count);
                for (size_t i = 0; i < count; ++i, level += step)
                    side[i] += out[i] * level;
                record->sendLevel = target;
                return 0;
            }

            // ---- Duck Volume ----

            enum
            {
                // These values index DuckState::parameters and must keep the order of the table in
                // DuckParameters.
                kThreshold,
                kRatio,
                kAttack,
                kRelease,
                kMakeUp,
                kKnee,
                kSidechainMix,
            };

            AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, const char* description,
                float minimum, float maximum, float defaultValue, float displayScale = 1.0f,
                float displayExponent = 1.0f)
            {
                // Zeroing the whole struct first leaves a terminator after the names, as strncpy
                // writes none when the source fills the space it is given. The description is kept
                // as a pointer, so it must outlive the definition; string literals do.
                AudioEffectParameterDefinition p = {};
                std::strncpy(p.name, name, sizeof(p.name) - 1);
                std::strncpy(p.unit, unit, sizeof(p.unit) - 1);
                p.description = description;
                p.minimum = minimum;
                p.maximum = maximum;
                p.defaultValue = defaultValue;
                p.displayScale = displayScale;
                p.displayExponent = displayExponent;
                return p;
            }

            AudioEffectParameterDefinition* DuckParameters()
            {
                // Built once, on first use, and shared by the definition and DuckCreate. An
                // entry's position is its parameter number, so reordering rows changes which
                // setting DuckProcess reads.
                static AudioEffectParameterDefinition parameters[kDuckParameterCount] = {
                    DuckParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f,
                        -10.0f),
                    DuckParameter("Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f),
                    DuckParameter("Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f,
                        1.0f, 3.0f),
                    DuckParameter("Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f,
                        1.0f, 3.0f),
                    DuckParameter("Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f),
                    DuckParameter("Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f),
                    DuckParameter("Sidechain Mix", "%",
                        "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain "
                        "signal.",
                        0.0f, 1.0f, 1.0f, 100.0f),
                };
                return parameters;
            }

            int32_t DuckCreate(AudioEffectState* state)
            {
                DuckState* duck = static_cast<DuckState*>(LUDEX_MALLOC_ALIGNED(kMemAudio, sizeof(DuckState), 4));
                // Zeroed gain and counter make the first processed frame work out a target at
                // once, and the gain then rises from silence to it over eight frames.
                std::memset(duck, 0, sizeof(DuckState));
                // A zero ratio would make the slope infinite: start on the defaults until the mixer sends its values.
                const AudioEffectParameterDefinition* parameters = DuckParameters();
                for (int32_t i = 0; i < kDuckParameterCount; ++i)
                    duck->parameters[i] = parameters[i].defaultValue;
                state->effectData = duck;
                return 0;
            }

            int32_t DuckRelease(AudioEffectState* state)
            {
                LUDEX_FREE(kMemAudio, state->effectData);
                state->effectData = nullptr;
                return 0;
            }

            int32_t DuckSetFloat(AudioEffectState* state, int32_t index, float value)
            {
                DuckState* duck = static_cast<DuckState*>(state->effectData);
                // An index outside the table is ignored and still reported as success. Values are
                // stored as given, without clamping to the declared minimum and maximum.
                if (duck != nullptr && index >= 0 && index < kDuckParameterCount)
                    duck->parameters[index] = value;
                return 0;
            }

            // Either output pointer may be null when the caller does not want it. The text is set
            // to an empty string, and 1 is returned for a missing state or a bad index.
            int32_t DuckGetFloat(AudioEffectState* state, int32_t index, float* value, char* text)
            {
                const DuckState* duck = static_cast<const DuckState*>(state->effectData);
                if (duck == nullptr || index < 0 || index >= kDuckParameterCount)
                    return 1;
                if (value != nullptr)
                    *value = duck->parameters[index];
                if (text != nullptr)
                    text[0] = '\0';
                return 0;
            }

            // The share of the remaining distance that the envelope covers per update, chosen so
            // that about 1% is left after n updates. For 0.1 s at 48000 Hz with two channels, n is
            // 9600. A time of zero gives 1, which follows the detector immediately.
            float TimeCoefficient(float seconds, uint32_t sampleRate, int32_t channels)
            {
                const float n = seconds * float(sampleRate) * float(channels);
                return n > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / n) : 1.0f;
            }

            // Follows the loudest channel's power, turns it into a gain through a threshold, ratio
            // and knee, and applies the same gain to all channels of a frame so their balance is
            // kept. Powers are compared as ratios, which saves a logarithm outside the knee.
            int32_t DuckProcess(AudioEffectState* state, float* in, float* out, uint32_t frames, int32_t channels,
                int32_t)
            {
                DuckState* duck = static_cast<DuckState*>(state->effectData);
                const size_t stride = size_t(channels > 0 ? channels : 0);
                if (duck == nullptr || stride == 0)
                {
                    std::memmove(out, in, size_t(frames) * stride * sizeof(float));
                    return 0;
                }
                const float* p = duck->parameters;
                const float attack = TimeCoefficient(p[kAttack], state->sampleRate, channels);
                const float release = TimeCoefficient(p[kRelease], state->sampleRate, channels);
                const float makeUp = std::pow(10.0f, 0.05f * p[kMakeUp]);
                // The knee's edges as power ratios to the threshold. A knee of 10 dB gives 0.1 and
                // 10, so the curve bends from 10 dB under the threshold to 10 dB over it.
                const float below = std::pow(10.0f, -0.1f * p[kKnee]);
                const float above = 1.0f / below;
                // The reciprocal of the threshold's power, so that multiplying by the envelope
                // gives 1 exactly at the threshold. At -10 dB it is 10.
                const float threshold = std::pow(10.0f, -0.1f * p[kThreshold]);
                // The half turns a power ratio into an amplitude gain. With ratio 2 the slope is
                // -0.25: a signal 20 dB over has r = 100, and 100^-0.25 is about 0.316, or -10 dB,
                // leaving 10 dB over.
                const float slope = 0.5f * (1.0f / p[kRatio] - 1.0f);
                // Scales the quadratic in the knee so it meets the straight part at the upper
                // edge. With a knee of zero both edges are 1 and the knee branch is not reached,
                // so the substitute divisor merely avoids dividing by zero.
                const float knee = 0.025f * slope / (p[kKnee] > 0.0f ? p[kKnee] : 1.0f);
                const float mix = p[kSidechainMix];
                const float* side = state->sideChainBuffer;
                for (uint32_t f = 0; f < frames; ++f)
                {
                    float* frameOut = out + size_t(f) * stride;
                    const float* frameIn = in + size_t(f) * stride;
                    float detector = 0.00000000001f;
                    for (size_t c = 0; c < stride; ++c)
                    {
                        const float x = frameIn[c];
                        // With no side-chain buffer the input stands in for it, and the mix then
                        // has no effect.
                        const float s = side != nullptr ? side[size_t(f) * stride + c] : x;
                        const float d = x + (s - x) * mix;
                        detector = d * d > detector ? d * d : detector;
                    }
                    duck->envelope += (detector - duck->envelope) * (detector > duck->envelope ? attack : release) +
                        kDenormalGuard;
                    // A new target is worked out every eighth frame to spare the costly powers and
                    // logarithms. The counter lives in the state, so the rhythm continues across
                    // blocks of any length.
                    if (--duck->counter <= 0)
                    {
                        duck->counter = 8;
                        const float r = threshold * duck->envelope;
                        float target = makeUp;
                        if (r >= above)
                            target = makeUp * std::pow(r, slope);
                        else if (r >= below)
                        {
                            // k runs from 0 at the lower edge to twice the knee at the upper, so
                            // the gain leaves make-up level smoothly. At the threshold with ratio
                            // 2 and knee 10, k is 10 and the exponent -0.0625, about -1.25 dB.
                            const float k = 10.0f * std::log10(r) + p[kKnee];
                            target = makeUp * std::pow(10.0f, knee * k * k);
                        }
                        // An eighth of the distance, added on this frame and the next seven, lands
                        // on the target just as the next one is worked out.
                        duck->gainStep = (target - duck->gain) * 0.125f;
                    }
                    duck->gain += duck->gainStep;
                    for (size_t c = 0; c < stride; ++c)
                        frameOut[c] = frameIn[c] * duck->gain;
                }
                return 0;
            }

            // Starts from a zeroed definition, so callbacks the caller does not set stay null and
            // the name is always terminated.
            AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
            {
                AudioEffectDefinition d = {};
                d.definitionSize = sizeof(AudioEffectDefinition);
                d.parameterDefinitionSize = sizeof(AudioEffectParameterDefinition);
                d.flags = flags;
                std::strncpy(d.name, name, sizeof(d.name) - 1);
                d.process = process;
                return d;
            }
        }

        // The detector level and the applied gain of a duck, in dB, into the first two floats of buffer.
        int32_t DuckGetFloatBuffer(AudioEffectState* state, float* buffer, int32_t length)
        {
            const DuckState* duck = static_cast<const DuckState*>(state->effectData);
            if (duck == nullptr || buffer == nullptr || length < 2)
                return 1;
            // The envelope is a power and the gain an amplitude, hence the factors 10 and 20.
            // Before any frame has been processed both are zero and their logarithms are minus
            // infinity.
            buffer[0] = 10.0f * std::log10(duck->envelope);
            buffer[1] = 20.0f * std::log10(duck->gain);
            return 0;
        }

        void InitFaderRecord(FaderRecord& record, uint32_t sampleRate)
        {
            const float rate = float(sampleRate);
            // The mean square covers 99% of a step in 0.3 s. The peak on the next line falls to a
            // tenth, which is 20 dB, in 1.7 s.
            record.meanSquareCoefficient = Smoothing(0.99f, 0.3f * rate);
            record.peakDecay = 1.0f - Smoothing(0.9f, 1.7f * rate);
            // Once its hold time is over, a held value loses half a decade per second: 10 dB for a
            // peak, 5 dB for a mean square. The hold itself lasts two seconds of frames, 96000 at
            // 48000 Hz.
            record.holdDecay = rate > 0.0f ? AudioMath::FastPow10(-0.5f / rate) : 1.0f;
            record.holdLength = int32_t(2 * sampleRate);
        }

        const AudioEffectDefinition& DuckVolumeDefinition()
        {
            // Built on first use and kept until the program ends, so the returned reference stays
            // good for any DSP made from it.
            static const AudioEffectDefinition definition = [] {
                AudioEffectDefinition d = MakeDefinition("Duck Volume", kAudioEffectSideChainTarget, &DuckProcess);
                d.parameterCount = kDuckParameterCount;
                d.parameters = DuckParameters();
                d.create = &DuckCreate;
                d.release = &DuckRelease;
                d.setFloatParameter = &DuckSetFloat;
                d.getFloatParameter = &DuckGetFloat;
                d.opaqueCallback = reinterpret_cast<void*>(&DuckGetFloatBuffer);
                return d;
            }();
            return definition;
        }

        const AudioEffectDefinition& ReceiveDefinition()
        {
            static const AudioEffectDefinition definition = MakeDefinition("Receive", kAudioEffectSideChainTarget,
                &ReceiveProcess);
            return definition;
        }

        const AudioEffectDefinition& SendDefinition()
        {
            static const AudioEffectDefinition definition = MakeDefinition("Send", 0, &SendProcess);
            return definition;
        }

        const AudioEffectDefinition& EmbeddedFaderDefinition()
        {
            static const AudioEffectDefinition definition = MakeDefinition("EmbeddedFader", 0, &FaderProcess);
            return definition;
        }

        const AudioEffectDefinition& MeterFaderDefinition()
        {
            static const AudioEffectDefinition definition = MakeDefinition("VUFader", 0, &FaderProcess);
            return definition;
        }
    }
}
