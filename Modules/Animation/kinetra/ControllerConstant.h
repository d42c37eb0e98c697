// The compiled animator controller: layers, state machines, states, transitions, conditions,
// selectors and blend trees, with the controller's parameters and their defaults, as one kinetra
// tree. Reading transfers allocate every record from the kinetra allocator set as user data.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Modules/Animation/kinetra/Skeleton.h"
#include "Modules/Animation/kinetra/ValueArray.h"

// The skeleton mask is stored as "m_Data", a vector of path hash and weight pairs.
template<>
struct SerializeTraits<kinetra::skeleton::SkeletonMaskElement>
{
    // The type name is a fixed string handed to the transfer code and does not follow from the C++
    // type name, so renaming the struct leaves it as it is.
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    static constexpr size_t kMinimumStoredSize = 8;

    // The same template body runs for each kind of transfer, so the order and names of the calls
    // are the stored layout. Moving a call changes the layout for reading and writing alike.
    template<class TransferFunction>
    static void Transfer(kinetra::skeleton::SkeletonMaskElement& element, TransferFunction& transfer)
    {
        transfer.Transfer(element.m_PathHash, "m_PathHash");
        transfer.Transfer(element.m_Weight, "m_Weight");
    }
};

template<>
struct SerializeTraits<kinetra::skeleton::SkeletonMask>
{
    static const char* GetTypeString() { return "SkeletonMask"; }
    // Smaller than one element (8), so a mask with an empty m_Data still meets the minimum.
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(kinetra::skeleton::SkeletonMask& mask, TransferFunction& transfer)
    {
        transfer.Transfer(mask.m_Data, "m_Data");
    }
};

namespace kinetra
{
    namespace controller
    {
        using transfer_detail::TransferFlag;

        // Marks an absent clip or blend parameter. Zero cannot do this job, because clip 0 counts
        // as a real clip in IsLeaf.
        constexpr uint32_t kNoID = 0xFFFFFFFFu;
        // Destination codes: a state index below this, a selector at this plus its index.
        constexpr uint32_t kSelectorStateEncoding = 30000;
        // Lies far above kSelectorStateEncoding, so code that decodes a destination has to test
        // for it before treating the value as a selector.
        constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

        // These numbers are stored as plain integers in ConditionConstant::m_ConditionMode, so
        // renumbering an entry changes the meaning of existing data.
        enum ConditionMode : uint32_t
        {
            kConditionIf = 1,
            kConditionIfNot = 2,
            kConditionGreater = 3,
            kConditionLess = 4,
            // The value 5 has no name here; the gap must stay, or the two modes below would shift.
            kConditionEquals = 6,
            kConditionNotEqual = 7,
        };

        // Stored as a plain integer in BlendTreeNodeConstant::m_BlendType, so the values are fixed
        // in the same way as those of ConditionMode.
        enum BlendType : uint32_t
        {
            kBlendSimple1D = 0,
            kBlendSimpleDirectional2D = 1,
            kBlendFreeformDirectional2D = 2,
            kBlendFreeformCartesian2D = 3,
            kBlendDirect = 4,
        };

        // A pair used as an array element by Blend2dDataConstant. Its stored type name is
        // "Vector2f", which differs from the C++ name and has to be kept for the data to match.
        struct float2
        {
            static const char* GetTypeString() { return "Vector2f"; }
            float x = 0.0f;
            float y = 0.0f;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(x, "x");
                transfer.Transfer(y, "y");
            }
        };

