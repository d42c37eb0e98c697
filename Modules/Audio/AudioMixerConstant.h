// The compiled data of a mixer: one relocatable record whose arrays sit behind self-relative
// offsets, allocated array by array from the mixer's allocator. Its stored form is the plain
// description below, which is also how the content tools write a mixer.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace audio
{
    namespace mixer
    {
        // A pointer stored as the distance in bytes from the field itself; 0 is null.
        template<class T>
        class OffsetPtr
        {
        public:
            // Starts out null through the initializer of the offset.
            OffsetPtr() = default;
            // A copy would keep the distance but start from another address, and so point
            // somewhere else. This also makes every struct that holds an OffsetPtr uncopyable,
            // which forces code to fill such structs in place.
            OffsetPtr(const OffsetPtr&) = delete;
            OffsetPtr& operator=(const OffsetPtr&) = delete;
            // Adds the distance to the address of this very field. A field at 1000 with an offset
            // of 40 gives 1040.
            T* Get() const
            {
                return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset);
            }
            // The target may lie before the field: from a field at 1000, a target at 960 is stored
            // as -40. The result holds only while field and target keep their distance, so neither
            // block may be moved alone.
            void Set(T* target)
            {
                m_Offset = target == nullptr
                    ? 0
                    : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this);
            }
            // Checks neither null nor range; loops have to stay below the count stored next to the
            // array.
            T& operator[](size_t i) const { return Get()[i]; }

        private:
            // Signed, because separate allocations can lie in either direction.
            int64_t m_Offset = 0;
        };

        // Holds no OffsetPtr, so unlike the effect and snapshot records it can be assigned whole,
        // and GroupData simply wraps it.
        struct GroupConstant
        {
            // An index into the groups. Negative marks the root, which must be group 0 and the
            // only one.
            int32_t parentConstantIndex = -1;
            // This and the next two are positions in the values of a snapshot, not values
            // themselves, so changing snapshot changes the value without touching the group.
            uint32_t volumeIndex = 0;
            uint32_t pitchIndex = 0;
            uint32_t sendIndex = 0;
            bool mute = false;
            bool solo = false;
            bool bypassEffects = false;
        };

        // In the links below, ~0u means none, except for the group, which a built constant has for
        // each effect.
        struct EffectConstant
        {
            int32_t type = -1;
            uint32_t groupConstantIndex = ~0u;
            // Like prevEffectIndex, a position in the effects array of the same constant.
            uint32_t sendTargetEffectIndex = ~0u;
            // A position in the snapshot values, or ~0u.
            uint32_t wetMixLevelIndex = ~0u;
            uint32_t prevEffectIndex = ~0u;
            bool bypass = false;
            uint32_t numParameters = 0;
            // Lists positions in the snapshot values, numParameters of them; null when there are
            // none.
            OffsetPtr<uint32_t> parameterIndices;
        };

        // One full set of parameter values. Position i is the same parameter in all snapshots of a
        // constant.
        struct SnapshotConstant
        {
            // Compared with the result of HashMixerName; the name itself is not kept in this
            // record.
            uint32_t nameHash = 0;
            uint32_t numValues = 0;
            OffsetPtr<float> values;
            // Counts both arrays below: entry i of the types belongs to entry i of the indices,
            // which are positions in values.
            uint32_t numTransitions = 0;
            OffsetPtr<uint32_t> transitionTypes;
            OffsetPtr<uint32_t> transitionIndices;
        };

        // The root record. Where two arrays follow one count, they are parallel and both have that
        // length, as with groups and groupGUIDs.
        struct AudioMixerConstant
        {
            uint32_t numGroups = 0;
            OffsetPtr<GroupConstant> groups;
            OffsetPtr<LudexGUID> groupGUIDs;
            uint32_t numEffects = 0;
            OffsetPtr<EffectConstant> effects;
            OffsetPtr<LudexGUID> effectGUIDs;
            uint32_t numSideChainBuffers = 0;
            uint32_t numSnapshots = 0;
            OffsetPtr<SnapshotConstant> snapshots;
            OffsetPtr<LudexGUID> snapshotGUIDs;
            // Counts chars, including any zero bytes, as the buffer is copied unchanged.
            uint32_t groupNameBufferSize = 0;
            OffsetPtr<char> groupNameBuffer;
            uint32_t snapshotNameBufferSize = 0;
            OffsetPtr<char> snapshotNameBuffer;
            uint32_t pluginEffectNameBufferSize = 0;
            OffsetPtr<char> pluginEffectNameBuffer;
            // Entry i of the names belongs to entry i of the indices, which are positions in the
            // snapshot values.
            uint32_t numExposedParameters = 0;
            OffsetPtr<uint32_t> exposedParameterNames;
            OffsetPtr<uint32_t> exposedParameterIndices;
        };

        // The stored form, field by field in the stored order.
        struct GUIDData
        {
            // Stored as its four parts, one by one, so the order of the calls in Transfer is part
            // of the format.
            LudexGUID value;
            LUDEX_DECLARE_SERIALIZE(GUID)
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(value.data[0], "data[0]");
                transfer.Transfer(value.data[1], "data[1]");
                transfer.Transfer(value.data[2], "data[2]");
                transfer.Transfer(value.data[3], "data[3]");
            }
        };

        struct GroupData
        {
            GroupConstant value;
            LUDEX_DECLARE_SERIALIZE(GroupConstant)
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(value.parentConstantIndex, "parentConstantIndex");
                transfer.Transfer(value.volumeIndex, "volumeIndex");
                transfer.Transfer(value.pitchIndex, "pitchIndex");
                transfer.Transfer(value.sendIndex, "sendIndex");
                transfer.Transfer(value.mute, "mute");
                transfer.Transfer(value.solo, "solo");
                transfer.Transfer(value.bypassEffects, "bypassEffects");
                // The three bools before it need not end on an aligned position; this brings the
                // stream back to one before the next group.
                transfer.Align();
            }
        };

        // EffectConstant with a dynamic_array in place of count and offset. A new field has to be
        // added to both structs, to Transfer, and to the copying in the build and describe
        // functions, or it gets lost on the way.
        struct EffectData
        {
            int32_t type = -1;
            uint32_t groupConstantIndex = ~0u;
            uint32_t sendTargetEffectIndex = ~0u;
            uint32_t wetMixLevelIndex = ~0u;
            uint32_t prevEffectIndex = ~0u;
            bool bypass = false;
            dynamic_array<uint32_t> parameterIndices{kMemAudio};
            LUDEX_DECLARE_SERIALIZE(EffectConstant)
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(type, "type");
                transfer.Transfer(groupConstantIndex, "groupConstantIndex");
                transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
                transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
                transfer.Transfer(prevEffectIndex, "prevEffectIndex");
                transfer.Transfer(bypass, "bypass");
                // Has to stay between the single bool and the array that follows it.
                transfer.Align();
                transfer.Transfer(parameterIndices, "parameterIndices");
            }
        };

        // Lets the two transition arrays have sizes of their own, which the constant cannot
        // express; the build refuses such data.
        struct SnapshotData
        {
            uint32_t nameHash = 0;
            dynamic_array<float> values{kMemAudio};
            dynamic_array<uint32_t> transitionTypes{kMemAudio};
            dynamic_array<uint32_t> transitionIndices{kMemAudio};
            LUDEX_DECLARE_SERIALIZE(SnapshotConstant)
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(nameHash, "nameHash");
                transfer.Transfer(values, "values");
                transfer.Transfer(transitionTypes, "transitionTypes");
                transfer.Transfer(transitionIndices, "transitionIndices");
            }
        };

        // Owns its arrays, so unlike the constant it needs no allocator to be freed. Reading fills
        // it without checking; the checks come when a constant is built from it.
        struct AudioMixerConstantData
        {
            dynamic_array<GroupData> groups{kMemAudio};
            dynamic_array<GUIDData> groupGUIDs{kMemAudio};
            dynamic_array<EffectData> effects{kMemAudio};
            dynamic_array<GUIDData> effectGUIDs{kMemAudio};
            uint32_t numSideChainBuffers = 0;
            dynamic_array<SnapshotData> snapshots{kMemAudio};
            dynamic_array<GUIDData> snapshotGUIDs{kMemAudio};
            dynamic_array<char> groupNameBuffer{kMemAudio};
            dynamic_array<char> snapshotNameBuffer{kMemAudio};
            dynamic_array<char> pluginEffectNameBuffer{kMemAudio};
            dynamic_array<uint32_t> exposedParameterNames{kMemAudio};
            dynamic_array<uint32_t> exposedParameterIndices{kMemAudio};
            LUDEX_DECLARE_SERIALIZE(AudioMixerConstant)
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                // The order of these calls is the stored order, so moving one changes what
                // existing data read into.
                transfer.Transfer(groups, "groups");
                transfer.Transfer(groupGUIDs, "groupGUIDs");
                transfer.Transfer(effects, "effects");
                transfer.Transfer(effectGUIDs, "effectGUIDs");
                transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
                transfer.Transfer(snapshots, "snapshots");
                transfer.Transfer(snapshotGUIDs, "snapshotGUIDs");
                transfer.Transfer(groupNameBuffer, "groupNameBuffer");
                // The size of a char buffer need not be a multiple of the alignment, hence one
                // Align after each of the three.
                transfer.Align();
                transfer.Transfer(snapshotNameBuffer, "snapshotNameBuffer");
                transfer.Align();
                transfer.Transfer(pluginEffectNameBuffer, "pluginEffectNameBuffer");
                transfer.Align();
                transfer.Transfer(exposedParameterNames, "exposedParameterNames");
                transfer.Transfer(exposedParameterIndices, "exposedParameterIndices");
            }
        };

        // The number of parameter values of the mixer (those of its first snapshot).
        uint32_t GetParameterCount(const AudioMixerConstant& constant);

        // Null, with the reason in error, when the data do not make a consistent mixer: a shared
        // count that differs, a parent that is not an earlier group, an index past the parameters,
        // snapshots of different lengths.
        AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerConstantData& data, RuntimeBaseAllocator& allocator,
            core::string* error);
        // A constant with no groups, snapshots or other arrays: what stored data without any read into.
        AudioMixerConstant* NewEmptyAudioMixerConstant(RuntimeBaseAllocator& allocator);
        // Overwrites what data held before.
        void DescribeAudioMixerConstant(const AudioMixerConstant& constant, AudioMixerConstantData& data);
        // Takes the allocator the constant was made with, for built and empty constants alike.
        void DestroyAudioMixerConstant(AudioMixerConstant* constant, RuntimeBaseAllocator& allocator);

        // Accepts null, which counts as an empty name.
        uint32_t HashMixerName(const char* name);
    }
}
