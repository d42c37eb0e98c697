/*
 * Creates, updates, checks and frees the run-time data that belongs to a ControllerConstant. The
 * memory holds what lasts from one update to the next, the workspace holds scratch and shared
 * trigger marks, and the requests hold one start record for each layer. RequestStateStart leaves a
 * record that UpdateControllerStateMachines later hands to the state machine, which runs in array
 * order with the others on the same parameter values. Sizes and indices are all taken from the
 * constant, so the objects passed to an update should come from the same one.
 * IsControllerConstantValid checks the ranges that the rest relies on.
 */
#include "Modules/Animation/kinetra/ControllerMemory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Modules/Animation/kinetra/BlobWrite.h"

namespace kinetra
{
    namespace controller
    {
        namespace
        {
            // Beyond these a tree is taken as damaged: they bound what one animator allocates.
            constexpr uint32_t kMaxSynchronizedLayers = 1024;
            constexpr uint64_t kMaxBlendTreeLeaves = 4096;
            // Leaf records and node scratch of one state machine over all its synchronized layers.
            constexpr uint64_t kMaxWorkspaceLeaves = 65536;
            // The workspace limits apply to a tree's size times the layer count, and reaching a
            // limit exactly is still accepted: 1024 nodes over 1024 layers give 1048576, which
            // passes, while 1025 nodes do not.
            constexpr uint64_t kMaxWorkspaceNodes = uint64_t(1) << 20;

            // Returns null both for an index past the end and for an empty entry, so callers need
            // a single test for either case.
            template<class T>
            const T* RecordAt(const BlobArray<OffsetPtr<T>>& array, uint32_t index)
            {
                return index < array.count ? array[index].Get() : nullptr;
            }

            // Decodes a destination against the arrays of its own state machine. With two states
            // and one selector, 0, 1 and 30000 are valid, while 2 and 30001 are not.
            bool IsDestinationValid(const StateMachineConstant& stateMachine, uint32_t destination)
            {
                // Has to come first. Decoded as a selector, this value would give index 4294937295
                // and be refused, although a transition without a destination is allowed.
                if (destination == kNoDestination)
                    return true;
                if (destination < kSelectorStateEncoding)
                    return destination < stateMachine.m_StateConstantArray.count;
                // The subtraction cannot wrap below zero, since smaller codes have returned above.
                return destination - kSelectorStateEncoding < stateMachine.m_SelectorStateConstantArray.count;
            }