        // A mask of 96 bits, stored as three separately named 32-bit words instead of an array.
        // Code that adds a word must add a transfer call for it as well.
        struct HumanPoseMask
        {
            static const char* GetTypeString() { return "HumanPoseMask"; }
            uint32_t word0 = 0;
            uint32_t word1 = 0;
            uint32_t word2 = 0;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(word0, "word0");
                transfer.Transfer(word1, "word1");
                transfer.Transfer(word2, "word2");
            }
        };

        // One test of a transition. The record has one fixed shape for every mode: all four fields
        // are transferred whether or not the mode needs them.
        struct ConditionConstant
        {
            static const char* GetTypeString() { return "ConditionConstant"; }
            uint32_t m_ConditionMode = kConditionIf;
            uint32_t m_EventID = 0;
            float m_EventThreshold = 0.0f;
            float m_ExitTime = 0.0f;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_ConditionMode, "m_ConditionMode");
                transfer.Transfer(m_EventID, "m_EventID");
                transfer.Transfer(m_EventThreshold, "m_EventThreshold");
                transfer.Transfer(m_ExitTime, "m_ExitTime");
            }
        };

        // Used both for the transitions of a single state and for the any-state list of a state
        // machine. The conditions are separate records behind pointers, and a null among them
        // makes the controller invalid.
        struct TransitionConstant
        {
            static const char* GetTypeString() { return "TransitionConstant"; }
            BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
            // Encoded as described at kSelectorStateEncoding: 2 is the state at index 2, 30002 is
            // the selector at index 2, and kNoDestination is none. The default of 0 is therefore a
            // real destination, the first state.
            uint32_t m_DestinationState = 0;
            uint32_t m_FullPathID = 0;
            uint32_t m_ID = 0;
            uint32_t m_UserID = 0;
            float m_TransitionDuration = 0.0f;
            float m_TransitionOffset = 0.0f;
            float m_ExitTime = 0.9f;
            bool m_HasExitTime = false;
            bool m_HasFixedDuration = false;
            int32_t m_InterruptionSource = 0;
            bool m_OrderedInterruption = true;
            bool m_CanTransitionToSelf = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_ConditionConstantArray, "m_ConditionConstantArray");
                transfer.Transfer(m_DestinationState, "m_DestinationState");
                transfer.Transfer(m_FullPathID, "m_FullPathID");
                transfer.Transfer(m_ID, "m_ID");
                transfer.Transfer(m_UserID, "m_UserID");
                transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
                transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
                transfer.Transfer(m_ExitTime, "m_ExitTime");
                TransferFlag(m_HasExitTime, "m_HasExitTime", transfer);
                TransferFlag(m_HasFixedDuration, "m_HasFixedDuration", transfer);
                // The flags form two runs, each closed by its own Align, with the integer
                // m_InterruptionSource between them. A new flag has to join one of the runs before
                // its Align, and merging the runs would change the layout.
                transfer.Align();
                transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
                TransferFlag(m_OrderedInterruption, "m_OrderedInterruption", transfer);
                TransferFlag(m_CanTransitionToSelf, "m_CanTransitionToSelf", transfer);
                transfer.Align();
            }
        };

        // A transition without any timing of its own: just conditions and a destination. The order
        // differs from TransitionConstant, since here the destination is stored before the
        // conditions.
        struct SelectorTransitionConstant
        {
            static const char* GetTypeString() { return "SelectorTransitionConstant"; }
            // Uses the same encoding as TransitionConstant::m_DestinationState, so a selector may
            // lead to a state or on to another selector.
            uint32_t m_Destination = 0;
            BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_Destination, "m_Destination");
                transfer.Transfer(m_ConditionConstantArray, "m_ConditionConstantArray");
            }
        };

        // A node reached by destination codes from kSelectorStateEncoding upwards. Its place in
        // StateMachineConstant::m_SelectorStateConstantArray is the code minus 30000, so
        // reordering that array redirects transitions.
        struct SelectorStateConstant
        {
            static const char* GetTypeString() { return "SelectorStateConstant"; }
            BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
            uint32_t m_FullPathID = 0;
            bool m_IsEntry = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_TransitionConstantArray, "m_TransitionConstantArray");
                transfer.Transfer(m_FullPathID, "m_FullPathID");
                TransferFlag(m_IsEntry, "m_IsEntry", transfer);
                transfer.Align();
            }
        };

        struct Blend1dDataConstant
        {
            static const char* GetTypeString() { return "Blend1dDataConstant"; }
            // Filled in two ways: from this record in current data, or by
            // BlendTreeNodeConstant::Transfer from thresholds stored on the node in version 1.
            BlobArray<float> m_ChildThresholdArray;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_ChildThresholdArray, "m_ChildThresholdArray");
            }
        };

        // Wraps one array in a record so that Blend2dDataConstant can hold a list of lists, with
        // each inner list free to have its own length.
        struct MotionNeighborList
        {
            static const char* GetTypeString() { return "MotionNeighborList"; }
            BlobArray<uint32_t> m_NeighborArray;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_NeighborArray, "m_NeighborArray");
            }
        };

        // Data of the two-dimensional blends, stored ready-made as parallel arrays. Nothing is
        // computed from the positions on reading, so whoever changes a position in the constant
        // has to update the arrays derived from it too.
        struct Blend2dDataConstant
        {
            static const char* GetTypeString() { return "Blend2dDataConstant"; }
            BlobArray<float2> m_ChildPositionArray;
            BlobArray<float> m_ChildMagnitudeArray;
            BlobArray<float2> m_ChildPairVectorArray;
            BlobArray<float> m_ChildPairAvgMagInvArray;
            BlobArray<MotionNeighborList> m_ChildNeighborListArray;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_ChildPositionArray, "m_ChildPositionArray");
                transfer.Transfer(m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
                transfer.Transfer(m_ChildPairVectorArray, "m_ChildPairVectorArray");
                transfer.Transfer(m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
                transfer.Transfer(m_ChildNeighborListArray, "m_ChildNeighborListArray");
            }
        };

        // Data of the direct blend, where weights are driven by an ID for each child instead of by
        // a position along one or two shared parameters.
        struct BlendDirectDataConstant
        {
            static const char* GetTypeString() { return "BlendDirectDataConstant"; }
            BlobArray<uint32_t> m_ChildBlendEventIDArray;
            bool m_NormalizedBlendValues = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
                TransferFlag(m_NormalizedBlendValues, "m_NormalizedBlendValues", transfer);
                transfer.Align();
            }
        };

        // One node of a blend tree. Inner nodes refer to their children by index and leaves refer
        // to a clip; the three data pointers are separate so that a node can leave unused ones
        // null.
        struct BlendTreeNodeConstant
        {
            static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
            uint32_t m_BlendType = kBlendSimple1D;
            uint32_t m_BlendEventID = kNoID;
            uint32_t m_BlendEventYID = kNoID;
            // Indices into BlendTreeConstant::m_NodeArray of the same tree, not into this node's
            // own data. The validity check follows a child only if its index is greater than that
            // of its parent.
            BlobArray<uint32_t> m_ChildIndices;
            OffsetPtr<Blend1dDataConstant> m_Blend1dData;
            OffsetPtr<Blend2dDataConstant> m_Blend2dData;
            OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
            // Holds a clip ID directly after reading old states and a clip index once
            // ConvertLeafClipIDsToIndices has run. In both forms kNoID means that the node has no
            // clip.
            uint32_t m_ClipID = kNoID;
            float m_Duration = 0.0f;
            float m_CycleOffset = 0.0f;
            bool m_Mirror = false;

            // Decided by the clip alone. A node with neither clip nor children is not a leaf, and
            // a node with clip index 0 is one.
            bool IsLeaf() const { return m_ClipID != kNoID; }

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.SetVersion(2);
                transfer.Transfer(m_BlendType, "m_BlendType");
                transfer.Transfer(m_BlendEventID, "m_BlendEventID");
                transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
                transfer.Transfer(m_ChildIndices, "m_ChildIndices");
                transfer.Transfer(m_Blend1dData, "m_Blend1dData");
                transfer.Transfer(m_Blend2dData, "m_Blend2dData");
                transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
                transfer.Transfer(m_ClipID, "m_ClipID");
                transfer.Transfer(m_Duration, "m_Duration");
                transfer.Transfer(m_CycleOffset, "m_CycleOffset");
                TransferFlag(m_Mirror, "m_Mirror", transfer);
                transfer.Align();
                // For transfers that are not converting reads the block is discarded at compile
                // time, so those transfer types need not support the version query used inside.
                if constexpr (transfer_detail::kIsConvertingRead<TransferFunction>)
                {
                    // Version 1 kept the thresholds on the node itself.
                    if (transfer.IsOldVersion(1))
                    {
                        // The regular transfer above may already have made the record. It is then
                        // reused, so that a second one does not replace it and leave the first
                        // without an owner.
                        if (m_Blend1dData.IsNull())
                        {
                            RuntimeBaseAllocator* allocator = transfer_detail::AllocatorOf(transfer.GetUserData());
                            // Without an allocator, or when the allocation yields null, the
                            // pointer stays null and the old thresholds are skipped instead of
                            // being read through it.
                            void* memory = allocator != nullptr
                                ? allocator->Allocate(sizeof(Blend1dDataConstant), 8)
                                : nullptr;
                            // The allocator returns raw memory, so the record is constructed in
                            // place; its array must start out empty before the transfer fills it.
                            if (memory != nullptr)
                                m_Blend1dData.Set(new (memory) Blend1dDataConstant());
                        }
                        // Tested again because the record may be an existing one, a new one or
                        // still missing. The field name is looked up on the node, although the
                        // values land in the 1D data record.
                        if (!m_Blend1dData.IsNull())
                            transfer.Transfer(m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
                    }
                }
            }
        };

        // A tree kept as a flat array. Node 0 is the root, and a parent comes before the children
        // it lists, which lets IsBlendTreeValid count leaves in one forward pass.
        struct BlendTreeConstant
        {
            static const char* GetTypeString() { return "BlendTreeConstant"; }
            BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_NodeArray, "m_NodeArray");
            }
        };

        // Read from data older than state version 3 only, to turn clip IDs into clip indices.
        struct LeafInfoConstant
        {
            static const char* GetTypeString() { return "LeafInfoConstant"; }
            BlobArray<uint32_t> m_IDArray;
            // Added to an ID's position in m_IDArray to give the clip index. With IDs 70, 80, 90
            // and an offset of 5, the clip ID 80 at position 1 becomes index 6.
            uint32_t m_IndexOffset = 0;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_IDArray, "m_IDArray");
                transfer.Transfer(m_IndexOffset, "m_IndexOffset");
            }
        };

        struct StateConstant;
        // Declared ahead because StateConstant::Transfer calls it, while its body needs the
        // complete StateConstant and so has to follow the struct.
        void ConvertLeafClipIDsToIndices(StateConstant& state, const BlobArray<LeafInfoConstant>& leafInfos);

        // One state, with its motion held apart for each synchronized layer: layers sharing the
        // state machine are in the same state but may play different blend trees.
        struct StateConstant
        {
            static const char* GetTypeString() { return "StateConstant"; }
            BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
            // One entry for each synchronized layer, giving a position in
            // m_BlendTreeConstantArray. With three layers and two trees, the entries 0, -1, 1 give
            // the first layer tree 0, the second no tree and the third tree 1.
            BlobArray<int32_t> m_BlendTreeConstantIndexArray;
            BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
            uint32_t m_NameID = 0;
            uint32_t m_PathID = 0;
            uint32_t m_FullPathID = 0;
            uint32_t m_TagID = 0;
            uint32_t m_SpeedParamID = 0;
            uint32_t m_MirrorParamID = 0;
            uint32_t m_CycleOffsetParamID = 0;
            uint32_t m_TimeParamID = 0;
            float m_Speed = 1.0f;
            float m_CycleOffset = 0.0f;
            bool m_IKOnFeet = true;
            bool m_WriteDefaultValues = true;
            bool m_Loop = false;
            bool m_Mirror = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.SetVersion(3);
                transfer.Transfer(m_TransitionConstantArray, "m_TransitionConstantArray");
                transfer.Transfer(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
                transfer.Transfer(m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
                transfer.Transfer(m_NameID, "m_NameID");
                transfer.Transfer(m_PathID, "m_PathID");
                transfer.Transfer(m_FullPathID, "m_FullPathID");
                transfer.Transfer(m_TagID, "m_TagID");
                transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
                transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
                transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
                transfer.Transfer(m_TimeParamID, "m_TimeParamID");
                transfer.Transfer(m_Speed, "m_Speed");
                transfer.Transfer(m_CycleOffset, "m_CycleOffset");
                if constexpr (transfer_detail::kIsConvertingRead<TransferFunction>)
                {
                    // The value just transferred is overwritten for version 1 data, so this has to
                    // stay after the transfer of m_CycleOffset.
                    if (transfer.IsOldVersion(1))
                        m_CycleOffset = 0.0f;
                }
                TransferFlag(m_IKOnFeet, "m_IKOnFeet", transfer);
                TransferFlag(m_WriteDefaultValues, "m_WriteDefaultValues", transfer);
                TransferFlag(m_Loop, "m_Loop", transfer);
                TransferFlag(m_Mirror, "m_Mirror", transfer);
                transfer.Align();
                if constexpr (transfer_detail::kIsConvertingRead<TransferFunction>)
                {
                    if (transfer.IsOldVersion(2))
                    {
                        // Needed just for the conversion. The results go into the nodes, and the
                        // state keeps no reference to these records.
                        BlobArray<LeafInfoConstant> leafInfos;
                        transfer.Transfer(leafInfos, "m_LeafInfoArray");
                        // Must follow the transfer of m_BlendTreeConstantArray, because it
                        // rewrites clip IDs inside nodes that have to be loaded by then.
                        ConvertLeafClipIDsToIndices(*this, leafInfos);
                    }
                }
            }
        };

        // Each leaf's stored clip ID becomes the clip index of its match in the leaf infos; with
        // several matches the last wins; no match keeps the ID.
        inline void ConvertLeafClipIDsToIndices(StateConstant& state, const BlobArray<LeafInfoConstant>& leafInfos)
        {
            for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.count; ++t)
            {
                BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
                // Runs during reading, before any validity check can have been made, so null trees
                // and nodes have to be tolerated here. IsControllerConstantValid rejects them
                // later.
                if (tree == nullptr)
                    continue;
                for (uint32_t n = 0; n < tree->m_NodeArray.count; ++n)
                {
                    BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                    if (node == nullptr)
                        continue;
                    // Matches are made against this copy, not the field being rewritten. With IDs
                    // 7, 3 and an offset of 3, a stored 7 becomes 3; comparing the live field
                    // would then match the second entry and turn it into 4.
                    const uint32_t stored = node->m_ClipID;
                    for (uint32_t k = 0; k < leafInfos.count; ++k)
                        for (uint32_t l = 0; l < leafInfos[k].m_IDArray.count; ++l)
                            if (leafInfos[k].m_IDArray[l] == stored)
                                node->m_ClipID = leafInfos[k].m_IndexOffset + l;
                }
            }
        }

        // A state machine that one or more layers share. Its arrays are the targets of the
        // destination codes, so their order is part of the meaning of each transition in it.
        struct StateMachineConstant
        {
            static const char* GetTypeString() { return "StateMachineConstant"; }
            BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
            BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
            BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
            // Index into m_StateConstantArray, without the selector encoding. It must be in range
            // if there are states and is ignored by the validity check if there are none.
            uint32_t m_DefaultState = 0;
            // Number of layer slots, including slot 0 of the owning layer. Every state must have
            // exactly this many entries in m_BlendTreeConstantIndexArray.
            uint32_t m_SynchronizedLayerCount = 0;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_StateConstantArray, "m_StateConstantArray");
                transfer.Transfer(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
                transfer.Transfer(m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
                transfer.Transfer(m_DefaultState, "m_DefaultState");
                transfer.Transfer(m_SynchronizedLayerCount, "m_SynchronizedLayerCount");
            }
        };

        // Binds a controller layer to one slot of a state machine. Layers with the same
        // m_StateMachineIndex run in step, and the one in slot 0 is the owner that drives the
        // machine.
        struct LayerConstant
        {
            static const char* GetTypeString() { return "LayerConstant"; }
            uint32_t m_StateMachineIndex = 0;
            // The slot within the state machine, which must be below its m_SynchronizedLayerCount.
            // It also selects this layer's entry in each state's blend tree index array.
            uint32_t m_StateMachineSynchronizedLayerIndex = 0;
            HumanPoseMask m_BodyMask;
            OffsetPtr<skeleton::SkeletonMask> m_SkeletonMask;
            uint32_t m_Binding = 0;
            int32_t m_LayerBlendingMode = 0;
            // Copied into the controller memory on creation; later weight changes happen there and
            // leave the constant alone. For layer 0 the mixer weight is 1 whatever this says.
            float m_DefaultWeight = 0.0f;
            bool m_IKPass = true;
            bool m_SyncedLayerAffectsTiming = false;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
                transfer.Transfer(m_StateMachineSynchronizedLayerIndex, "m_StateMachineSynchronizedLayerIndex");
                transfer.Transfer(m_BodyMask, "m_BodyMask");
                transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
                transfer.Transfer(m_Binding, "m_Binding");
                // The cast is part of the stored field name, not a slip into code, so the string
                // has to be kept as it is to match the data.
                transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
                transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
                TransferFlag(m_IKPass, "m_IKPass", transfer);
                TransferFlag(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming", transfer);
                transfer.Align();
            }
        };

        struct ControllerConstant
        {
            static const char* GetTypeString() { return "ControllerConstant"; }
            BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
            BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
            // Describes the parameters by type and index, while m_DefaultValues holds the values
            // themselves. The two belong together: each described index must exist in the matching
            // default array.
            OffsetPtr<ValueArrayConstant> m_Values;
            OffsetPtr<ValueArray> m_DefaultValues;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_LayerArray, "m_LayerArray");
                transfer.Transfer(m_StateMachineArray, "m_StateMachineArray");
                transfer.Transfer(m_Values, "m_Values");
                transfer.Transfer(m_DefaultValues, "m_DefaultValues");
            }
        };
    }
}
