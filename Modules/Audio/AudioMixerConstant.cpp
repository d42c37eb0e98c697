/*
 * Turns the plain description of a mixer into its compiled constant and back, and frees the
 * constant. Building checks the whole description first and only then allocates, so refused data
 * leave nothing to clean up. Each array gets its own block and is linked to its owner through an
 * OffsetPtr. Groups, effects and exposed parameters refer to their values by position, and a
 * position means the same parameter in each snapshot. The constant does not free its arrays
 * itself, so it has to be destroyed with the allocator that built it.
 */
#include "Modules/Audio/AudioMixerConstant.h"

#include <cstring>
#include <new>

#include "Runtime/Utilities/CRC32.h"

namespace audio
{
    namespace mixer
    {
        namespace
        {
            // Default-constructs the elements in one block. A count of 0 gives null, which an
            // OffsetPtr stores as offset 0, so empty arrays take no memory. Structs with an
            // OffsetPtr inside have to be filled in this block, because they cannot be copied into
            // it later.
            template<class T>
            T* AllocateArray(RuntimeBaseAllocator& allocator, size_t count)
            {
                if (count == 0)
                    return nullptr;
                // The alignment is at least 4: a char buffer would need 1 and gets 4, while a type
                // that needs more keeps its own.
                void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T));
                T* elements = static_cast<T*>(memory);
                // The block is raw memory; this gives the fields their defaults, such as zero
                // counts and null offsets, before anyone reads them.
                for (size_t i = 0; i < count; ++i)
                    new (elements + i) T();
                return elements;
            }

            // Sets the count and the array together so that they agree. An empty source gives a
            // count of 0 and a null target.
            template<class T, class Source>
            void CopyArray(RuntimeBaseAllocator& allocator, const Source& source, uint32_t& count, OffsetPtr<T>& target)
            {
                count = uint32_t(source.size());
                T* elements = AllocateArray<T>(allocator, source.size());
                for (size_t i = 0; i < source.size(); ++i)
                    elements[i] = source[i];
                target.Set(elements);
            }

            // Sets no count: GUIDs are read with the count of the array they are paired with,
            // which is why Valid insists on equal sizes.
            template<class T>
            void CopyGUIDs(RuntimeBaseAllocator& allocator, const dynamic_array<GUIDData>& source, OffsetPtr<T>& target)
            {
                T* elements = AllocateArray<T>(allocator, source.size());
                for (size_t i = 0; i < source.size(); ++i)
                    elements[i] = source[i].value;
                target.Set(elements);
            }

            // Replaces the contents of out. A null array gives an empty result whatever the count
            // says, since the range is then null to null.
            template<class T>
            void Describe(const T* elements, uint32_t count, dynamic_array<T>& out)
            {
                out.assign(elements, elements + (elements != nullptr ? count : 0));
            }

            // Does the work of Describe for GUIDs, which need wrapping one by one in GUIDData, the
            // type that has a Transfer.
            void DescribeGUIDs(const LudexGUID* guids, uint32_t count, dynamic_array<GUIDData>& out)
            {
                out.resize_initialized(guids != nullptr ? count : 0);
                for (size_t i = 0; i < out.size(); ++i)
                    out[i].value = guids[i];
            }

            // Returns false in every case so that a check can report and leave in one statement.
            // The caller may pass null when it does not want the reason; on success the string is
            // not touched.
            bool Fail(core::string* error, const char* reason)
            {
                if (error != nullptr)
                    *error = reason;
                return false;
            }

