// The effects the mixer runtime builds itself: "Duck Volume" (a side-chain compressor), "Send" and
// "Receive" (side-chain routing) and the gain-and-meter faders "EmbeddedFader" and "VUFader", as
// definitions for the effect wrapper. Their process functions run on the kit's mixing thread and
// share the records below with the main thread through plain word-sized stores.
#pragma once

#include <cstdint>

#include "Modules/Audio/AudioEffectInternal.h"

namespace audio
{
    namespace mixer
    {
        enum : int32_t
        {
            kMeterChannels = 8,
            kDuckParameterCount = 7,
        };

        enum : int32_t
        {
            kFaderGain = 1 << 0,   // apply the target gain
            kFaderMeter = 1 << 1,  // per-channel meters
            kFaderLevel = 1 << 2,  // track the level for suspension
        };

        struct ChannelMeter
        {
            float peak, peakHold, meanSquare, meanSquareHold;
            int32_t peakHoldCounter, meanSquareHoldCounter;
        };

        // The state of a group's embedded fader or meter DSP.
        struct FaderRecord
        {
            float targetGain;
            float currentGain;
            float meanSquareCoefficient;
            float peakDecay;
            float holdDecay;
            float level;  // smoothed mean square of the loudest channel
            int32_t holdLength;
            int32_t marks;
            int32_t suspendHold;  // frames; -1 while suspended
            ChannelMeter meters[kMeterChannels];
            float loudestPeak, loudestPeakHold, loudestMeanSquare, loudestMeanSquareHold;
        };

        // What the mixer runtime keeps per effect; Send and Receive read it on the mixing thread.
        struct EffectRecord
        {
            FMOD::DSP* dsp;
            FMOD::DSPConnection* wetConnection;
            FMOD::DSPConnection* dryConnection;
            float wetLevel;   // linear
            float sendLevel;  // where the send's ramp ended
            float* sideChainBuffer;
        };

        struct DuckState
        {
            float envelope;
            float gain;
            float gainStep;
            float parameters[kDuckParameterCount];
            int32_t counter;
        };

        // The detector level and the applied gain of a duck, in dB, into the first two floats of buffer.
        int32_t DuckGetFloatBuffer(AudioEffectState* state, float* buffer, int32_t length);

        // Sets the coefficients and the hold length for the rate; the rest of the record is kept.
        void InitFaderRecord(FaderRecord& record, uint32_t sampleRate);

        const AudioEffectDefinition& DuckVolumeDefinition();
        const AudioEffectDefinition& ReceiveDefinition();
        const AudioEffectDefinition& SendDefinition();
        const AudioEffectDefinition& EmbeddedFaderDefinition();
        const AudioEffectDefinition& MeterFaderDefinition();
    }
}
