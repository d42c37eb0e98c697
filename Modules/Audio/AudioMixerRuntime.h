// The run-time half of a mixer: a kit channel group per mixer group, a DSP per effect (the built-in
// kinds from AudioMixerEffects, gains through faders and meters), side-chain buffers, the current
// value of every mixer parameter blended between snapshots, exposed overrides, mute routing into a parked group, and suspension of a mixer that has been silent long enough.
#pragma once

#include "Modules/Audio/AudioMixerConstant.h"
#include "Modules/Audio/AudioMixerEffects.h"
#include "Platform/SoundKit/SoundKit.h"

namespace audio
{
    namespace mixer
    {
        struct AudioMixerMemory;

        // Null when the constant has no group or snapshot, or when the kit cannot make the groups.
        AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
            RuntimeBaseAllocator& allocator, int32_t startSnapshot, bool enableSuspend);
        void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
            RuntimeBaseAllocator& allocator);

        // Moves the transition on by delta seconds and hands the kit every value that changed. With
        // suspension on, a mixer whose master level stays below the threshold (a mean square) suspends
        // a second of mixed frames after its last playing channel.
        void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system,
            float deltaTime, float suspendThreshold);

        // Index by the CRC-32 of the name, -1 when none matches.
        int32_t FindSnapshotFromName(const AudioMixerConstant& constant, const char* name);
        int32_t FindExposedParameter(const AudioMixerConstant& constant, const char* name);
        // A new target restarts the blend from the current values; the same one only changes the time.
        void TransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float duration);
        int32_t GetCurrentSnapshot(const AudioMixerMemory& memory);
        float GetTransitionPosition(const AudioMixerMemory& memory);

        void SetExposedParameter(AudioMixerMemory& memory, int32_t index, float value);
        // Minus infinity stands for no override.
        void ClearExposedParameter(AudioMixerMemory& memory, int32_t index);
        void ClearExposedParameters(AudioMixerMemory& memory);
        // The override when set, else the parameter's current value.
        float GetExposedParameter(const AudioMixerConstant& constant, const AudioMixerMemory& memory, int32_t index);
        float GetParameterValue(const AudioMixerMemory& memory, uint32_t parameter);

        int32_t FindGroupFromGUID(const AudioMixerConstant& constant, const LudexGUID& guid);
        // Null for an unknown GUID; the parked group for a group routed as muted.
        FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
            const LudexGUID& guid);
        // Moves the master group under the output (out of the parked group).
        void AttachMixerToOutput(AudioMixerMemory& memory, FMOD::ChannelGroup* output);
        // Also marks the group's plug-in effects as muted (effect state flag 4).
        void SetGroupMuteRouting(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group,
            bool muted);
        void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
        void SetMixerSuspended(AudioMixerMemory& memory, bool suspended);
        bool IsMixerSuspended(const AudioMixerMemory& memory);
        FMOD::DSP* GetEffectDSP(const AudioMixerMemory& memory, uint32_t effect);
        // The records the mixing thread shares with the mixer (read-only views).
        const FaderRecord& GetGroupMeter(const AudioMixerMemory& memory, uint32_t group);
        const FaderRecord& GetGroupFader(const AudioMixerMemory& memory, uint32_t group);
        const EffectRecord& GetEffectRecord(const AudioMixerMemory& memory, uint32_t effect);
    }
}