            bool ValidGroups(const AudioMixerConstantData& data, size_t parameters, core::string* error)
            {
                const size_t n = data.groups.size();
                for (size_t i = 0; i < n; ++i)
                {
                    const GroupConstant& g = data.groups[i].value;
                    // Comparing the two bools demands a negative parent for group 0 and a
                    // non-negative one for the others. With three groups, the parents -1, 0, 1
                    // pass this test; -1, -1, 0 fail at group 1 as a second root, and -1, 0, 3
                    // fail at group 2 because 3 is past the end.
                    if (g.parentConstantIndex >= int32_t(n) || (i == 0) != (g.parentConstantIndex < 0))
                        return Fail(error, "a group's parent is out of range (only the first group is the root)");
                    // A group has no way to say "none" here: all three must name an existing
                    // value, so ~0u is refused.
                    if (g.volumeIndex >= parameters || g.pitchIndex >= parameters || g.sendIndex >= parameters)
                        return Fail(error, "a group's parameter index is out of range");
                    // Every chain of parents ends at the root within n steps.
                    int32_t at = int32_t(i);
                    for (size_t steps = 0; at >= 0; ++steps, at = data.groups[at].value.parentConstantIndex)
                        if (steps > n)
                            return Fail(error, "the groups' parents form a cycle");
                }
                return true;
            }

            // For optional links, where ~0u stands for none. With a count of 3, the indices 0 to 2
            // and ~0u pass and 3 fails.
            bool ValidIndex(uint32_t index, size_t count)
            {
                return index == ~0u || index < count;
            }

            bool ValidEffects(const AudioMixerConstantData& data, size_t parameters, core::string* error)
            {
                for (const EffectData& e : data.effects)
                {
                    // The group is not optional, so an effect left at its default of ~0u is
                    // refused.
                    if (e.groupConstantIndex >= data.groups.size())
                        return Fail(error, "an effect's group is out of range");
                    if (!ValidIndex(e.sendTargetEffectIndex, data.effects.size()) ||
                        !ValidIndex(e.prevEffectIndex, data.effects.size()) ||
                        !ValidIndex(e.wetMixLevelIndex, parameters))
                        return Fail(error, "an effect's index is out of range");
                    // Unlike the wet mix level, the entries of this list cannot be ~0u.
                    for (uint32_t p : e.parameterIndices)
                        if (p >= parameters)
                            return Fail(error, "an effect's parameter index is out of range");
                }
                return true;
            }