            // Checks presence alone: a caller may follow each pointer afterwards, but must not
            // take the mode to be one of the named values. An empty list is valid.
            bool AreConditionsValid(const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
            {
                for (const OffsetPtr<ConditionConstant>& condition : conditions)
                    if (condition.IsNull())
                        return false;
                return true;
            }

            bool AreTransitionsValid(const StateMachineConstant& stateMachine,
                const BlobArray<OffsetPtr<TransitionConstant>>& transitions)
            {
                // The order of the tests matters: the null test stops the evaluation before the
                // transition is followed by the other two.
                for (const OffsetPtr<TransitionConstant>& transition : transitions)
                    if (transition.IsNull() || !IsDestinationValid(stateMachine, transition->m_DestinationState) ||
                        !AreConditionsValid(transition->m_ConditionConstantArray))
                        return false;
                return true;
            }

            // Leaf paths counted without wrapping, stopping once past the bound.
            bool IsBlendTreeValid(const BlendTreeConstant& tree, uint64_t& leaves)
            {
                // Set on entry so that the caller gets a defined count even for a tree without
                // nodes, which is valid and has no entry 0 to start from.
                leaves = 0;
                const uint32_t n = tree.m_NodeArray.count;
                if (n == 0)
                    return true;
                // For each node, the number of ways to reach it from the root. A leaf listed by
                // two parents counts twice: if node 0 lists 1 and 2, and both list leaf 3, the
                // paths are 1, 1, 1, 2 and the leaf count is 2.
                std::vector<uint64_t> paths(n, 0);
                paths[0] = 1;
                // One pass is enough because paths flow just to higher indices: when node i is
                // reached, every parent that can add to it has been handled. This also keeps a
                // loop in the child lists from being followed.
                for (uint32_t i = 0; i < n; ++i)
                {
                    const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
                    // Tested before the path count, so a null node makes the tree invalid even if
                    // nothing leads to it.
                    if (node == nullptr)
                        return false;
                    // Nodes that the root does not reach add no leaves and pass nothing on to
                    // their children.
                    if (paths[i] == 0)
                        continue;
                    if (node->IsLeaf())
                        leaves += paths[i];
                    // The sum is capped at 4097, one past the limit. Without the cap, a chain in
                    // which every node lists the next one twice would double the count at each
                    // step and wrap after 64 steps; a capped count still exceeds the limit at a
                    // leaf.
                    for (uint32_t child : node->m_ChildIndices)
                        if (child > i && child < n)
                            paths[child] = std::min<uint64_t>(paths[child] + paths[i], kMaxBlendTreeLeaves + 1);
                    // Checked after every node, so the total stays small: it is at most 4096
                    // before a node adds its share of at most 4097.
                    if (leaves > kMaxBlendTreeLeaves)
                        return false;
                }
                return true;
            }

            bool IsStateMachineValid(const StateMachineConstant& stateMachine)
            {
                // The layer count is bounded before anything is multiplied by it, which keeps the
                // products further down well inside 64 bits.
                const uint32_t layers = stateMachine.m_SynchronizedLayerCount;
                if (layers > kMaxSynchronizedLayers)
                    return false;
                const uint32_t stateCount = stateMachine.m_StateConstantArray.count;
                // A machine without states has nothing for the default index to point at, so the
                // index is tested just when there are states.
                if (stateCount != 0 && stateMachine.m_DefaultState >= stateCount)
                    return false;
                for (const OffsetPtr<StateConstant>& state : stateMachine.m_StateConstantArray)
                {
                    // The index array is addressed by layer slot, so its length must equal the
                    // layer count exactly; a longer array is refused as well.
                    if (state.IsNull() || state->m_BlendTreeConstantIndexArray.count != layers)
                        return false;
                    // -1 is the single negative value allowed and stands for no tree on that
                    // layer. The cast to unsigned is made after the sign is known, so a negative
                    // index cannot turn into a large positive one.
                    for (int32_t index : state->m_BlendTreeConstantIndexArray)
                        if (index < -1 || (index >= 0 && uint32_t(index) >= state->m_BlendTreeConstantArray.count))
                            return false;
                    for (const OffsetPtr<BlendTreeConstant>& tree : state->m_BlendTreeConstantArray)
                    {
                        // Filled in by IsBlendTreeValid below and read after it has succeeded. The
                        // value is then at most 4096, so multiplied by 1024 layers it stays at or
                        // below 4194304.
                        uint64_t leaves = 0;
                        if (tree.IsNull() || !IsBlendTreeValid(*tree, leaves))
                            return false;
                        // Every synchronized layer gets scratch for the largest tree.
                        if (leaves * layers > kMaxWorkspaceLeaves ||
                            uint64_t(tree->m_NodeArray.count) * layers > kMaxWorkspaceNodes)
                            return false;
                    }
                    // The whole machine is passed along because a destination can name any of its
                    // states or selectors, including ones this loop has not reached yet. Just
                    // array counts are used for that, so the order does not matter.
                    if (!AreTransitionsValid(stateMachine, state->m_TransitionConstantArray))
                        return false;
                }
                if (!AreTransitionsValid(stateMachine, stateMachine.m_AnyStateTransitionConstantArray))
                    return false;
                // Selector transitions are a record type of their own, so AreTransitionsValid
                // cannot take them; the same null, destination and condition tests are repeated
                // here.
                for (const OffsetPtr<SelectorStateConstant>& selector : stateMachine.m_SelectorStateConstantArray)
                {
                    if (selector.IsNull())
                        return false;
                    for (const OffsetPtr<SelectorTransitionConstant>& transition : selector->m_TransitionConstantArray)
                        if (transition.IsNull() || !IsDestinationValid(stateMachine, transition->m_Destination) ||
                            !AreConditionsValid(transition->m_ConditionConstantArray))
                            return false;
                }
                return true;
            }

            // Each index must fit both the defaults and the value array made from the constant.
            bool AreParametersValid(const ValueArrayConstant& parameters, const ValueArray& defaults)
            {
                // Number of parameters of each type. Triggers are counted as bools because the two
                // share one array of bool values.
                uint32_t counts[kLastType] = {};
                for (const ValueConstant& value : parameters.m_ValueArray)
                {
                    // Must be tested before the type is used as an index into counts. It also
                    // protects the second loop, which runs after every type has passed.
                    if (value.m_Type >= kLastType)
                        return false;
                    ++counts[value.m_Type == kTriggerType ? uint32_t(kBoolType) : value.m_Type];
                }
                // A second pass, because an index may be checked only against the final totals: a
                // parameter early in the list can have a higher index than the number of its type
                // counted so far.
                for (const ValueConstant& value : parameters.m_ValueArray)
                {
                    uint32_t count = 0;
                    switch (value.m_Type)
                    {
                        case kFloatType: count = defaults.m_FloatValues.count; break;
                        case kIntType: count = defaults.m_IntValues.count; break;
                        case kBoolType:
                        case kTriggerType: count = defaults.m_BoolValues.count; break;
                        case kPositionType: count = defaults.m_PositionValues.count; break;
                        case kQuaternionType: count = defaults.m_QuaternionValues.count; break;
                        case kScaleType: count = defaults.m_ScaleValues.count; break;
                        // Reached by a type that is below kLastType but has no default array
                        // listed above; such a parameter makes the controller invalid.
                        default: return false;
                    }
                    // The smaller of the two sizes is the limit. Two bools and one trigger give a
                    // count of 3; if the defaults hold just 2 bool values, indices 0 and 1 pass
                    // and 2 is refused.
                    count = std::min(count, counts[value.m_Type == kTriggerType ? uint32_t(kBoolType) : value.m_Type]);
                    if (value.m_Index >= count)
                        return false;
                }
                return true;
            }

            // Gives the length of the trigger mark array. Plain bools are counted too, because the
            // marks are indexed by position in the shared bool array and not by trigger number.
            // Without a parameter list the result is 0.
            uint32_t CountBoolValues(const ControllerConstant& constant)
            {
                uint32_t count = 0;
                if (const ValueArrayConstant* values = constant.m_Values.Get())
                    for (const ValueConstant& value : values->m_ValueArray)
                        if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
                            ++count;
                return count;
            }
        }

