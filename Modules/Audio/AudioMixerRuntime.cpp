#include "Modules/Audio/AudioMixerRuntime.h"

#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Logging/LogAssert.h"

namespace audio
{
    namespace mixer
    {
        struct AudioMixerMemory
        {
            dynamic_array<FMOD::ChannelGroup*> groups{kMemAudio};
            dynamic_array<FMOD::DSP*> effects{kMemAudio};
            dynamic_array<float> startValues{kMemAudio};
            dynamic_array<float> currentValues{kMemAudio};
            dynamic_array<float> appliedValues{kMemAudio};
            dynamic_array<uint8_t> changed{kMemAudio};
            dynamic_array<float> overrides{kMemAudio};
            dynamic_array<uint8_t> muteRouting{kMemAudio};
            float position = 1.0f;
            float duration = 0.0f;
            int32_t snapshot = 0;
            // Seconds left before a silent mixer may suspend.
            float hold = 1.0f;
            bool suspended = false;
            FMOD::ChannelGroup* muteGroup = nullptr;
        };

        namespace
        {
            constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
            constexpr float kHoldSeconds = 1.0f;

            // Kit failures are printed and creation or update goes on.
            bool Check(FMOD_RESULT result, int line)
            {
                if (result == FMOD_OK)
                    return true;
                ConsolePrintf("FMOD error in %s line %d: code=%s (%d)\n",
                    "./Modules/Audio/Public/mixer/audiomixerruntime.cpp", line, FMOD_ErrorString(result), int(result));
                return false;
            }
#define MIXER_CHECK(expr) Check((expr), __LINE__)

            float DecibelToGain(float dB)
            {
                return dB <= -80.0f ? 0.0f : std::pow(10.0f, dB / 20.0f);
            }

            float Blend(uint32_t type, float a, float b, float t)
            {
                t = t < 0.0f ? 0.0f : t;
                switch (type)
                {
                    case 0: return a + t * (b - a);
                    case 1: return a + (3.0f * t * t - 2.0f * t * t * t) * (b - a);
                    case 2: return a + t * t * (b - a);
                    case 3: return a + std::sqrt(t) * (b - a);
                    case 4: return t > 0.000000001f ? b : a;
                    case 5: return t >= 1.0f ? b : a;
                    default: return 0.0f;
                }
            }

            const char* NextName(const char* buffer, uint32_t size, uint32_t& cursor, char* out, size_t outSize)
            {
                size_t n = 0;
                while (cursor < size && buffer[cursor] != '\0')
                {
                    if (n + 1 < outSize)
                        out[n++] = buffer[cursor];
                    ++cursor;
                }
                if (cursor < size)
                    ++cursor;
                out[n] = '\0';
                return out;
            }

            bool GroupIsPlaying(FMOD::ChannelGroup* group, int depth)
            {
                int32_t channels = 0;
                group->getNumChannels(&channels);
                for (int32_t i = 0; i < channels; ++i)
                {
                    FMOD::Channel* channel = nullptr;
                    bool playing = false;
                    if (group->getChannel(i, &channel) == FMOD_OK && channel != nullptr &&
                        channel->isPlaying(&playing) == FMOD_OK && playing)
                        return true;
                }
                int32_t groups = 0;
                group->getNumGroups(&groups);
                for (int32_t i = 0; i < groups && depth < 16; ++i)
                {
                    FMOD::ChannelGroup* child = nullptr;
                    if (group->getGroup(i, &child) == FMOD_OK && child != nullptr && GroupIsPlaying(child, depth + 1))
                        return true;
                }
                return false;
            }