            // The gate in front of BuildAudioMixerConstant, which copies without further checks.
            // It stops at the first problem, so error holds one reason.
            bool Valid(const AudioMixerConstantData& data, core::string* error)
            {
                // The constant keeps one count for each of these pairs. Were the sizes to differ,
                // the shorter array would be read past its end.
                if (data.groups.size() != data.groupGUIDs.size() || data.effects.size() != data.effectGUIDs.size() ||
                    data.snapshots.size() != data.snapshotGUIDs.size() ||
                    data.exposedParameterNames.size() != data.exposedParameterIndices.size())
                    return Fail(error, "the counts of paired arrays differ");
                // Also makes the read of snapshot 0 below possible.
                if (data.groups.empty() || data.snapshots.empty())
                    return Fail(error, "a mixer needs a group and a snapshot");
                // The first snapshot sets the number of parameters that the indices are checked
                // against. It cannot be 0 in accepted data: the root group's volume index is at
                // least 0 and must be below it.
                const size_t parameters = data.snapshots[0].values.size();
                for (const SnapshotData& s : data.snapshots)
                {
                    // With equal lengths, an index checked once against the parameter count fits
                    // the values of every snapshot.
                    if (s.values.size() != parameters || s.transitionTypes.size() != s.transitionIndices.size())
                        return Fail(error, "the snapshots' value or transition counts differ");
                    for (uint32_t index : s.transitionIndices)
                        if (index >= parameters)
                            return Fail(error, "a transition's parameter index is out of range");
                }
                for (uint32_t index : data.exposedParameterIndices)
                    if (index >= parameters)
                        return Fail(error, "an exposed parameter's index is out of range");
                return ValidGroups(data, parameters, error) && ValidEffects(data, parameters, error);
            }
        }

        // Reading snapshot 0 is enough because a built constant has snapshots of equal length. An
        // empty constant has none and gives 0, without following its null array.
        uint32_t GetParameterCount(const AudioMixerConstant& constant)
        {
            return constant.numSnapshots > 0 ? constant.snapshots[0].numValues : 0;
        }

        // Null hashes like the empty string. The terminating zero is not part of the hash, so
        // stored hashes have to be made without it too.
        uint32_t HashMixerName(const char* name)
        {
            return name != nullptr ? ComputeCRC32(name, strlen(name)) : ComputeCRC32("", 0);
        }

        // The caller owns the result and gives it back through DestroyAudioMixerConstant with the
        // same allocator. Null is returned before the first allocation.
        AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerConstantData& data, RuntimeBaseAllocator& allocator,
            core::string* error)
        {
            if (!Valid(data, error))
                return nullptr;
            AudioMixerConstant* c = AllocateArray<AudioMixerConstant>(allocator, 1);
            c->numGroups = uint32_t(data.groups.size());
            GroupConstant* groups = AllocateArray<GroupConstant>(allocator, data.groups.size());
            for (size_t i = 0; i < data.groups.size(); ++i)
                groups[i] = data.groups[i].value;
            c->groups.Set(groups);
            CopyGUIDs(allocator, data.groupGUIDs, c->groupGUIDs);
            c->numEffects = uint32_t(data.effects.size());
            EffectConstant* effects = AllocateArray<EffectConstant>(allocator, data.effects.size());
            for (size_t i = 0; i < data.effects.size(); ++i)
            {
                const EffectData& from = data.effects[i];
                // Filled in place through a reference: an offset counts from the address of its
                // own field, so one set in a temporary would be wrong here.
                EffectConstant& to = effects[i];
                to.type = from.type;
                to.groupConstantIndex = from.groupConstantIndex;
                to.sendTargetEffectIndex = from.sendTargetEffectIndex;
                to.wetMixLevelIndex = from.wetMixLevelIndex;
                to.prevEffectIndex = from.prevEffectIndex;
                to.bypass = from.bypass;
                CopyArray(allocator, from.parameterIndices, to.numParameters, to.parameterIndices);
            }
            c->effects.Set(effects);
            CopyGUIDs(allocator, data.effectGUIDs, c->effectGUIDs);
            c->numSideChainBuffers = data.numSideChainBuffers;
            c->numSnapshots = uint32_t(data.snapshots.size());
            SnapshotConstant* snapshots = AllocateArray<SnapshotConstant>(allocator, data.snapshots.size());
            for (size_t i = 0; i < data.snapshots.size(); ++i)
            {
                const SnapshotData& from = data.snapshots[i];
                SnapshotConstant& to = snapshots[i];
                to.nameHash = from.nameHash;
                CopyArray(allocator, from.values, to.numValues, to.values);
                // Both calls write numTransitions. They write the same number, as Valid has
                // refused snapshots whose two lists differ in size.
                CopyArray(allocator, from.transitionTypes, to.numTransitions, to.transitionTypes);
                CopyArray(allocator, from.transitionIndices, to.numTransitions, to.transitionIndices);
            }
            c->snapshots.Set(snapshots);
            CopyGUIDs(allocator, data.snapshotGUIDs, c->snapshotGUIDs);
            CopyArray(allocator, data.groupNameBuffer, c->groupNameBufferSize, c->groupNameBuffer);
            CopyArray(allocator, data.snapshotNameBuffer, c->snapshotNameBufferSize, c->snapshotNameBuffer);
            CopyArray(allocator, data.pluginEffectNameBuffer, c->pluginEffectNameBufferSize, c->pluginEffectNameBuffer);
            CopyArray(allocator, data.exposedParameterNames, c->numExposedParameters, c->exposedParameterNames);
            CopyArray(allocator, data.exposedParameterIndices, c->numExposedParameters, c->exposedParameterIndices);
            return c;
        }

        // Goes round Valid, which refuses a mixer without groups or snapshots. The defaults
        // already describe the empty state: zero counts and null offsets.
        AudioMixerConstant* NewEmptyAudioMixerConstant(RuntimeBaseAllocator& allocator)
        {
            return AllocateArray<AudioMixerConstant>(allocator, 1);
        }

        // The reverse of BuildAudioMixerConstant: describing a built constant gives data that
        // build an equal one. An empty constant can be described too, but the result is refused by
        // Valid, so reading it back needs NewEmptyAudioMixerConstant.
        void DescribeAudioMixerConstant(const AudioMixerConstant& c, AudioMixerConstantData& data)
        {
            data.groups.resize_initialized(c.numGroups);
            for (uint32_t i = 0; i < c.numGroups; ++i)
                data.groups[i].value = c.groups[i];
            DescribeGUIDs(c.groupGUIDs.Get(), c.numGroups, data.groupGUIDs);
            data.effects.resize_initialized(c.numEffects);
            for (uint32_t i = 0; i < c.numEffects; ++i)
            {
                // Has to be a reference, since the OffsetPtr inside forbids copying.
                const EffectConstant& from = c.effects[i];
                EffectData& to = data.effects[i];
                to.type = from.type;
                to.groupConstantIndex = from.groupConstantIndex;
                to.sendTargetEffectIndex = from.sendTargetEffectIndex;
                to.wetMixLevelIndex = from.wetMixLevelIndex;
                to.prevEffectIndex = from.prevEffectIndex;
                to.bypass = from.bypass;
                // The count has no field of its own in EffectData; it lives on as the size of the
                // array.
                Describe(from.parameterIndices.Get(), from.numParameters, to.parameterIndices);
            }
            DescribeGUIDs(c.effectGUIDs.Get(), c.numEffects, data.effectGUIDs);
            data.numSideChainBuffers = c.numSideChainBuffers;
            data.snapshots.resize_initialized(c.numSnapshots);
            for (uint32_t i = 0; i < c.numSnapshots; ++i)
            {
                const SnapshotConstant& from = c.snapshots[i];
                SnapshotData& to = data.snapshots[i];
                to.nameHash = from.nameHash;
                Describe(from.values.Get(), from.numValues, to.values);
                Describe(from.transitionTypes.Get(), from.numTransitions, to.transitionTypes);
                Describe(from.transitionIndices.Get(), from.numTransitions, to.transitionIndices);
            }
            DescribeGUIDs(c.snapshotGUIDs.Get(), c.numSnapshots, data.snapshotGUIDs);
            Describe(c.groupNameBuffer.Get(), c.groupNameBufferSize, data.groupNameBuffer);
            Describe(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize, data.snapshotNameBuffer);
            Describe(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize, data.pluginEffectNameBuffer);
            Describe(c.exposedParameterNames.Get(), c.numExposedParameters, data.exposedParameterNames);
            Describe(c.exposedParameterIndices.Get(), c.numExposedParameters, data.exposedParameterIndices);
        }

        // Frees from the inside out. No destructors run, so the structs of the constant must not
        // come to own anything that needs one. A null constant is ignored.
        void DestroyAudioMixerConstant(AudioMixerConstant* c, RuntimeBaseAllocator& allocator)
        {
            if (c == nullptr)
                return;
            // The inner arrays go first because they can only be reached through the effects and
            // snapshots blocks, which are freed further down.
            for (uint32_t i = 0; i < c->numEffects; ++i)
                allocator.Deallocate(c->effects[i].parameterIndices.Get());
            for (uint32_t i = 0; i < c->numSnapshots; ++i)
            {
                allocator.Deallocate(c->snapshots[i].values.Get());
                allocator.Deallocate(c->snapshots[i].transitionTypes.Get());
                allocator.Deallocate(c->snapshots[i].transitionIndices.Get());
            }
            // Empty arrays arrive here as null, so the allocator has to accept null.
            allocator.Deallocate(c->groups.Get());
            allocator.Deallocate(c->groupGUIDs.Get());
            allocator.Deallocate(c->effects.Get());
            allocator.Deallocate(c->effectGUIDs.Get());
            allocator.Deallocate(c->snapshots.Get());
            allocator.Deallocate(c->snapshotGUIDs.Get());
            allocator.Deallocate(c->groupNameBuffer.Get());
            allocator.Deallocate(c->snapshotNameBuffer.Get());
            allocator.Deallocate(c->pluginEffectNameBuffer.Get());
            allocator.Deallocate(c->exposedParameterNames.Get());
            allocator.Deallocate(c->exposedParameterIndices.Get());
            // Last, since the offsets read above are stored in this block.
            allocator.Deallocate(c);
        }
    }
}