        // Builds the lasting state of one controller instance in its starting condition: default
        // parameter values, default layer weights and a fresh memory for each state machine. The
        // caller owns the result and releases it with DestroyControllerMemory and the same
        // allocator.
        ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
        {
            ControllerMemory* memory = new (allocator.Allocate(sizeof(ControllerMemory), 8)) ControllerMemory();
            const uint32_t stateMachines = constant.m_StateMachineArray.count;
            CreateOffsetPtrArray<StateMachineMemory>(memory->m_StateMachineMemory, stateMachines, nullptr, 8,
                allocator);
            CreateBlobArray(memory->m_LayerWeights, constant.m_LayerArray.count, allocator);
            ValueArray* values = CreateValueArray(constant.m_Values.Get(), allocator);
            // Defaults are optional here. Without them the values stay as CreateValueArray made
            // them.
            if (const ValueArray* defaults = constant.m_DefaultValues.Get())
                ValueArrayCopy(*defaults, *values);
            memory->m_Values.Set(values);
            // A null layer is passed over but keeps its place, so weights stay indexed by layer
            // number.
            for (uint32_t i = 0; i < constant.m_LayerArray.count; ++i)
                if (const LayerConstant* layer = constant.m_LayerArray[i].Get())
                    memory->m_LayerWeights[i] = layer->m_DefaultWeight;
            for (uint32_t i = 0; i < stateMachines; ++i)
            {
                // Takes the place of a null state machine, so that every slot receives a memory
                // and index i means the same machine in the constant, the memory and the
                // workspace.
                static const StateMachineConstant kEmpty;
                const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get();
                memory->m_StateMachineMemory[i].Set(
                    CreateStateMachineMemory(stateMachine != nullptr ? *stateMachine : kEmpty, allocator));
            }
            return memory;
        }