            void CreateEffects(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system)
            {
                for (uint32_t i = 0; i < constant.numEffects; ++i)
                {
                    const EffectConstant& e = constant.effects[i];
                    // The built-in kinds (negative) are not made here; no plug-in effect is registered.
                    if (e.type <= 0)
                        continue;
                    if (e.type >= 1000)
                    {
                        uint32_t cursor = 0;
                        char name[256] = {};
                        int32_t k = 0;
                        for (; k <= e.type - 1000 && cursor < constant.pluginEffectNameBufferSize; ++k)
                            NextName(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, cursor,
                                name, sizeof(name));
                        if (k <= e.type - 1000)
                            name[0] = '\0';
                        LUDEX_LOG_ERROR(
                            "Audio effect %s could not be found. Check that the project contains the "
                            "correct native audio plugin libraries and that the importer settings are set "
                            "up correctly.",
                            name);
                        continue;
                    }
                    FMOD::DSP* dsp = nullptr;
                    if (!MIXER_CHECK(system->createDSPByType(FMOD_DSP_TYPE(e.type), &dsp)) || dsp == nullptr)
                    {
                        LUDEX_LOG_ERROR("Could not initialise internal audio effect");
                        LUDEX_LOG_ERROR(
                            "AudioMixer: Instantiation of DSP effect of type %d failed. The target "
                            "platform does not seem to support it.\n",
                            e.type);
                        continue;
                    }
                    memory.effects[i] = dsp;
                    MIXER_CHECK(memory.groups[e.groupConstantIndex]->addDSP(dsp, nullptr));
                }
            }

            void ApplyGroups(const AudioMixerConstant& constant, AudioMixerMemory& memory)
            {
                for (uint32_t g = 0; g < constant.numGroups; ++g)
                {
                    const GroupConstant& group = constant.groups[g];
                    if (memory.changed[group.volumeIndex])
                        MIXER_CHECK(
                            memory.groups[g]->setVolume(DecibelToGain(memory.currentValues[group.volumeIndex])));
                    if (memory.changed[group.pitchIndex])
                        memory.groups[g]->setPitch(memory.currentValues[group.pitchIndex]);
                }
            }

            bool WantsBypass(const AudioMixerConstant& constant, const AudioMixerMemory& memory, uint32_t i)
            {
                const EffectConstant& e = constant.effects[i];
                const bool silent = e.wetMixLevelIndex != ~0u && memory.currentValues[e.wetMixLevelIndex] <= -80.0f;
                return silent || e.bypass || constant.groups[e.groupConstantIndex].bypassEffects;
            }

            void ApplyEffects(const AudioMixerConstant& constant, AudioMixerMemory& memory)
            {
                for (uint32_t i = 0; i < constant.numEffects; ++i)
                {
                    FMOD::DSP* dsp = memory.effects[i];
                    if (dsp == nullptr)
                        continue;
                    const EffectConstant& e = constant.effects[i];
                    if (e.wetMixLevelIndex != ~0u && memory.changed[e.wetMixLevelIndex])
                        MIXER_CHECK(dsp->setBypass(WantsBypass(constant, memory, i)));
                    for (uint32_t k = 0; k < e.numParameters; ++k)
                    {
                        const uint32_t p = e.parameterIndices[k];
                        if (!memory.changed[p])
                            continue;
                        const FMOD_RESULT r = dsp->setParameter(int32_t(k), memory.currentValues[p]);
                        if (r != FMOD_ERR_INVALID_FLOAT)
                            MIXER_CHECK(r);
                    }
                }
            }
        }

        AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
            RuntimeBaseAllocator& allocator, int32_t startSnapshot, bool enableSuspend)
        {
            (void)enableSuspend;
            if (system == nullptr || constant.numGroups == 0 || constant.numSnapshots == 0)
                return nullptr;
            void* block = allocator.Allocate(sizeof(AudioMixerMemory), alignof(AudioMixerMemory));
            AudioMixerMemory* memory = new (block) AudioMixerMemory();
            const uint32_t n = GetParameterCount(constant);
            memory->groups.resize_initialized(constant.numGroups, static_cast<FMOD::ChannelGroup*>(nullptr));
            memory->effects.resize_initialized(constant.numEffects, static_cast<FMOD::DSP*>(nullptr));
            memory->muteRouting.resize_initialized(constant.numGroups, uint8_t(0));
            memory->overrides.resize_initialized(constant.numExposedParameters, kMinusInfinity);
            memory->appliedValues.resize_initialized(n, kMinusInfinity);
            memory->changed.resize_initialized(n, uint8_t(0));
            const float* first = constant.snapshots[0].values.Get();
            memory->startValues.assign(first, first + n);
            memory->currentValues.assign(first, first + n);
            bool made = MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup));
            if (made)
                MIXER_CHECK(memory->muteGroup->setMute(true));
            uint32_t cursor = 0;
            char name[256];
            for (uint32_t g = 0; g < constant.numGroups && made; ++g)
                made = MIXER_CHECK(system->createChannelGroup(
                    NextName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, cursor, name, sizeof(name)),
                    &memory->groups[g]));
            if (!made)
            {
                DestroyAudioMixerMemory(memory, constant, system, allocator);
                return nullptr;
            }
            MIXER_CHECK(memory->muteGroup->addGroup(memory->groups[0]));
            for (uint32_t g = 1; g < constant.numGroups; ++g)
                MIXER_CHECK(memory->groups[constant.groups[g].parentConstantIndex]->addGroup(memory->groups[g]));
            CreateEffects(constant, *memory, system);
            const int32_t last = int32_t(constant.numSnapshots) - 1;
            memory->snapshot = startSnapshot < 0 ? 0 : startSnapshot > last ? last : startSnapshot;
            UpdateAudioMixer(constant, *memory, system, 0.0f, 0.0f);
            return memory;
        }

        void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
            RuntimeBaseAllocator& allocator)
        {
            (void)constant;
            if (memory == nullptr)
                return;
            for (FMOD::DSP* dsp : memory->effects)
                if (dsp != nullptr)
                    MIXER_CHECK(dsp->release());
            for (FMOD::ChannelGroup* group : memory->groups)
                if (group != nullptr)
                    MIXER_CHECK(group->release());
            if (memory->muteGroup != nullptr)
                MIXER_CHECK(memory->muteGroup->release());
            // The kit lets go of groups and DSPs at once; an update here would mix a block.
            (void)system;
            memory->~AudioMixerMemory();
            allocator.Deallocate(memory);
        }

        void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system,
            float deltaTime, float suspendThreshold)
        {
            (void)system;
            float& t = memory.position;
            t = memory.duration <= 0.0f ? 1.0f : t + deltaTime / memory.duration;
            t = t < 1.0f ? t : 1.0f;
            const SnapshotConstant& s = constant.snapshots[memory.snapshot];
            const uint32_t n = uint32_t(memory.currentValues.size());
            for (uint32_t i = 0; i < n; ++i)
                memory.currentValues[i] = memory.startValues[i] == s.values[i]
                    ? s.values[i]
                    : Blend(0, memory.startValues[i], s.values[i], t);
            for (uint32_t k = 0; k < s.numTransitions; ++k)
            {
                const uint32_t i = s.transitionIndices[k];
                memory.currentValues[i] = Blend(s.transitionTypes[k], memory.startValues[i], s.values[i], t);
            }
            for (uint32_t e = 0; e < constant.numExposedParameters; ++e)
                if (memory.overrides[e] != kMinusInfinity)
                    memory.currentValues[constant.exposedParameterIndices[e]] = memory.overrides[e];
            for (uint32_t i = 0; i < n; ++i)
                memory.changed[i] = memory.currentValues[i] != memory.appliedValues[i];
            ApplyGroups(constant, memory);
            ApplyEffects(constant, memory);
            memory.appliedValues = memory.currentValues;

            if (GroupIsPlaying(memory.groups[0], 0))
            {
                SetMixerSuspended(memory, false);
                return;
            }
            memory.hold -= deltaTime;
            if (suspendThreshold > 0.0f && memory.hold <= 0.0f && !memory.suspended)
                SetMixerSuspended(memory, true);
        }

        int32_t FindSnapshotFromName(const AudioMixerConstant& constant, const char* name)
        {
            const uint32_t hash = HashMixerName(name);
            for (uint32_t i = 0; i < constant.numSnapshots; ++i)
                if (constant.snapshots[i].nameHash == hash)
                    return int32_t(i);
            return -1;
        }

        int32_t FindExposedParameter(const AudioMixerConstant& constant, const char* name)
        {
            const uint32_t hash = HashMixerName(name);
            for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
                if (constant.exposedParameterNames[i] == hash)
                    return int32_t(i);
            return -1;
        }

        void TransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float duration)
        {
            if (snapshot != memory.snapshot || memory.position < 1.0f)
            {
                memory.startValues = memory.currentValues;
                memory.position = 0.0f;
                memory.snapshot = snapshot;
            }
            memory.duration = duration;
        }

        int32_t GetCurrentSnapshot(const AudioMixerMemory& memory)
        {
            return memory.snapshot;
        }

        float GetTransitionPosition(const AudioMixerMemory& memory)
        {
            return memory.position;
        }

        void SetExposedParameter(AudioMixerMemory& memory, int32_t index, float value)
        {
            memory.overrides[index] = value;
        }

        void ClearExposedParameter(AudioMixerMemory& memory, int32_t index)
        {
            memory.overrides[index] = kMinusInfinity;
        }

        void ClearExposedParameters(AudioMixerMemory& memory)
        {
            for (float& value : memory.overrides)
                value = kMinusInfinity;
        }

        float GetExposedParameter(const AudioMixerConstant& constant, const AudioMixerMemory& memory, int32_t index)
        {
            const float value = memory.overrides[index];
            return value != kMinusInfinity ? value : memory.currentValues[constant.exposedParameterIndices[index]];
        }

        float GetParameterValue(const AudioMixerMemory& memory, uint32_t parameter)
        {
            return parameter < memory.currentValues.size() ? memory.currentValues[parameter] : 0.0f;
        }

        int32_t FindGroupFromGUID(const AudioMixerConstant& constant, const LudexGUID& guid)
        {
            for (uint32_t i = 0; i < constant.numGroups; ++i)
                if (constant.groupGUIDs[i] == guid)
                    return int32_t(i);
            return -1;
        }

        FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
            const LudexGUID& guid)
        {
            const int32_t index = FindGroupFromGUID(constant, guid);
            if (index < 0)
                return nullptr;
            return memory.muteRouting[index] ? memory.muteGroup : memory.groups[index];
        }

        void AttachMixerToOutput(AudioMixerMemory& memory, FMOD::ChannelGroup* output)
        {
            if (output != nullptr)
                MIXER_CHECK(output->addGroup(memory.groups[0]));
        }

        void SetGroupMuteRouting(AudioMixerMemory& memory, uint32_t group, bool muted)
        {
            if (group < memory.muteRouting.size())
                memory.muteRouting[group] = muted ? 1 : 0;
        }

        void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
        {
            for (uint32_t i = 0; i < constant.numEffects; ++i)
                if (memory.effects[i] != nullptr)
                    MIXER_CHECK(memory.effects[i]->setBypass(WantsBypass(constant, memory, i)));
        }

        void SetMixerSuspended(AudioMixerMemory& memory, bool suspended)
        {
            FMOD::DSP* head = nullptr;
            if (memory.groups[0]->getDSPHead(&head) != FMOD_OK || head == nullptr)
                return;
            if (!suspended)
                memory.hold = kHoldSeconds;
            memory.suspended = suspended;
            MIXER_CHECK(head->setActive(!suspended));
        }

        bool IsMixerSuspended(const AudioMixerMemory& memory)
        {
            return memory.suspended;
        }

        FMOD::DSP* GetEffectDSP(const AudioMixerMemory& memory, uint32_t effect)
        {
            return effect < memory.effects.size() ? memory.effects[effect] : nullptr;
        }
    }
}
