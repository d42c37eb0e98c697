/*
 * Builds a mixer's channel groups and effects from its constant data, then drives them from
 * snapshots. Creation makes the groups, hands out side-chain buffers, creates the effects and
 * finally runs one update that applies the starting snapshot. Each later update blends from the
 * start values toward the chosen snapshot, lays exposed overrides on top and sends the kit the
 * parameters that differ from those last applied. Gains and levels reach the mixing thread through
 * records whose addresses the DSPs hold, so those arrays must not be resized. The master group's
 * level decides when an idle mixer is suspended.
 */
#include "Modules/Audio/AudioMixerRuntime.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Modules/Audio/AudioMixerEffects.h"
#include "Runtime/Logging/LogAssert.h"

namespace audio
{
    namespace mixer
    {
        // Everything one mixer instance owns. The constant data is not kept here, so callers must
        // pass the same constant to each function that works on this memory.
        struct AudioMixerMemory
        {
            dynamic_array<FMOD::ChannelGroup*> groups{kMemAudio};
            dynamic_array<FMOD::DSP*> meterDSPs{kMemAudio};
            // The mixing thread holds pointers into these four: they are sized once, at creation.
            dynamic_array<FaderRecord> faders{kMemAudio};
            // Records of the DSPs that CreateEffects adds after the effects. The gain mark is set
            // either here or in the group's entry in faders, so a group's volume is applied once.
            dynamic_array<FaderRecord> meters{kMemAudio};
            dynamic_array<EffectRecord> effects{kMemAudio};
            // One block of floats per side-chain buffer, laid end to end.
            dynamic_array<float> sideChain{kMemAudio};
            // Values at the moment the current transition began. Blending restarts from these on
            // each update rather than from the previous result, so the curve does not depend on
            // the update rate.
            dynamic_array<float> startValues{kMemAudio};
            dynamic_array<float> currentValues{kMemAudio};
            // What the groups and effects were last given. Comparing currentValues with it fills
            // changed, so unchanged parameters cost no kit calls.
            dynamic_array<float> appliedValues{kMemAudio};
            dynamic_array<uint8_t> changed{kMemAudio};
            // One value per exposed parameter, with minus infinity meaning that the snapshot
            // decides.
            dynamic_array<float> overrides{kMemAudio};
            // Progress of the transition from 0 to 1. It starts at 1 so that a new mixer counts as
            // settled.
            float position = 1.0f;
            float duration = 0.0f;
            int32_t snapshot = 0;
            // Set for groups whose lookup should return muteGroup in place of the group itself.
            dynamic_array<uint8_t> muteRouting{kMemAudio};
            FMOD::ChannelGroup* muteGroup = nullptr;
            int32_t sampleRate = 48000;
        };

        namespace
        {
            // Marks an override as unset and an applied value as never sent. Setting an exposed
            // parameter to minus infinity is therefore the same as clearing it.
            constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
            // Negative effect types are built here, types from 1 up to kPluginBase are the kit's
            // own DSP types, and from kPluginBase on the type holds an index into the plug-in
            // names: 1002 is the third name.
            constexpr int32_t kDuckVolume = -5, kReceive = -4, kSend = -3, kEmbeddedFader = -2;
            constexpr int32_t kPluginBase = 1000;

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
                // Levels of -80 dB and below become exactly zero, which WantsBypass relies on when
                // it compares the wet level with 0. For comparison, -20 dB gives 0.1.
                return dB <= -80.0f ? 0.0f : AudioMath::FastPow10(dB / 20.0f);
            }

