// Writes mixers as the content tools do: a description of groups, parameters, snapshots and
// exposed names, turned into the stored constant and streamed into a new mixer asset.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Modules/Audio/AudioMixer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace MixerTests
{
    // Turns a plain description of a mixer into a loaded AudioMixer. WriteMixer drives the work:
    // Describe flattens the layout into parallel arrays, the built constant goes into a temporary
    // writer mixer, and a second mixer reads the writer's bytes and is then woken. Entries refer
    // to one another by position in the layout's lists, so reordering a list changes what the
    // indices mean. Nothing here checks those indices. The caller ends up with raw pointers that
    // last until MixerAsset::Destroy.
    struct GroupEntry
    {
        const char* name;
        int32_t parent;
        // A parameter number, not a volume: the level itself is values[volumeIndex] of a snapshot.
        uint32_t volumeIndex;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;
    };

    struct SnapshotEntry
    {
        const char* name;
        // Indexed by parameter number, so it needs an entry for the highest index that the groups,
        // effects and exposed names use.
        std::vector<float> values;
        // (parameter, transition type) pairs.
        std::vector<std::pair<uint32_t, uint32_t>> transitions = {};
    };

    struct EffectEntry
    {
        int32_t type;
        uint32_t group;
        std::vector<uint32_t> parameters = {};
        // All bits set, 4294967295, lies past the end of any real list, so the default refers to
        // no parameter.
        uint32_t wetMixLevelIndex = ~0u;
        bool bypass = false;
        uint32_t sendTarget = ~0u;
    };

    // Parameter pitchIndex of every group; the snapshots give it its value.
    struct MixerLayout
    {
        // The first entry becomes the master group, and an entry's position also fixes its GUID.
        std::vector<GroupEntry> groups;
        // The first entry becomes the start snapshot.
        std::vector<SnapshotEntry> snapshots;
        std::vector<std::pair<const char*, uint32_t>> exposed = {};
        std::vector<EffectEntry> effects = {};
        uint32_t pitchIndex = 0;
    };

    // The GUID depends on the position alone, so Describe and WriteMixer get equal values without
    // passing them around. Group 2 is (0x6d697800, 2, 7, 0xabcd) in the constant and in its
    // AudioMixerGroup.
    inline LudexGUID GroupGUID(size_t index)
    {
        return LudexGUID(0x6d697800u, uint32_t(index), 7u, 0xabcdu);
    }

    inline audio::mixer::AudioMixerConstantData Describe(const MixerLayout& layout)
    {
        using namespace audio::mixer;
        AudioMixerConstantData data;
        for (size_t i = 0; i < layout.groups.size(); ++i)
        {
            const GroupEntry& g = layout.groups[i];
            GroupData group;
            group.value.parentConstantIndex = g.parent;
            group.value.volumeIndex = g.volumeIndex;
            group.value.pitchIndex = layout.pitchIndex;
            // Send and pitch share one parameter, so a snapshot value for pitchIndex reaches both.
            group.value.sendIndex = layout.pitchIndex;
            group.value.mute = g.mute;
            group.value.solo = g.solo;
            group.value.bypassEffects = g.bypassEffects;
            data.groups.push_back(group);
            data.groupGUIDs.push_back(GUIDData{GroupGUID(i)});
            // The + 1 copies the terminating zero, which is what separates the names: "A" and "BC"
            // become the five bytes A, 0, B, C, 0. A name must not be null.
            data.groupNameBuffer.insert(data.groupNameBuffer.end(), g.name, g.name + strlen(g.name) + 1);
        }
        for (size_t i = 0; i < layout.effects.size(); ++i)
        {
            const EffectEntry& e = layout.effects[i];
            EffectData effect;
            effect.type = e.type;
            effect.groupConstantIndex = e.group;
            effect.wetMixLevelIndex = e.wetMixLevelIndex;
            effect.bypass = e.bypass;
            effect.sendTargetEffectIndex = e.sendTarget;
            // Ducks and receives each read a side-chain buffer.
            data.numSideChainBuffers += e.type == -5 || e.type == -4 ? 1 : 0;
            effect.parameterIndices.assign(e.parameters.begin(), e.parameters.end());
            data.effects.push_back(effect);
            // The first word is 1 for effects, 9 for snapshots and 0x6d697800 for groups, so equal
            // positions in different lists still give different GUIDs.
            data.effectGUIDs.push_back(GUIDData{LudexGUID(1u, uint32_t(i), 2u, 3u)});
        }
        for (size_t i = 0; i < layout.snapshots.size(); ++i)
        {
            const SnapshotEntry& s = layout.snapshots[i];
            SnapshotData snapshot;
            snapshot.nameHash = HashMixerName(s.name);
            snapshot.values.assign(s.values.begin(), s.values.end());
            for (const auto& t : s.transitions)
            {
                // Each pair is split over two arrays that must stay equally long: {3, 1} adds 3 to
                // the indices and 1 to the types.
                snapshot.transitionIndices.push_back(t.first);
                snapshot.transitionTypes.push_back(t.second);
            }
            data.snapshots.push_back(snapshot);
            data.snapshotGUIDs.push_back(GUIDData{LudexGUID(9u, uint32_t(i), 9u, 9u)});
            data.snapshotNameBuffer.insert(data.snapshotNameBuffer.end(), s.name, s.name + strlen(s.name) + 1);
        }
        for (const auto& e : layout.exposed)
        {
            // Only the hash of an exposed name is stored, so a lookup has to hash with
            // HashMixerName too.
            data.exposedParameterNames.push_back(HashMixerName(e.first));
            data.exposedParameterIndices.push_back(e.second);
        }
        return data;
    }

    inline dynamic_array<uint8_t> WriteStreamed(Object& object)
    {
        return TransferTests::WriteStreamed(object);
    }

    inline void ReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes)
    {
        TransferTests::ReadStreamed(object, bytes, kMemBaseObject);
    }

    template<class T>
    T* NewObject(const char* name)
    {
        // The cast is unchecked; it holds because the type asked for is T's own. The caller must
        // destroy the object.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->SetName(name);
        return object;
    }

    // A mixer asset and its group and snapshot objects, as a loaded scene has them.
    struct MixerAsset
    {
        AudioMixer* mixer = nullptr;
        std::vector<AudioMixerGroup*> groups;
        std::vector<AudioMixerSnapshot*> snapshots;

        // Groups and snapshots go before the mixer they point to. The reset at the end empties the
        // lists, so a second call on the same asset does nothing; copies of the asset still hold
        // the old pointers.
        void Destroy()
        {
            for (AudioMixerGroup* g : groups)
                Object::DestroyObject(g);
            for (AudioMixerSnapshot* s : snapshots)
                Object::DestroyObject(s);
            if (mixer != nullptr)
                Object::DestroyObject(mixer);
            *this = MixerAsset();
        }
    };

    // The writer's mixer holds the constant; the asset is a second mixer that reads its bytes.
    inline MixerAsset WriteMixer(const MixerLayout& layout, const char* name = "Mixer")
    {
        MixerAsset asset;
        AudioMixer* writer = NewObject<AudioMixer>(name);
        writer->SetConstant(audio::mixer::BuildAudioMixerConstant(Describe(layout), writer->GetAllocator(), nullptr));
        asset.mixer = NewObject<AudioMixer>(name);
        for (size_t i = 0; i < layout.groups.size(); ++i)
        {
            AudioMixerGroup* group = NewObject<AudioMixerGroup>(layout.groups[i].name);
            // Points at the asset rather than the writer, which is destroyed before this function
            // returns.
            group->m_AudioMixer = asset.mixer;
            group->m_GroupID = GroupGUID(i);
            asset.groups.push_back(group);
        }
        for (const SnapshotEntry& s : layout.snapshots)
        {
            AudioMixerSnapshot* snapshot = NewObject<AudioMixerSnapshot>(s.name);
            snapshot->m_AudioMixer = asset.mixer;
            // The list goes into the writer because its bytes are what the asset reads; the asset
            // gets its snapshot references that way.
            writer->m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot));
            asset.snapshots.push_back(snapshot);
        }
        writer->m_MasterGroup = asset.groups.empty() ? nullptr : asset.groups[0];
        writer->m_StartSnapshot = asset.snapshots.empty() ? nullptr : asset.snapshots[0];
        // Everything the asset should hold must be set on the writer before this line, as later
        // changes would not be in the bytes.
        ReadStreamed(*asset.mixer, WriteStreamed(*writer));
        Object::DestroyObject(writer);
        // Waking comes after the read, so that it sees the streamed constant and references.
        asset.mixer->AwakeFromLoad(0);
        return asset;
    }
}