        void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator)
        {
            if (memory == nullptr)
                return;
            // The state machine memories go first, since their pointers are stored in the array
            // that is released further down.
            for (uint32_t i = 0; i < memory->m_StateMachineMemory.count; ++i)
                DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
            DestroyValueArray(memory->m_Values.Get(), allocator);
            // The arrays must be released before the memory object, because their addresses are
            // read from it.
            allocator.Deallocate(memory->m_LayerWeights.begin());
            allocator.Deallocate(memory->m_StateMachineMemory.begin());
            allocator.Deallocate(memory);
        }

        ControllerMemory* CopyControllerMemory(const ControllerMemory& memory, RuntimeBaseAllocator& allocator,
            size_t* size)
        {
            return PackBlob(memory, allocator, size);
        }

        // Builds the scratch data in order of dependence: the pointer arrays, the shared trigger
        // marks, the shared weight buffer and last the state machine workspaces, which are given
        // the marks' address. The caller releases it with DestroyControllerWorkspace.
        ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant,
            RuntimeBaseAllocator& allocator)
        {
            ControllerWorkspace* workspace = new (allocator.Allocate(sizeof(ControllerWorkspace), 8))
                ControllerWorkspace();
            const uint32_t count = constant.m_StateMachineArray.count;
            workspace->stateMachineCount = count;
            if (count != 0)
            {
                workspace->stateMachineWorkspaces = static_cast<StateMachineWorkspace**>(
                    allocator.Allocate(sizeof(void*) * count, 8));
                workspace->stateMachineOutputs = static_cast<StateMachineOutput**>(
                    allocator.Allocate(sizeof(void*) * count, 8));
                // The arrays are raw memory, so the pointers are set to null before the loop at
                // the end replaces them one by one.
                std::fill(workspace->stateMachineWorkspaces, workspace->stateMachineWorkspaces + count, nullptr);
                std::fill(workspace->stateMachineOutputs, workspace->stateMachineOutputs + count, nullptr);
            }
            workspace->consumedTriggerCount = CountBoolValues(constant);
            // Without bool or trigger parameters there is no array at all, and
            // UpdateControllerStateMachines tests the pointer before using it.
            if (workspace->consumedTriggerCount != 0)
            {
                workspace->consumedTriggers = static_cast<uint8_t*>(
                    allocator.Allocate(workspace->consumedTriggerCount, 1));
                std::memset(workspace->consumedTriggers, 0, workspace->consumedTriggerCount);
            }
            // One weight buffer serves every state machine, as they run one after another, so it
            // needs room for the one with the most slots: counts of 1, 3 and 2 give a capacity of
            // 3.
            uint32_t largest = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get())
                    largest = std::max(largest, stateMachine->m_SynchronizedLayerCount);
            workspace->synchronizedLayerCapacity = largest;
            if (largest != 0)
            {
                workspace->synchronizedLayerWeights = static_cast<float*>(
                    allocator.Allocate(sizeof(float) * largest, 4));
                std::fill(workspace->synchronizedLayerWeights, workspace->synchronizedLayerWeights + largest, 0.0f);
            }
            for (uint32_t i = 0; i < count; ++i)
            {
                static const StateMachineConstant kEmpty;
                const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get();
                const StateMachineConstant& machine = stateMachine != nullptr ? *stateMachine : kEmpty;
                StateMachineWorkspace* machineWorkspace = CreateStateMachineWorkspace(machine,
                    GetStateMachineLeafCapacity(machine), allocator);
                // Borrowed from the constant, not copied, so the constant has to outlive the
                // workspace.
                machineWorkspace->parameters = constant.m_Values.Get();
                // Every machine receives the same array, which is how a trigger consumed in any
                // one of them becomes known to the controller update.
                machineWorkspace->consumedTriggers = workspace->consumedTriggers;
                machineWorkspace->consumedTriggerCount = workspace->consumedTriggerCount;
                workspace->stateMachineWorkspaces[i] = machineWorkspace;
                workspace->stateMachineOutputs[i] = CreateStateMachineOutput(allocator);
            }
            return workspace;
        }

        void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            // The outputs and workspaces of the machines are released while the arrays holding
            // their pointers still exist.
            for (uint32_t i = 0; i < workspace->stateMachineCount; ++i)
            {
                DestroyStateMachineOutput(workspace->stateMachineOutputs[i], allocator);
                DestroyStateMachineWorkspace(workspace->stateMachineWorkspaces[i], allocator);
            }
            allocator.Deallocate(workspace->synchronizedLayerWeights);
            // Released once here, on behalf of all the machine workspaces that were given this
            // pointer and are gone by now.
            allocator.Deallocate(workspace->consumedTriggers);
            allocator.Deallocate(workspace->stateMachineOutputs);
            allocator.Deallocate(workspace->stateMachineWorkspaces);
            allocator.Deallocate(workspace);
        }

        // Makes one start record for each layer, so a layer number is also its record index. A
        // controller without layers gets a request object with no record array.
        ControllerStateRequests* CreateControllerStateRequests(const ControllerConstant& constant,
            RuntimeBaseAllocator& allocator)
        {
            ControllerStateRequests* requests = new (allocator.Allocate(sizeof(ControllerStateRequests), 8))
                ControllerStateRequests();
            requests->recordCount = constant.m_LayerArray.count;
            if (requests->recordCount != 0)
            {
                requests->records = static_cast<StateStartRecord*>(
                    allocator.Allocate(sizeof(StateStartRecord) * requests->recordCount, 4));
                // Each record is constructed in place, since the allocator returns raw memory and
                // a record must read as empty until RequestStateStart fills it.
                for (uint32_t i = 0; i < requests->recordCount; ++i)
                    new (&requests->records[i]) StateStartRecord();
            }
            return requests;
        }

        void DestroyControllerStateRequests(ControllerStateRequests* requests, RuntimeBaseAllocator& allocator)
        {
            if (requests == nullptr)
                return;
            allocator.Deallocate(requests->records);
            allocator.Deallocate(requests);
        }

        // Releases the two top-level pointer arrays and the constant itself, but not the layers,
        // state machines or value arrays they point to. The caller has to keep or release those
        // separately, and must take any pointers it needs from the arrays beforehand.
        void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeBaseAllocator& allocator)
        {
            if (constant == nullptr)
                return;
            // An array that was never given storage has nothing to release.
            if (!constant->m_LayerArray.data.IsNull())
                allocator.Deallocate(constant->m_LayerArray.begin());
            if (!constant->m_StateMachineArray.data.IsNull())
                allocator.Deallocate(constant->m_StateMachineArray.begin());
            allocator.Deallocate(constant);
        }

        void DeallocateIfNotNull(void* pointer, RuntimeBaseAllocator& allocator)
        {
            if (pointer != nullptr)
                allocator.Deallocate(pointer);
        }

        // Records a request to start a state; nothing changes state until the next update. A
        // second request for the same layer before that replaces the first one.
        void RequestStateStart(const ControllerConstant& constant, ControllerMemory& memory,
            ControllerStateRequests& requests, uint32_t layer, uint32_t stateID, float normalizedTime,
            float transitionDuration, bool fixedTime)
        {
            // Everything is checked before the first write, so a request for an unknown layer or
            // state machine is ignored without leaving a record half filled or a flag set.
            const LayerConstant* layerConstant = RecordAt(constant.m_LayerArray, layer);
            if (layerConstant == nullptr || layer >= requests.recordCount ||
                layerConstant->m_StateMachineIndex >= memory.m_StateMachineMemory.count)
                return;
            StateStartRecord& record = requests.records[layer];
            // Resets the whole record first, so that fields not assigned below do not keep values
            // from an earlier request.
            record = StateStartRecord();
            record.stateID = stateID;
            record.normalizedStartTime = normalizedTime;
            record.transitionDuration = transitionDuration;
            record.fixedTime = fixedTime ? 1 : 0;
            // The record belongs to the layer but the flag belongs to the state machine, which may
            // be shared; the layer's machine index connects the two.
            memory.m_StateMachineMemory[layerConstant->m_StateMachineIndex]->m_NextStateStartPending = 1;
        }

        // Computes how strongly each layer slot of one state machine influences its timing. With
        // slot 0, slot 1 at weight 0.4 that affects timing and slot 2 that does not, the result is
        // 1, 0.4, 0. The buffer must hold at least count entries.
        void FillSynchronizedLayerWeights(const ControllerConstant& constant, const ControllerMemory& memory,
            uint32_t stateMachineIndex, float* weights, uint32_t count)
        {
            // Slots that no layer claims keep this zero, and values left by the previous state
            // machine are removed from the shared buffer.
            std::fill(weights, weights + count, 0.0f);
            for (uint32_t i = 0; i < constant.m_LayerArray.count; ++i)
            {
                const LayerConstant* layer = constant.m_LayerArray[i].Get();
                // The slot comes from the constant and is used as an index, so layers whose slot
                // lies beyond the buffer are passed over along with those of other machines.
                if (layer == nullptr || layer->m_StateMachineIndex != stateMachineIndex ||
                    layer->m_StateMachineSynchronizedLayerIndex >= count)
                    continue;
                const uint32_t slot = layer->m_StateMachineSynchronizedLayerIndex;
                // The owning layer counts in full whatever its own weight is, so fading it out
                // does not change the timing of the machine.
                if (slot == 0)
                    weights[slot] = 1.0f;
                else
                    weights[slot] = layer->m_SyncedLayerAffectsTiming && i < memory.m_LayerWeights.count
                        ? memory.m_LayerWeights[i]
                        : 0.0f;
            }
        }

        // The weight with which a layer enters the mix: its set weight times the weight the state
        // machine computed for its slot. A set weight of 0.5 and an automatic weight of 0.4 give
        // 0.2.
        float GetLayerMixerWeight(const ControllerConstant& constant, const ControllerMemory& memory, uint32_t layer)
        {
            // Answered before any lookup, so the base layer has full weight even if its record or
            // its memory is missing.
            if (layer == 0)
                return 1.0f;
            const LayerConstant* layerConstant = RecordAt(constant.m_LayerArray, layer);
            // From here on, anything missing yields 0, which leaves the layer out of the mix
            // instead of reading past an array.
            if (layerConstant == nullptr || layer >= memory.m_LayerWeights.count ||
                layerConstant->m_StateMachineIndex >= memory.m_StateMachineMemory.count)
                return 0.0f;
            const StateMachineMemory* machine = memory.m_StateMachineMemory[layerConstant->m_StateMachineIndex].Get();
            const uint32_t slot = layerConstant->m_StateMachineSynchronizedLayerIndex;
            if (machine == nullptr || slot >= machine->m_SynchronizedLayerAutoWeightArray.count)
                return 0.0f;
            return memory.m_LayerWeights[layer] * machine->m_SynchronizedLayerAutoWeightArray[slot];
        }

        // Advances every state machine by one step, then resets the triggers they consumed. All
        // machines see the same parameter values and update stage, and the values in memory are
        // changed here after the loop.
        void UpdateControllerStateMachines(const ControllerConstant& constant, const ControllerUpdateInput& input,
            ControllerMemory& memory, ControllerWorkspace& workspace, ControllerStateRequests& requests)
        {
            // During playback nothing at all is touched, including trigger marks and update stage,
            // unless the caller forces the update.
            if (memory.m_InPlayback && !input.force)
                return;
            // Marks left from the previous update would otherwise reset a trigger that has been
            // set again since then, before any machine had used it.
            if (workspace.consumedTriggers != nullptr)
                std::memset(workspace.consumedTriggers, 0, workspace.consumedTriggerCount);
            // Moves to stage 1 on the first update with a nonzero time step, and the end of this
            // function moves on to 2. For time steps 0, 0.02, 0.02 the machines see the stages 0,
            // 1, 2.
            if (memory.m_UpdateStage == 0 && input.deltaTime != 0.0f)
                memory.m_UpdateStage = 1;
            // The index is used in the constant, the memory and the workspace alike, so the loop
            // is bounded by the smallest of the three.
            const uint32_t count = std::min(
                {workspace.stateMachineCount, memory.m_StateMachineMemory.count, constant.m_StateMachineArray.count});
            for (uint32_t i = 0; i < count; ++i)
            {
                const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get();
                StateMachineMemory* machineMemory = memory.m_StateMachineMemory[i].Get();
                if (stateMachine == nullptr || machineMemory == nullptr)
                    continue;
                // The layer that owns the state machine drives it.
                int32_t owner = -1;
                // The search ends at the first layer in slot 0. If there is none, owner stays -1
                // and the machine still runs, but without a start record and with -1 as its layer
                // index.
                for (uint32_t l = 0; l < constant.m_LayerArray.count && owner < 0; ++l)
                {
                    const LayerConstant* layer = constant.m_LayerArray[l].Get();
                    if (layer != nullptr && layer->m_StateMachineIndex == i &&
                        layer->m_StateMachineSynchronizedLayerIndex == 0)
                        owner = int32_t(l);
                }
                // Refilled for every machine because the buffer is shared. The count is limited to
                // the capacity chosen when the workspace was made.
                if (workspace.synchronizedLayerWeights != nullptr)
                    FillSynchronizedLayerWeights(constant, memory, i, workspace.synchronizedLayerWeights,
                        std::min(stateMachine->m_SynchronizedLayerCount, workspace.synchronizedLayerCapacity));
                StateMachineInput machineInput;
                machineInput.deltaTime = input.deltaTime;
                machineInput.animationSet = input.animationSet;
                // The speed comes from the requests, not from the update input, so one value
                // applies to every machine of this controller.
                machineInput.speed = requests.speed;
                machineInput.values = memory.m_Values.Get();
                machineInput.synchronizedLayerTimingWeights = workspace.synchronizedLayerWeights;
                machineInput.startRecord = owner >= 0 && uint32_t(owner) < requests.recordCount
                    ? &requests.records[owner]
                    : nullptr;
                machineInput.updateStage = memory.m_UpdateStage;
                machineInput.owner = input.owner;
                machineInput.layerIndex = owner;
                StateMachineOutput& output = *workspace.stateMachineOutputs[i];
                // Playables are indexed by state machine, not by layer, and the whole table may be
                // absent.
                output.playables = input.playables != nullptr ? input.playables[i] : nullptr;
                StateMachineUpdate(*stateMachine, machineInput, output, *machineMemory,
                    *workspace.stateMachineWorkspaces[i]);
                // Cleared once an update has run with it, so that the request to reattach takes
                // effect for one update and not for every later one.
                machineMemory->m_ReattachBlendTrees = 0;
                // An abort skips the remaining machines for this update. The stage change and the
                // trigger reset after the loop still take place.
                if (IsStateMachineEvaluationAborted(machineInput))
                    break;
            }
            // Stands in for the animator's post-update step.
            if (memory.m_UpdateStage == 1)
                memory.m_UpdateStage = 2;
            // Triggers are reset after the loop because all machines read the same values:
            // resetting one inside it would hide the trigger from machines that run later in the
            // same update.
            ValueArray* values = memory.m_Values.Get();
            if (values != nullptr && workspace.consumedTriggers != nullptr)
                for (uint32_t b = 0; b < std::min(values->m_BoolValues.count, workspace.consumedTriggerCount); ++b)
                    if (workspace.consumedTriggers[b])
                        values->m_BoolValues[b] = false;
        }

        // Checks the whole tree before it is used for an instance. Unlike the creation functions,
        // which put up with null machines, layers and defaults, it demands that all of them are
        // present.
        bool IsControllerConstantValid(const ControllerConstant& constant)
        {
            const ValueArrayConstant* parameters = constant.m_Values.Get();
            const ValueArray* defaults = constant.m_DefaultValues.Get();
            if (parameters == nullptr || defaults == nullptr || !AreParametersValid(*parameters, *defaults))
                return false;
            // Comes before the layer loop, so that the layers are checked against state machines
            // that are known to be complete.
            for (const OffsetPtr<StateMachineConstant>& stateMachine : constant.m_StateMachineArray)
                if (stateMachine.IsNull() || !IsStateMachineValid(*stateMachine))
                    return false;
            for (const OffsetPtr<LayerConstant>& layer : constant.m_LayerArray)
            {
                if (layer.IsNull())
                    return false;
                // A layer must name an existing machine and a slot within it. A machine with a
                // layer count of 0 therefore cannot be used by any layer, although it is valid by
                // itself.
                const StateMachineConstant* stateMachine = RecordAt(constant.m_StateMachineArray,
                    layer->m_StateMachineIndex);
                if (stateMachine == nullptr ||
                    layer->m_StateMachineSynchronizedLayerIndex >= stateMachine->m_SynchronizedLayerCount)
                    return false;
            }
            return true;
        }
    }
}