            // Blends a to b by the transition's curve. From -80 to 0 at t = 0.25, type 0 gives
            // -60, type 1 gives -67.5, type 2 gives -75 and type 3 gives -40. Type 4 jumps as soon
            // as the transition has begun and type 5 when it ends. An unknown type gives 0,
            // whatever a and b are.
            float Blend(uint32_t type, float a, float b, float t)
            {
                // Keeps the square root of type 3 defined. The upper end is not limited here;
                // UpdateAudioMixer caps t at 1.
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

            // Copies the name at the cursor and moves the cursor past its terminator, so repeated
            // calls walk the buffer in order. On "A", "BC" it yields those two and then empty
            // strings. The output needs room for at least the terminator.
            const char* NextName(const char* buffer, uint32_t size, uint32_t& cursor, char* out, size_t outSize)
            {
                size_t n = 0;
                while (cursor < size && buffer[cursor] != '\0')
                {
                    // A name too long for out is cut short, but the cursor still runs to its end
                    // so the next call starts on the next name.
                    if (n + 1 < outSize)
                        out[n++] = buffer[cursor];
                    ++cursor;
                }
                if (cursor < size)
                    ++cursor;
                out[n] = '\0';
                return out;
            }

            // Entry index of a NUL-separated buffer; empty when the buffer has fewer entries.
            void NameAt(const char* buffer, uint32_t size, int32_t index, char* out, size_t outSize)
            {
                uint32_t cursor = 0;
                out[0] = '\0';
                int32_t k = 0;
                for (; k <= index && cursor < size; ++k)
                    NextName(buffer, size, cursor, out, outSize);
                // The buffer ended before the wanted entry, and out still holds the last name
                // read, so it is cleared. With two names and index 2, k stops at 2 and the result
                // is empty.
                if (k <= index)
                    out[0] = '\0';
            }

            bool ChannelOfGroupIsPlaying(FMOD::ChannelGroup* group)
            {
                int32_t channels = 0;
                group->getNumChannels(&channels);
                for (int32_t i = 0; i < channels; ++i)
                {
                    FMOD::Channel* channel = nullptr;
                    bool playing = false;
                    // A failed query counts as not playing, so one bad channel does not keep the
                    // mixer awake.
                    if (group->getChannel(i, &channel) == FMOD_OK && channel != nullptr &&
                        channel->isPlaying(&playing) == FMOD_OK && playing)
                        return true;
                }
                return false;
            }

            // The group or any group below it, however deep: the kit keeps its groups a tree.
            bool GroupIsPlaying(FMOD::ChannelGroup* root)
            {
                // An explicit stack replaces recursion, so deep group trees do not use up call
                // stack. The search ends at the first group found playing.
                dynamic_array<FMOD::ChannelGroup*> pending(kMemTempAlloc);
                pending.push_back(root);
                while (!pending.empty())
                {
                    FMOD::ChannelGroup* group = pending.back();
                    pending.pop_back();
                    if (ChannelOfGroupIsPlaying(group))
                        return true;
                    int32_t groups = 0;
                    group->getNumGroups(&groups);
                    for (int32_t i = 0; i < groups; ++i)
                    {
                        FMOD::ChannelGroup* child = nullptr;
                        if (group->getGroup(i, &child) == FMOD_OK && child != nullptr)
                            pending.push_back(child);
                    }
                }
                return false;
            }

            // Returns the first registered effect whose name matches within 32 characters, or
            // null. The registered list is fetched again on each call.
            AudioEffectInternal* FindPlugin(const char* name)
            {
                int32_t count = 0;
                AudioEffectInternal** registered = AudioEffectInternal::UpdateRegisteredEffects(count);
                for (int32_t i = 0; i < count; ++i)
                    if (std::strncmp(registered[i]->GetDefinition().name, name, 32) == 0)
                        return registered[i];
                return nullptr;
            }

            // The next side-chain buffer goes to each duck, receive and side-chain plug-in, in effect order.
            void AssignSideChains(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t blockFloats)
            {
                uint32_t next = 0;
                char name[256];
                for (uint32_t i = 0; i < constant.numEffects; ++i)
                {
                    const int32_t type = constant.effects[i].type;
                    bool target = type == kDuckVolume || type == kReceive;
                    if (type >= kPluginBase)
                    {
                        NameAt(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize,
                            type - kPluginBase, name, sizeof(name));
                        const AudioEffectInternal* plugin = FindPlugin(name);
                        target = plugin != nullptr && (plugin->GetDefinition().flags & kAudioEffectSideChainTarget);
                    }
                    // When the buffers run out, the remaining targets keep a null buffer and sends
                    // to them are skipped. With 2048 floats per block, the second target starts at
                    // float 2048.
                    if (target && next < constant.numSideChainBuffers)
                        memory.effects[i].sideChainBuffer = memory.sideChain.data() + size_t(next++) * blockFloats;
                }
            }

            // One wrapper per built-in definition, shared by all effects of that kind during
            // CreateEffects. What differs between effects is handed to CreateDSP as the data
            // pointer and side-chain buffer.
            struct BuiltInEffects
            {
                AudioEffectInternal duck{DuckVolumeDefinition()};
                AudioEffectInternal receive{ReceiveDefinition()};
                AudioEffectInternal send{SendDefinition()};
                AudioEffectInternal fader{EmbeddedFaderDefinition()};
                AudioEffectInternal meter{MeterFaderDefinition()};
            };

            // Made bypassed and added to the group; the bypass is cleared once every effect exists.
            FMOD::DSP* AddBuiltIn(AudioEffectInternal& wrapper, FMOD::System* system, FMOD::ChannelGroup* group,
                void* data, float* sideChain)
            {
                FMOD::DSP* dsp = wrapper.CreateDSP(system, data, sideChain, nullptr, nullptr);
                if (dsp == nullptr)
                    return nullptr;
                MIXER_CHECK(dsp->setBypass(true));
                MIXER_CHECK(group->addDSP(dsp, nullptr));
                return dsp;
            }

            // False when the effect is skipped (a send without a buffered target, a missing plug-in).
            bool CreateEffect(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system,
                BuiltInEffects& builtIn, uint32_t i)
            {
                const EffectConstant& e = constant.effects[i];
                EffectRecord& record = memory.effects[i];
                FMOD::ChannelGroup* group = memory.groups[e.groupConstantIndex];
                switch (e.type)
                {
                    case kDuckVolume:
                        record.dsp = AddBuiltIn(builtIn.duck, system, group, &record, record.sideChainBuffer);
                        return true;
                    case kReceive:
                        record.dsp = AddBuiltIn(builtIn.receive, system, group, &record, record.sideChainBuffer);
                        return true;
                    case kSend:
                        // The range check comes first because the target index is then used to
                        // look up its record. A target without a buffer has nowhere for the send
                        // to write.
                        if (e.sendTargetEffectIndex >= constant.numEffects ||
                            memory.effects[e.sendTargetEffectIndex].sideChainBuffer == nullptr)
                            return false;
                        // The send shares its target's buffer rather than owning one, and that is
                        // how the signal crosses from one group to another.
                        record.sideChainBuffer = memory.effects[e.sendTargetEffectIndex].sideChainBuffer;
                        record.dsp = AddBuiltIn(builtIn.send, system, group, &record, record.sideChainBuffer);
                        return true;
                    case kEmbeddedFader:
                    {
                        FaderRecord& fader = memory.faders[e.groupConstantIndex];
                        InitFaderRecord(fader, uint32_t(memory.sampleRate));
                        fader.marks |= kFaderGain;
                        // The embedded fader takes over the group's volume at its place among the
                        // effects. Without clearing the mark on the meter the gain would be
                        // applied twice.
                        memory.meters[e.groupConstantIndex].marks &= ~kFaderGain;
                        record.dsp = AddBuiltIn(builtIn.fader, system, group, &fader, nullptr);
                        return true;
                    }
                    default: break;
                }
                if (e.type >= kPluginBase)
                {
                    char name[256];
                    NameAt(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize,
                        e.type - kPluginBase, name, sizeof(name));
                    const char* message =
                        "Audio effect %s could not be found. Check that the project contains the correct native "
                        "audio plugin libraries and that the importer settings are set up correctly.";
                    AudioEffectInternal* plugin = FindPlugin(name);
                    if (plugin == nullptr)
                    {
                        LUDEX_LOG_ERROR(message, name);
                        return false;
                    }
                    // No record is passed as data here, unlike for the built-in effects. The
                    // side-chain buffer is null unless AssignSideChains found the plug-in to be a
                    // target.
                    record.dsp = plugin->CreateDSP(system, nullptr, record.sideChainBuffer, nullptr, nullptr);
                    if (record.dsp == nullptr)
                        LUDEX_LOG_ERROR(message, plugin->GetDefinition().name);
                    else
                        MIXER_CHECK(group->addDSP(record.dsp, nullptr));
                    return true;
                }
                if (e.type > 0)
                {
                    // The pointer is tested as well as the result, since the DSP is about to be
                    // added to the group. On failure it is set back to null, which later code
                    // reads as no effect.
                    if (!MIXER_CHECK(system->createDSPByType(FMOD_DSP_TYPE(e.type), &record.dsp)) ||
                        record.dsp == nullptr)
                    {
                        record.dsp = nullptr;
                        LUDEX_LOG_ERROR("Could not initialise internal audio effect");
                    }
                    else
                        MIXER_CHECK(group->addDSP(record.dsp, nullptr));
                }
                return true;
            }

            void CreateEffects(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system)
            {
                BuiltInEffects builtIn;
                for (uint32_t i = 0; i < constant.numEffects; ++i)
                {
                    // False means the effect was deliberately left out or already reported, so the
                    // general message is kept for effects that were tried and have no DSP.
                    if (!CreateEffect(constant, memory, system, builtIn, i) || memory.effects[i].dsp != nullptr)
                        continue;
                    const int32_t type = constant.effects[i].type;
                    LUDEX_LOG_ERROR(
                        "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                        "seem to support it.\n",
                        type >= kPluginBase ? 0
                            : type < 0      ? 1
                                            : type);
                }
                // Has to follow the loop above, because an embedded fader clears its group's gain
                // mark there. A group left with neither mark gets no meter DSP; group 0 always has
                // its meter mark and so always gets one.
                for (uint32_t g = 0; g < constant.numGroups; ++g)
                    if (memory.meters[g].marks & (kFaderGain | kFaderMeter))
                        memory.meterDSPs[g] = AddBuiltIn(builtIn.meter, system, memory.groups[g], &memory.meters[g],
                            nullptr);
            }

            // These types exchange signal through side-chain buffers. For a send, wetLevel is the
            // send level itself and not a mix against a dry path.
            bool IsRouting(int32_t type)
            {
                return type == kDuckVolume || type == kReceive || type == kSend;
            }

            // A dry path around each effect with a wet level, where the kit's graph gives the effect an
            // input and an output.
            void ConnectDryPaths(const AudioMixerConstant& constant, AudioMixerMemory& memory)
            {
                for (uint32_t i = 0; i < constant.numEffects; ++i)
                {
                    EffectRecord& record = memory.effects[i];
                    const EffectConstant& e = constant.effects[i];
                    record.wetConnection = nullptr;
                    record.dryConnection = nullptr;
                    // Existing effects start fully wet, which also holds for those without a wet
                    // level parameter.
                    record.wetLevel = record.dsp != nullptr ? 1.0f : 0.0f;
                    // An index of ~0u means the effect has no wet level, so there is nothing to
                    // mix.
                    if (record.dsp == nullptr || IsRouting(e.type) || e.wetMixLevelIndex == ~0u)
                        continue;
                    int32_t inputs = 0, outputs = 0;
                    record.dsp->getNumInputs(&inputs);
                    record.dsp->getNumOutputs(&outputs);
                    // Both ends are needed, as the dry path joins the DSP before the effect to the
                    // one after it.
                    if (inputs == 0 || outputs == 0)
                        continue;
                    FMOD::DSP* input = nullptr;
                    FMOD::DSP* output = nullptr;
                    // The effect's output connection becomes the wet path, and the new direct link
                    // from input to output the dry one. ApplyEffects then balances the two: a wet
                    // level of -20 dB gives 0.1 on the wet side and 0.9, before DryFactor, on the
                    // dry.
                    if (MIXER_CHECK(record.dsp->getInput(0, &input, nullptr)) &&
                        MIXER_CHECK(record.dsp->getOutput(0, &output, &record.wetConnection)) && input && output)
                        MIXER_CHECK(output->addInput(input, &record.dryConnection));
                }
            }

            void ApplyGroups(const AudioMixerConstant& constant, AudioMixerMemory& memory)
            {
                for (uint32_t g = 0; g < constant.numGroups; ++g)
                {
                    const GroupConstant& group = constant.groups[g];
                    if (memory.changed[group.volumeIndex])
                    {
                        const float gain = DecibelToGain(memory.currentValues[group.volumeIndex]);
                        // One of the two records carries the gain mark: the group's embedded fader
                        // if it has one, otherwise its meter. The gain is stored as a target, and
                        // FaderProcess ramps to it on the mixing thread.
                        for (FaderRecord* record : {&memory.meters[g], &memory.faders[g]})
                        {
                            if ((record->marks & kFaderGain) == 0)
                                continue;
                            record->targetGain = gain;
                            MIXER_CHECK(memory.groups[g]->setAudibilityFactor(gain));
                        }
                    }
                    if (memory.changed[group.pitchIndex])
                        memory.groups[g]->setPitch(memory.currentValues[group.pitchIndex]);
                }
            }

            // Kit and plug-in effects are bypassed when their wet level is zero, when their group
            // bypasses effects or when they are marked so themselves. A send is bypassed at level
            // zero alone, and the group's switch does not touch it. Other built-in types are never
            // bypassed.
            bool WantsBypass(const AudioMixerConstant& constant, const AudioMixerMemory& memory, uint32_t i)
            {
                const EffectConstant& e = constant.effects[i];
                const float wet = memory.effects[i].wetLevel;
                return (e.type >= 0 || (e.type == kSend && wet == 0.0f)) &&
                    (wet == 0.0f || constant.groups[e.groupConstantIndex].bypassEffects || e.bypass);
            }

            void ApplyBypass(const AudioMixerConstant& constant, const AudioMixerMemory& memory, uint32_t i)
            {
                FMOD::DSP* dsp = memory.effects[i].dsp;
                const bool wanted = WantsBypass(constant, memory, i);
                // Asks the kit for the present state and calls setBypass only on a difference. If
                // the query fails, the DSP is left as it is. The effect must have a DSP, which
                // both callers check.
                bool bypass = !wanted;
                if (MIXER_CHECK(dsp->getBypass(&bypass)) && bypass != wanted)
                    MIXER_CHECK(dsp->setBypass(wanted));
            }

            // The dry path's level: (1 - wet) scaled by the previous effect's stored wet level.
            float DryFactor(const AudioMixerConstant& constant, const AudioMixerMemory& memory, uint32_t i)
            {
                const uint32_t previous = constant.effects[i].prevEffectIndex;
                if (previous >= constant.numEffects || memory.effects[previous].dryConnection == nullptr)
                    return 1.0f;
                return AudioMath::FastPow10(memory.effects[previous].wetLevel / 20.0f);
            }

            void ApplyEffects(const AudioMixerConstant& constant, AudioMixerMemory& memory)
            {
                for (uint32_t i = 0; i < constant.numEffects; ++i)
                {
                    EffectRecord& record = memory.effects[i];
                    if (record.dsp == nullptr)
                        continue;
                    const EffectConstant& e = constant.effects[i];
                    if (e.wetMixLevelIndex != ~0u && memory.changed[e.wetMixLevelIndex])
                    {
                        const float wet = DecibelToGain(memory.currentValues[e.wetMixLevelIndex]);
                        // For a send this store is the whole update: SendProcess reads it as the
                        // target of its next ramp.
                        record.wetLevel = wet;
                        if (record.wetConnection != nullptr)
                            MIXER_CHECK(record.wetConnection->setMix(wet));
                        if (record.dryConnection != nullptr)
                            MIXER_CHECK(record.dryConnection->setMix((1.0f - wet) * DryFactor(constant, memory, i)));
                        // Run after wetLevel is stored, since the decision depends on it.
                        ApplyBypass(constant, memory, i);
                    }
                    // The position in the list is the DSP's own parameter number, while the entry
                    // is an index into the mixer's values.
                    for (uint32_t k = 0; k < e.numParameters; ++k)
                    {
                        const uint32_t p = e.parameterIndices[k];
                        if (!memory.changed[p])
                            continue;
                        const FMOD_RESULT r = record.dsp->setParameter(int32_t(k), memory.currentValues[p]);
                        // A value the kit rejects as an invalid float is passed over without a
                        // message; other failures are printed.
                        if (r != FMOD_ERR_INVALID_FLOAT)
                            MIXER_CHECK(r);
                    }
                }
            }

            // Makes the mute group and then all mixer groups before linking any, so a parent may
            // stand later in the list than its child. The first failure stops the work, leaving
            // null for the groups not made.
            bool MakeGroups(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system)
            {
                bool made = MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory.muteGroup));
                if (made)
                    MIXER_CHECK(memory.muteGroup->setMute(true));
                // Names are stored in group order and read through one moving cursor, so this loop
                // has to visit the groups in order.
                uint32_t cursor = 0;
                char name[256];
                for (uint32_t g = 0; g < constant.numGroups && made; ++g)
                {
                    if (g == 0)
                    {
                        // Group 0 alone gets its coefficients here, because the other meter
                        // records do nothing but apply gain.
                        InitFaderRecord(memory.meters[0], uint32_t(memory.sampleRate));
                        memory.meters[0].marks |= kFaderMeter;
                    }
                    memory.meters[g].marks |= kFaderGain;
                    made = MIXER_CHECK(system->createChannelGroup(
                        NextName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, cursor, name,
                            sizeof(name)),
                        &memory.groups[g]));
                }
                if (!made)
                    return false;
                // The whole tree starts under the muted group, so the mixer stays silent until
                // AttachMixerToOutput moves it.
                MIXER_CHECK(memory.muteGroup->addGroup(memory.groups[0]));
                for (uint32_t g = 1; g < constant.numGroups; ++g)
                    MIXER_CHECK(memory.groups[constant.groups[g].parentConstantIndex]->addGroup(memory.groups[g]));
                return true;
            }
        }

        // Returns null for missing input or if the groups cannot be made; a failed effect is
        // reported but does not stop creation. The order matters: buffers before effects, effects
        // before dry paths, and the first update last.
        AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
            RuntimeBaseAllocator& allocator, int32_t startSnapshot, bool enableSuspend)
        {
            // Group 0 and snapshot 0 are used without further checks from here on, so both must
            // exist.
            if (system == nullptr || constant.numGroups == 0 || constant.numSnapshots == 0)
                return nullptr;
            void* block = allocator.Allocate(sizeof(AudioMixerMemory), alignof(AudioMixerMemory));
            // Constructed in place in the allocator's block, which is why DestroyAudioMixerMemory
            // calls the destructor itself and returns the block to the same allocator.
            AudioMixerMemory* memory = new (block) AudioMixerMemory();
            const uint32_t n = GetParameterCount(constant);
            memory->groups.resize_initialized(constant.numGroups, static_cast<FMOD::ChannelGroup*>(nullptr));
            memory->meterDSPs.resize_initialized(constant.numGroups, static_cast<FMOD::DSP*>(nullptr));
            memory->faders.resize_initialized(constant.numGroups, FaderRecord{});
            memory->meters.resize_initialized(constant.numGroups, FaderRecord{});
            memory->effects.resize_initialized(constant.numEffects, EffectRecord{});
            memory->muteRouting.resize_initialized(constant.numGroups, uint8_t(0));
            memory->overrides.resize_initialized(constant.numExposedParameters, kMinusInfinity);
            // Differs from any finite value, so the first update sends all such parameters.
            memory->appliedValues.resize_initialized(n, kMinusInfinity);
            memory->changed.resize_initialized(n, uint8_t(0));
            const float* first = constant.snapshots[0].values.Get();
            memory->startValues.assign(first, first + n);
            memory->currentValues.assign(first, first + n);
            int32_t rate = 0, outputChannels = 0;
            // Without a usable format creation goes on with 48000 Hz and eight channels. The rate
            // must be set before MakeGroups, which derives the meter coefficients from it.
            if (!MIXER_CHECK(system->getSoftwareFormat(&rate, &outputChannels)) || rate <= 0 || outputChannels <= 0)
            {
                rate = 48000;
                outputChannels = 8;
            }
            uint32_t blockSize = 0;
            int32_t buffers = 0;
            if (!MIXER_CHECK(system->getDSPBufferSize(&blockSize, &buffers)))
                blockSize = 1024;
            memory->sampleRate = rate;
            if (!MakeGroups(constant, *memory, system))
            {
                // The partly built mixer can be handed over as it is, since destruction skips null
                // pointers.
                DestroyAudioMixerMemory(memory, constant, system, allocator);
                return nullptr;
            }
            // The kit mixes stereo whatever the output's channel count.
            const uint32_t blockFloats = blockSize * uint32_t(outputChannels > 2 ? outputChannels : 2);
            // Sized before AssignSideChains takes addresses into it. A block of 1024 frames with
            // two channels needs 2048 floats per buffer.
            memory->sideChain.resize_initialized(size_t(blockFloats) * constant.numSideChainBuffers, 0.0f);
            AssignSideChains(constant, *memory, blockFloats);
            CreateEffects(constant, *memory, system);
            ConnectDryPaths(constant, *memory);
            const int32_t last = int32_t(constant.numSnapshots) - 1;
            // A start index outside the list is moved to the nearest end: with three snapshots, 7
            // becomes 2 and -1 becomes 0.
            memory->snapshot = startSnapshot < 0 ? 0 : startSnapshot > last ? last : startSnapshot;
            // All DSPs were at most waiting until now; the bypass is lifted before the first
            // update, because that update may set it again for effects with a zero wet level.
            for (const EffectRecord& record : memory->effects)
                if (record.dsp != nullptr)
                    MIXER_CHECK(record.dsp->setBypass(false));
            for (FMOD::DSP* meter : memory->meterDSPs)
                if (meter != nullptr)
                    MIXER_CHECK(meter->setBypass(false));
            // The level is tracked on the master meter alone. InitFaderRecord has already run for
            // it, and its DSP exists because of its meter mark.
            if (enableSuspend)
                memory->meters[0].marks |= kFaderLevel;
            // With a duration of zero this lands directly on the start snapshot. The high
            // threshold exceeds the initial level of zero, so with suspension enabled and nothing
            // playing the mixer starts out suspended.
            UpdateAudioMixer(constant, *memory, system, 0.0f, 10000.0f);
            return memory;
        }

        // Accepts null and partly built mixers. Effects go first, then each group's meter and the
        // group, then the mute group, and the memory last, because the DSPs hold pointers into its
        // records.
        void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
            RuntimeBaseAllocator& allocator)
        {
            (void)constant;
            if (memory == nullptr)
                return;
            for (const EffectRecord& record : memory->effects)
                if (record.dsp != nullptr)
                    MIXER_CHECK(record.dsp->release());
            for (size_t g = 0; g < memory->groups.size(); ++g)
            {
                if (memory->meterDSPs[g] != nullptr)
                    MIXER_CHECK(memory->meterDSPs[g]->release());
                if (memory->groups[g] != nullptr)
                    MIXER_CHECK(memory->groups[g]->release());
            }
            if (memory->muteGroup != nullptr)
                MIXER_CHECK(memory->muteGroup->release());
            // The kit lets go of groups and DSPs at once; an update here would mix a block.
            (void)system;
            memory->~AudioMixerMemory();
            allocator.Deallocate(memory);
        }

        // Advances the transition, works out all values, applies the changed ones and then decides
        // on suspension. The layers are written in rising priority: linear blend, listed
        // transition curves, exposed overrides.
        void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system,
            float deltaTime, float suspendThreshold)
        {
            (void)system;
            float& t = memory.position;
            // A duration of zero or less finishes at once. Otherwise each update adds its share:
            // 0.5 s of a 2 s transition adds 0.25, and the sum stops at 1.
            t = memory.duration <= 0.0f ? 1.0f : t + deltaTime / memory.duration;
            t = t < 1.0f ? t : 1.0f;
            const SnapshotConstant& s = constant.snapshots[memory.snapshot];
            const uint32_t n = uint32_t(memory.currentValues.size());
            for (uint32_t i = 0; i < n; ++i)
                memory.currentValues[i] = memory.startValues[i] == s.values[i]
                    ? s.values[i]
                    : Blend(0, memory.startValues[i], s.values[i], t);
            // Parameters listed with their own curve replace the linear result computed above.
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
            // Copied only after both apply steps, which rely on the flags from the comparison with
            // the old values.
            memory.appliedValues = memory.currentValues;

            // Playback wakes the mixer or, if it already runs, restarts its hold, so the mixer
            // stays up for a while after the last sound ends.
            if (GroupIsPlaying(memory.groups[0]))
            {
                SetMixerSuspended(memory, false);
                return;
            }
            FaderRecord& master = memory.meters[0];
            // Suspends when tracking is on, the level is under the threshold and the hold has run
            // out. The threshold is compared with a mean square, so it is a power: an RMS of 0.01
            // corresponds to 0.0001. The -1 stored below keeps this from repeating while
            // suspended.
            if ((master.marks & kFaderLevel) && suspendThreshold > master.level && master.suspendHold == 0)
            {
                master.suspendHold = -1;
                SetMixerSuspended(memory, true);
            }
        }

        int32_t FindSnapshotFromName(const AudioMixerConstant& constant, const char* name)
        {
            // Names are compared by hash alone, and the first match wins. The result is -1 when
            // none matches.
            const uint32_t hash = HashMixerName(name);
            for (uint32_t i = 0; i < constant.numSnapshots; ++i)
                if (constant.snapshots[i].nameHash == hash)
                    return int32_t(i);
            return -1;
        }

        int32_t FindExposedParameter(const AudioMixerConstant& constant, const char* name)
        {
            // The result is a position in the list of exposed parameters, as SetExposedParameter
            // expects, not an index into the mixer's values.
            const uint32_t hash = HashMixerName(name);
            for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
                if (constant.exposedParameterNames[i] == hash)
                    return int32_t(i);
            return -1;
        }

        // Choosing the snapshot under way again only changes the duration of its transition.
        void TransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float duration)
        {
            if (snapshot != memory.snapshot)
            {
                // The present values must be saved before the position is reset. A fade
                // interrupted at -30 dB then goes on from -30 dB without a jump.
                memory.startValues = memory.currentValues;
                memory.position = 0.0f;
                memory.snapshot = snapshot;
            }
            // Takes effect from the present position. Halfway through, a new duration of 4 s means
            // the rest takes 2 s.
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
            // Heard from the next update on. The index is not checked, so a -1 from
            // FindExposedParameter must be caught by the caller.
            memory.overrides[index] = value;
        }

        void ClearExposedParameter(AudioMixerMemory& memory, int32_t index)
        {
            // At the next update the parameter returns directly to the snapshot's value, or to its
            // point in a running transition.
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
            // Without an override this is the value of the last update, so just after a clear it
            // still shows the old override until the mixer is updated.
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
            // The mute group is handed out in place of a group with mute routing, so sounds the
            // caller puts there stay silent. Sounds already placed are not moved by this.
            return memory.muteRouting[index] ? memory.muteGroup : memory.groups[index];
        }

        void AttachMixerToOutput(AudioMixerMemory& memory, FMOD::ChannelGroup* output)
        {
            // Moves the master group, and with it the whole tree, from the mute group to the
            // output. A null output leaves the mixer where it is.
            if (output != nullptr)
                MIXER_CHECK(output->addGroup(memory.groups[0]));
        }

        // Records the routing for later lookups and tells the group's plug-in effects by one bit
        // in their state flags. Built-in effects are not told.
        void SetGroupMuteRouting(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group,
            bool muted)
        {
            if (group >= memory.muteRouting.size())
                return;
            memory.muteRouting[group] = muted ? 1 : 0;
            for (uint32_t i = 0; i < constant.numEffects; ++i)
            {
                const EffectConstant& e = constant.effects[i];
                if (e.groupConstantIndex != group || e.type < 0 || memory.effects[i].dsp == nullptr)
                    continue;
                void* data = nullptr;
                if (memory.effects[i].dsp->getUserData(&data) != FMOD_OK || data == nullptr)
                    continue;
                // Only wrapped effects carry an effect state; the kit's own types keep other user data.
                if (e.type < kPluginBase)
                    continue;
                AudioEffectState* state = static_cast<AudioEffectState*>(data);
                // Changes that single bit and keeps the others.
                state->flags = muted ? state->flags | 4u : state->flags & ~4u;
            }
        }

        // For use after bypass settings in the constant data change: ApplyEffects looks at bypass
        // only when a wet level changes, so it would not notice.
        void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
        {
            for (uint32_t i = 0; i < constant.numEffects; ++i)
                if (memory.effects[i].dsp != nullptr)
                    ApplyBypass(constant, memory, i);
        }

        // Switches the master group's head DSP on or off, which takes the whole mixer with it.
        // Without a head DSP nothing happens.
        void SetMixerSuspended(AudioMixerMemory& memory, bool suspended)
        {
            FMOD::DSP* head = nullptr;
            if (memory.groups[0]->getDSPHead(&head) != FMOD_OK || head == nullptr)
                return;
            bool active = false;
            // Read before the switch below, so that a mixer being woken is told apart from one
            // already running. A suspended mixer gets its hold at the next wake call, when it is
            // found active.
            MIXER_CHECK(head->getActive(&active));
            // Each wake of a running mixer holds it awake for a second of frames.
            if (active && !suspended)
                memory.meters[0].suspendHold = memory.sampleRate;
            MIXER_CHECK(head->setActive(!suspended));
        }

        bool IsMixerSuspended(const AudioMixerMemory& memory)
        {
            FMOD::DSP* head = nullptr;
            // Starts as true, so a mixer whose state cannot be read is reported as running.
            bool active = true;
            if (memory.groups[0]->getDSPHead(&head) == FMOD_OK && head != nullptr)
                head->getActive(&active);
            return !active;
        }

        const FaderRecord& GetGroupMeter(const AudioMixerMemory& memory, uint32_t group)
        {
            // A reference to the live record, whose meters the mixing thread keeps changing;
            // values read one after another may come from different frames. The group index is not
            // checked.
            return memory.meters[group];
        }

        const FaderRecord& GetGroupFader(const AudioMixerMemory& memory, uint32_t group)
        {
            return memory.faders[group];
        }

        const EffectRecord& GetEffectRecord(const AudioMixerMemory& memory, uint32_t effect)
        {
            return memory.effects[effect];
        }

        FMOD::DSP* GetEffectDSP(const AudioMixerMemory& memory, uint32_t effect)
        {
            // Null both for an index past the end and for an effect that has no DSP.
            return effect < memory.effects.size() ? memory.effects[effect].dsp : nullptr;
        }
    }
}
