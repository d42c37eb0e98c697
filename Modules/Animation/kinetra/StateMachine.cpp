/*
 * Advances a state machine whose states play blend trees and whose transitions blend one state
 * into another. StateMachineUpdate drives it: it moves the current state's time, applies a pending
 * start request, tests the transition lists, then moves the transition in progress and completes
 * it when due. Constants describe the machine, memory carries indices, times and progress between
 * updates, the workspace holds scratch data and consumed triggers, and the output collects
 * messages and leads to the playables. The steps read what earlier ones wrote to memory, so their
 * order matters. The remaining functions create, destroy and query these records.
 */
#include "Modules/Animation/kinetra/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace kinetra
{
    namespace controller
    {
        namespace
        {
            constexpr float kInfinity = std::numeric_limits<float>::infinity();

            // Constructs the record in allocated memory so that its default member values hold.
            // The Destroy functions give the memory back without running a destructor.
            template<class T>
            T* NewStateMachineRecord(RuntimeBaseAllocator& allocator)
            {
                void* memory = allocator.Allocate(sizeof(T), 8);
                return memory != nullptr ? new (memory) T() : nullptr;
            }

            // The entries start as null and are filled in by the caller. A count of zero makes no
            // allocation.
            template<class T>
            T** NewPointerArray(uint32_t count, RuntimeBaseAllocator& allocator)
            {
                if (count == 0)
                    return nullptr;
                T** array = static_cast<T**>(allocator.Allocate(sizeof(T*) * count, 8));
                std::fill(array, array + count, nullptr);
                return array;
            }

            // The value of a parameter of the given type, by identifier.
            const ValueConstant* FindParameter(const ValueArrayConstant* parameters, uint32_t id)
            {
                // Yields the parameter's description, that is its type and its index, not its
                // value. No type is checked here, so callers compare m_Type and bound m_Index
                // themselves.
                const int32_t index = FindValueIndex(parameters, id);
                return index < 0 ? nullptr : &parameters->m_ValueArray[size_t(index)];
            }

            bool ReadFloatParameter(const ValueArrayConstant* parameters, const ValueArray* values, uint32_t id,
                float& out)
            {
                // Identifier 0 stands for no parameter bound. On every failing path out is left
                // untouched, so a caller's default survives.
                if (id == 0 || values == nullptr)
                    return false;
                const ValueConstant* parameter = FindParameter(parameters, id);
                if (parameter == nullptr || parameter->m_Type != kFloatType ||
                    parameter->m_Index >= values->m_FloatValues.count)
                    return false;
                out = values->m_FloatValues[parameter->m_Index];
                return true;
            }

            bool ReadBoolParameter(const ValueArrayConstant* parameters, const ValueArray* values, uint32_t id,
                bool& out)
            {
                // Follows the same rules as ReadFloatParameter: 0 means unbound, and out changes
                // only on success. A trigger is refused here although its value also lies among
                // the bools.
                if (id == 0 || values == nullptr)
                    return false;
                const ValueConstant* parameter = FindParameter(parameters, id);
                if (parameter == nullptr || parameter->m_Type != kBoolType ||
                    parameter->m_Index >= values->m_BoolValues.count)
                    return false;
                out = values->m_BoolValues[parameter->m_Index];
                return true;
            }

            const StateConstant* StateAt(const StateMachineConstant& stateMachine, int32_t index)
            {
                // The sign is tested before the cast, because indices in memory use -1 for none.
                // The entry itself may also be null, so callers test the result either way.
                if (index < 0 || uint32_t(index) >= stateMachine.m_StateConstantArray.count)
                    return nullptr;
                return stateMachine.m_StateConstantArray[size_t(index)].Get();
            }

            uint32_t LayerCount(const StateMachineConstant& stateMachine, const StateMachineMemory& memory)
            {
                // Takes the smaller count so that loops over layers stay inside the weight array
                // in memory even if it was made for a machine with fewer layers.
                return std::min(stateMachine.m_SynchronizedLayerCount, memory.m_SynchronizedLayerAutoWeightArray.count);
            }

            // The update's working context: the arguments of every step.
            struct UpdateContext
            {
                // The members are references, so a step that writes through the context changes
                // the caller's memory, output and workspace directly, and the next step sees it.
                const StateMachineConstant& stateMachine;
                const StateMachineInput& input;
                StateMachineOutput& output;
                StateMachineMemory& memory;
                StateMachineWorkspace& workspace;

                // May be null; the steps then still keep times, indices and progress but drive no
                // playables.
                StateMachinePlayables* Playables() const { return output.playables; }
                uint32_t Layers() const { return LayerCount(stateMachine, memory); }
                int32_t SlotIndex(StateSlot slot) const
                {
                    // Read from memory on each call, so a slot's state changes as soon as a
                    // transition stores a new index.
                    return slot == kCurrentSlot ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
                }
                const StateConstant* SlotState(StateSlot slot) const { return StateAt(stateMachine, SlotIndex(slot)); }
                bool Aborted() const { return IsStateMachineEvaluationAborted(input); }
            };

            // Refreshes the slot's stored speed parameter and returns the full playing speed. The
            // state's own speed adds only its size, so direction comes from the input speed and
            // the parameter: input 1, parameter -0.5 and state speed 2 give -1, which plays
            // backwards.
            float GetStateSpeed(UpdateContext& c, const StateConstant& state, StateSlot slot)
            {
                float parameter = 1.0f;
                if (!ReadFloatParameter(c.workspace.parameters, c.input.values, state.m_SpeedParamID, parameter))
                    parameter = 1.0f;
                (slot == kCurrentSlot ? c.memory.m_CurrentStateSpeedParam : c.memory.m_NextStateSpeedParam) = parameter;
                return c.input.speed * parameter * std::fabs(state.m_Speed);
            }

            uint32_t CountStateWeightedInputs(UpdateContext& c, uint32_t layer, StateSlot slot)
            {
                // A frozen pose counts as one weighted input, because it stands in for the state's
                // clips whatever their weights are. IsFrozenWithoutMotion tells the cases without
                // motion apart.
                if (slot == kCurrentSlot && c.memory.m_CurrentStateFrozen)
                    return 1;
                return c.Playables() != nullptr ? c.Playables()->CountWeightedInputs(slot, layer) : 0;
            }

            // Connects a slot's blend trees layer by layer. A layer for which the state has no
            // tree is still passed on, with a null tree.
            void AttachStateBlendTrees(UpdateContext& c, StateSlot slot)
            {
                const StateConstant* state = c.SlotState(slot);
                if (state == nullptr || c.Playables() == nullptr)
                    return;
                for (uint32_t layer = 0; layer < c.Layers(); ++layer)
                    c.Playables()->AttachState(slot, layer, *state, GetStateBlendTree(*state, layer),
                        c.input.animationSet);
            }

            // Runs at the start of the update after a transition completed. By then the former
            // next state is the current one, so the frozen pose it was blended from is no longer
            // wanted and its flag is cleared too.
            void ResetStatePlayables(UpdateContext& c)
            {
                if (c.Playables() != nullptr)
                    for (uint32_t layer = 0; layer < c.Layers(); ++layer)
                        c.Playables()->ResetStatePlayables(layer);
                c.memory.m_StateChanged = 0;
                c.memory.m_CurrentStateFrozen = 0;
            }

            // Evaluates the state's blend trees for all its layers, passes the results to the
            // playables and returns one duration mixed from the layers. Returns 0 if no layer has
            // a tree to evaluate, which UpdateStateTime replaces by 1.
            float EvaluateStateDuration(UpdateContext& c, const StateConstant& state, StateSlot slot)
            {
                bool mirror = state.m_Mirror;
                bool mirrorParameter = false;
                // A bound mirror parameter replaces the state's own setting rather than combining
                // with it; the cycle offset below works the same way.
                if (ReadBoolParameter(c.workspace.parameters, c.input.values, state.m_MirrorParamID, mirrorParameter))
                    mirror = mirrorParameter;
                float cycleOffset = state.m_CycleOffset;
                float cycleParameter = 0.0f;
                if (ReadFloatParameter(c.workspace.parameters, c.input.values, state.m_CycleOffsetParamID,
                        cycleParameter))
                    cycleOffset = cycleParameter;
                // Clamped after the choice, so the limit covers a value from a parameter as well
                // as the state's own.
                cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

                const SynchronizedLayerBlendTrees* trees = c.workspace.blendTrees;
                // Bounds the loops by both the state's tree list and the machine's layers;
                // trees->count is tested separately inside.
                const uint32_t layers = std::min(state.m_BlendTreeConstantIndexArray.count, c.Layers());
                // Higher layers override lower ones: walk down, keeping the product of (1 - weight).
                float duration = 0.0f;
                float h = 1.0f;
                // The trees are evaluated in a pass of their own, since the mixing pass below
                // reads the durations this one leaves in the outputs.
                for (uint32_t layer = 0; layer < layers; ++layer)
                {
                    // Cleared before the tree is looked up, so a layer without a tree does not
                    // keep the weights of an earlier evaluation.
                    if (c.Playables() != nullptr)
                        c.Playables()->ClearStateInputWeights(slot, layer);
                    const BlendTreeConstant* tree = GetStateBlendTree(state, layer);
                    if (tree == nullptr || trees == nullptr || layer >= trees->count)
                        continue;
                    BlendTreeInput& treeInput = *trees->inputs[layer];
                    // The input record is reused from update to update, so the pointers to
                    // parameters and values are set again before each evaluation.
                    treeInput.parameters = c.workspace.parameters;
                    treeInput.values = c.input.values;
                    BlendTreeOutput& treeOutput = *trees->outputs[layer];
                    EvaluateBlendTree(*tree, treeInput, treeOutput, *trees->workspaces[layer], c.input.animationSet);
                    if (c.Playables() != nullptr)
                        c.Playables()->ApplyStateBlendTree(slot, layer, treeOutput, mirror, cycleOffset);
                }
                // Visits layers - 1 down to 0; testing before the decrement keeps the unsigned
                // counter from wrapping when there are no layers.
                for (uint32_t i = layers; i-- > 0;)
                {
                    const BlendTreeConstant* tree = GetStateBlendTree(state, i);
                    if (tree == nullptr || trees == nullptr || i >= trees->count)
                        continue;
                    // Without timing weights layer 0 has weight 1 and the others 0, so its
                    // duration alone sets the state's length.
                    const float weight = c.input.synchronizedLayerTimingWeights != nullptr
                        ? c.input.synchronizedLayerTimingWeights[i]
                        : (i == 0 ? 1.0f : 0.0f);
                    // With durations 4 and 2 for layers 0 and 1 and weights 1 and 0.5, layer 1
                    // adds 1 * 2 * 0.5 = 1 and leaves h at 0.5, then layer 0 adds 0.5 * 4 * 1 = 2,
                    // for 3 in all.
                    duration += h * trees->outputs[i]->duration * weight;
                    h *= 1.0f - weight;
                }
                return duration;
            }

            // Moves one slot by this update's time. Times are normalized: 1 is one pass through
            // the state, and the whole part counts loops. With a raw duration of 2, speed 0.5 and
            // a delta of 0.1, the duration is 4 and the step 0.025.
            void UpdateStateTime(UpdateContext& c, StateSlot slot, bool request)
            {
                const StateConstant* state = c.SlotState(slot);
                if (state == nullptr)
                    return;
                StateMachineMemory& m = c.memory;
                float raw = EvaluateStateDuration(c, *state, slot);
                // A state without length gets a length of 1, which keeps the division for the step
                // below finite.
                if (raw == 0.0f)
                    raw = 1.0f;
                // Kept before speed is applied, because StateMachineUpdate divides it by a fresh
                // speed while the current state is frozen.
                if (slot == kNextSlot)
                    m.m_NextStateRawDuration = raw;
                const float speed = GetStateSpeed(c, *state, slot);
                // A stopped state lasts forever. With an infinite duration the fixed start time
                // below divides to 0, and the step is 0 as well, so time stands still.
                const float duration = speed == 0.0f ? kInfinity : raw / std::fabs(speed);
                (slot == kCurrentSlot ? m.m_CurrentStateDuration : m.m_NextStateDuration) = duration;
                const float step = speed * c.input.deltaTime / raw;
                float& slotTime = slot == kCurrentSlot ? m.m_CurrentStateTime : m.m_NextStateTime;
                StateStartRecord* record = c.input.startRecord;
                float time = 0.0f;
                float previous = 0.0f;
                // A start by a transition that has just fired: TryTransitions set the pending flag
                // and marked the record with state identifier 0. The state begins at the
                // transition's offset plus the time by which the exit was overshot.
                if (m.m_NextStateStartPending && record != nullptr && record->stateID == 0)
                {
                    // The fixed time is in seconds and is turned into a share of this state's
                    // duration. An overshoot of 0.2 seconds into a state of 4 seconds starts it
                    // 0.05 further on, or 0.05 back if it plays in reverse.
                    const float fixed = speed < 0.0f ? -record->fixedStartTime : record->fixedStartTime;
                    time = record->normalizedStartTime + fixed / duration;
                    // Placed one step back so that the playables see an ordinary step ending at
                    // the start time.
                    previous = time - step;
                    m.m_NextStateStartPending = 0;
                    // Cleared once used, so that a later update does not add it again.
                    record->fixedStartTime = 0.0f;
                }
                else if (request && record != nullptr)
                {
                    // The first update of a start request: ApplyStateStartRequest has put the
                    // normalized start time in m_NextStateTime, and the seconds are added to it
                    // here.
                    time = m.m_NextStateTime + record->fixedStartTime / duration;
                    previous = time - step;
                    record->fixedStartTime = 0.0f;
                }
                else
                {
                    // The usual case, which carries on from the time stored by the previous
                    // update.
                    previous = slotTime;
                    time = previous + step;
                }

                const float speedParam = slot == kCurrentSlot ? m.m_CurrentStateSpeedParam : m.m_NextStateSpeedParam;
                float parameterTime = 0.0f;
                const bool timeIsParameter = ReadFloatParameter(c.workspace.parameters, c.input.values,
                    state->m_TimeParamID, parameterTime);
                for (uint32_t layer = 0; layer < c.Layers(); ++layer)
                {
                    bool weighted = false;
                    // The playables get two times: the one to show, which is the bound time
                    // parameter if there is one, and the running time. The running time goes on
                    // underneath and is the one stored in memory.
                    if (c.Playables() != nullptr)
                        weighted = c.Playables()->AdvanceState(slot, layer, duration, speedParam, timeIsParameter,
                            timeIsParameter ? parameterTime : time, time, previous);
                    // A layer holds when the playables report no weight in it and the state does
                    // not write default values.
                    const bool hold = !weighted && !state->m_WriteDefaultValues;
                    if (c.Playables() != nullptr)
                        c.Playables()->SetHoldInput(slot, layer, hold);
                    c.output.hold = hold;
                }
                int32_t& messages = slot == kCurrentSlot ? c.output.currentMessages : c.output.nextMessages;
                // Set only if still empty, so the entering messages stored when a transition or
                // request began in this update are not overwritten.
                if (messages == kStateMessageNone)
                    messages = c.input.updateStage == 1 ? kStateMessagesEntering : kStateMessagesUpdating;
                slotTime = time;
                c.output.ikOnFeet |= uint8_t(state->m_IKOnFeet);
            }

            // Tells whether this update's step crossed the exit time and by how much. Up to 1 the
            // exit time is a point within each loop; above 1 it is one absolute moment, so 2.5 is
            // crossed once, in the middle of the third pass. In reverse play the overshoot is zero
            // or negative.
            bool TestExitTime(float exitTime, float previous, float current, bool forward, float& overshoot)
            {
                if (exitTime > 1.0f)
                {
                    overshoot = current - exitTime;
                    return forward
                        ? (previous < exitTime && exitTime <= current)
                        : (current <= exitTime && exitTime < previous);
                }
                // The whole loops done at the start and end of the step. They differ when the step
                // crosses a loop boundary, and then both loops are tried.
                const float ip = std::trunc(previous);
                const float it = std::trunc(current);
                // The start of the step is excluded and its end included, so a step landing
                // exactly on the exit time fires once: 0.5 to 0.75 crosses 0.75, and the following
                // step from 0.75 does not.
                auto passes = [&](float whole) {
                    return forward
                        ? (previous - whole < exitTime && exitTime <= current - whole)
                        : (previous - whole > exitTime && exitTime >= current - whole);
                };
                if (passes(ip))
                {
                    overshoot = (current - ip) - exitTime;
                    return true;
                }
                // Going from 0.9 to 1.1 with an exit time of 0.05, the first loop fails because
                // 0.9 is already past it. In the second, -0.1 < 0.05 <= 0.1 holds, with an
                // overshoot of 0.05.
                if (it != ip && passes(it))
                {
                    overshoot = (current - it) - exitTime;
                    return true;
                }
                return false;
            }

            // Tests one list; returns whether a transition fired, with its overshoot.
            bool TryTransitions(UpdateContext& c, const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                int32_t source, const TransitionTimeInfo& time, float& overshoot)
            {
                StateMachineMemory& m = c.memory;
                // The caller may pass a smaller count to stop short of the transition in progress,
                // so only earlier entries, which have priority, can replace it.
                count = std::min(count, list.count);
                for (uint32_t i = 0; i < count; ++i)
                {
                    const TransitionConstant* transition = list[i].Get();
                    if (transition == nullptr)
                        continue;
                    TransitionCheckResult result;
                    // The first transition that passes wins, so the order of the list is its
                    // priority.
                    if (!EvaluateTransition(*transition, time, result, c.workspace.parameters))
                        continue;
                    // The self-transition rule is applied only when no transition is running. It
                    // comes before the triggers are consumed, so a transition refused here uses
                    // none up.
                    if (!transition->m_CanTransitionToSelf && !m.m_InTransition &&
                        transition->m_DestinationState == uint32_t(m.m_CurrentStateIndex))
                        continue;
                    ConsumeTriggers(transition->m_ConditionConstantArray, c.workspace.parameters, c.workspace);
                    m.m_InTransition = 1;
                    // Assigned, not added, to drop the bits of an earlier transition. It must come
                    // before ResolveSelectorState, which adds 2 or 4 for the selectors passed on
                    // the way.
                    m.m_TransitionEvents = 1;
                    m.m_NextStateIndex = int32_t(
                        ResolveSelectorState(c.stateMachine, transition->m_DestinationState, c.input, m, c.workspace));
                    // Resolving may send messages to the owner, and these can abort the
                    // evaluation.
                    if (c.Aborted())
                        return false;
                    m.m_TransitionIndex = int32_t(i);
                    m.m_TransitionSource = source;
                    m.m_TransitionDurationValue = transition->m_TransitionDuration;
                    m.m_TransitionOffsetValue = transition->m_TransitionOffset;
                    m.m_TransitionProgress = 0.0f;
                    // Records the moment the transition counts from: the exact exit time if it has
                    // one, not the later time at which this update noticed it.
                    m.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : time.currentTime;
                    m.m_NextStateStartPending = 1;
                    m.m_TransitionFixedDuration = uint8_t(transition->m_HasFixedDuration);
                    if (c.input.startRecord != nullptr)
                    {
                        // Identifier 0 tells UpdateStateTime that the record comes from a
                        // transition and not from a start request.
                        c.input.startRecord->stateID = 0;
                        c.input.startRecord->normalizedStartTime = transition->m_TransitionOffset;
                        // Turns the overshoot from a share of the current state into seconds, as
                        // the next state may have another length: 0.1 of a 2 second state is 0.2
                        // seconds. A stopped state has infinite duration, which would give an
                        // infinite or undefined product, so it counts as 0.
                        c.input.startRecord->fixedStartTime = std::isinf(m.m_CurrentStateDuration)
                            ? 0.0f
                            : result.overshoot * m.m_CurrentStateDuration;
                    }
                    c.output.nextMessages = kStateMessagesEntering;
                    overshoot = result.overshoot;
                    return true;
                }
                return false;
            }

            const BlobArray<OffsetPtr<TransitionConstant>>* StateTransitions(const StateMachineConstant& stateMachine,
                int32_t index)
            {
                const StateConstant* state = StateAt(stateMachine, index);
                // Points into the constant data, so nothing is copied. Null means the index has no
                // state, while a state without transitions gives an empty list.
                return state != nullptr ? &state->m_TransitionConstantArray : nullptr;
            }
        }

        // Starts the machine in its default state. The weight array made here has one entry per
        // layer and later bounds the layer loops through LayerCount.
        StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine,
            RuntimeBaseAllocator& allocator)
        {
            StateMachineMemory* memory = NewStateMachineRecord<StateMachineMemory>(allocator);
            memory->m_CurrentStateIndex = int32_t(stateMachine.m_DefaultState);
            CreateBlobArray(memory->m_SynchronizedLayerAutoWeightArray, stateMachine.m_SynchronizedLayerCount,
                allocator);
            return memory;
        }

        void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator)
        {
            if (memory == nullptr)
                return;
            DestroyBlobArray(memory->m_SynchronizedLayerAutoWeightArray, allocator);
            allocator.Deallocate(memory);
        }

        // Makes one input, output and workspace per layer, so a layer's results stay available
        // while the others are evaluated. All layers get the same capacities, as the slots are
        // reused for whichever state is being evaluated.
        SynchronizedLayerBlendTrees* CreateSynchronizedLayerBlendTrees(uint32_t count, uint32_t nodeCapacity,
            uint32_t leafCapacity, RuntimeBaseAllocator& allocator)
        {
            SynchronizedLayerBlendTrees* trees = NewStateMachineRecord<SynchronizedLayerBlendTrees>(allocator);
            trees->count = count;
            trees->inputs = NewPointerArray<BlendTreeInput>(count, allocator);
            trees->outputs = NewPointerArray<BlendTreeOutput>(count, allocator);
            trees->workspaces = NewPointerArray<BlendTreeWorkspace>(count, allocator);
            for (uint32_t i = 0; i < count; ++i)
            {
                trees->inputs[i] = CreateBlendTreeInput(allocator);
                trees->outputs[i] = CreateBlendTreeOutput(leafCapacity, allocator);
                trees->workspaces[i] = CreateBlendTreeWorkspace(nodeCapacity, allocator);
            }
            return trees;
        }

        void DestroySynchronizedLayerBlendTrees(SynchronizedLayerBlendTrees* trees, RuntimeBaseAllocator& allocator)
        {
            if (trees == nullptr)
                return;
            for (uint32_t i = 0; i < trees->count; ++i)
            {
                // The per-layer records go first, because the arrays freed below hold the only
                // pointers to them here.
                DestroyBlendTreeInput(trees->inputs[i], allocator);
                DestroyBlendTreeOutput(trees->outputs[i], allocator);
                DestroyBlendTreeWorkspace(trees->workspaces[i], allocator);
            }
            allocator.Deallocate(trees->inputs);
            allocator.Deallocate(trees->outputs);
            allocator.Deallocate(trees->workspaces);
            allocator.Deallocate(trees);
        }

        // Finds the largest tree, not the sum, since a layer's workspace serves one tree at a
        // time. Trees of 3, 7 and 5 nodes give 7.
        uint32_t GetStateMachineNodeCapacity(const StateMachineConstant& stateMachine)
        {
            uint32_t capacity = 0;
            for (const OffsetPtr<StateConstant>& state : stateMachine.m_StateConstantArray)
            {
                if (state.IsNull())
                    continue;
                for (uint32_t layer = 0; layer < stateMachine.m_SynchronizedLayerCount; ++layer)
                    if (const BlendTreeConstant* tree = GetStateBlendTree(*state, layer))
                        capacity = std::max(capacity, tree->m_NodeArray.count);
            }
            return capacity;
        }

        // Works like GetStateMachineNodeCapacity but counts leaves, which size the blend tree
        // outputs. A machine without trees gives 0.
        uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& stateMachine)
        {
            uint32_t capacity = 0;
            for (const OffsetPtr<StateConstant>& state : stateMachine.m_StateConstantArray)
            {
                if (state.IsNull())
                    continue;
                for (uint32_t layer = 0; layer < stateMachine.m_SynchronizedLayerCount; ++layer)
                    if (const BlendTreeConstant* tree = GetStateBlendTree(*state, layer))
                        capacity = std::max(capacity, CountBlendTreeLeaves(*tree));
            }
            return capacity;
        }

        // The node capacity is worked out from the machine, while the leaf capacity is the
        // caller's choice and is also kept in the workspace.
        StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine,
            uint32_t leafCapacity, RuntimeBaseAllocator& allocator)
        {
            StateMachineWorkspace* workspace = NewStateMachineRecord<StateMachineWorkspace>(allocator);
            workspace->leafCapacity = leafCapacity;
            workspace->blendTrees = CreateSynchronizedLayerBlendTrees(stateMachine.m_SynchronizedLayerCount,
                GetStateMachineNodeCapacity(stateMachine), leafCapacity, allocator);
            return workspace;
        }

        void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            DestroySynchronizedLayerBlendTrees(workspace->blendTrees, allocator);
            allocator.Deallocate(workspace);
        }

        StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator)
        {
            return NewStateMachineRecord<StateMachineOutput>(allocator);
        }

        void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator)
        {
            allocator.Deallocate(output);
        }

        // Frees the arrays of pointers and the state, but not the blend trees or transitions the
        // arrays point to. Whoever owns those must release them first, since the pointers are gone
        // afterwards.
        void DestroyStateConstant(StateConstant* state, RuntimeBaseAllocator& allocator)
        {
            if (state == nullptr)
                return;
            allocator.Deallocate(state->m_BlendTreeConstantArray.begin());
            allocator.Deallocate(state->m_BlendTreeConstantIndexArray.begin());
            allocator.Deallocate(state->m_TransitionConstantArray.begin());
            allocator.Deallocate(state);
        }

        // Frees the machine's own arrays only. The states, selectors and any-state transitions
        // they point to need releasing separately beforehand, the states through
        // DestroyStateConstant.
        void DestroyStateMachineConstant(StateMachineConstant* stateMachine, RuntimeBaseAllocator& allocator)
        {
            if (stateMachine == nullptr)
                return;
            allocator.Deallocate(stateMachine->m_SelectorStateConstantArray.begin());
            allocator.Deallocate(stateMachine->m_AnyStateTransitionConstantArray.begin());
            allocator.Deallocate(stateMachine->m_StateConstantArray.begin());
            allocator.Deallocate(stateMachine);
        }

        // Accepts a full path, a path or a bare name identifier. The search goes state by state,
        // so an earlier state matching by name beats a later one matching by full path.
        int32_t FindStateByID(const StateMachineConstant& stateMachine, uint32_t id)
        {
            for (uint32_t i = 0; i < stateMachine.m_StateConstantArray.count; ++i)
            {
                const StateConstant* state = stateMachine.m_StateConstantArray[i].Get();
                if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
                    return int32_t(i);
            }
            return -1;
        }

        const TransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine,
            const StateMachineMemory& memory)
        {
            // A negative index means no transition from the lists is active, either because none
            // is running or because a start request began the one that is. It is tested first
            // because a source of -1 by itself means the any-state list.
            if (memory.m_TransitionIndex < 0)
                return nullptr;
            const BlobArray<OffsetPtr<TransitionConstant>>* list = memory.m_TransitionSource == -1
                ? &stateMachine.m_AnyStateTransitionConstantArray
                : StateTransitions(stateMachine, memory.m_TransitionSource);
            if (list == nullptr || uint32_t(memory.m_TransitionIndex) >= list->count)
                return nullptr;
            return (*list)[size_t(memory.m_TransitionIndex)].Get();
        }

        const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t layer)
        {
            // Goes in two steps, from layer to index and from index to tree, so layers can share
            // one tree and a negative index marks a layer without one.
            if (layer >= state.m_BlendTreeConstantIndexArray.count)
                return nullptr;
            const int32_t index = state.m_BlendTreeConstantIndexArray[layer];
            if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantArray.count)
                return nullptr;
            return state.m_BlendTreeConstantArray[size_t(index)].Get();
        }

        bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
            const ValueArray& values)
        {
            switch (condition.m_ConditionMode)
            {
                // Refuses other modes before any lookup, so the branches below deal only with
                // these six.
                case kConditionIf:
                case kConditionIfNot:
                case kConditionGreater:
                case kConditionLess:
                case kConditionEquals:
                case kConditionNotEqual: break;
                default: return false;
            }
            const ValueConstant* parameter = FindParameter(parameters, condition.m_EventID);
            if (parameter == nullptr)
                return false;
            const uint32_t mode = condition.m_ConditionMode;
            const float threshold = condition.m_EventThreshold;
            switch (parameter->m_Type)
            {
                case kBoolType:
                {
                    if (parameter->m_Index >= values.m_BoolValues.count)
                        return false;
                    const bool value = values.m_BoolValues[parameter->m_Index];
                    // A bool can only be asked whether it is set or not set; a numeric mode fails
                    // instead of comparing it with the threshold.
                    return mode == kConditionIf ? value : mode == kConditionIfNot ? !value : false;
                }
                // Triggers are stored among the bool values but can only be tested for being set.
                // Testing does not use one up; ConsumeTriggers does that once a transition is
                // taken.
                case kTriggerType:
                    if (parameter->m_Index >= values.m_BoolValues.count)
                        return false;
                    return mode == kConditionIf && values.m_BoolValues[parameter->m_Index];
                case kIntType:
                {
                    if (parameter->m_Index >= values.m_IntValues.count)
                        return false;
                    // Compared as floats because the threshold is one. Beyond 16777216
                    // neighbouring integers can become equal: 16777217 converts to 16777216.
                    const float value = float(values.m_IntValues[parameter->m_Index]);
                    switch (mode)
                    {
                        case kConditionEquals: return value == threshold;
                        case kConditionNotEqual: return value != threshold;
                        case kConditionGreater: return value > threshold;
                        case kConditionLess: return value < threshold;
                        default: return false;
                    }
                }
                case kFloatType:
                {
                    if (parameter->m_Index >= values.m_FloatValues.count)
                        return false;
                    const float value = values.m_FloatValues[parameter->m_Index];
                    // Floats have no equality modes here, so a transition that asks for one does
                    // not pass.
                    return mode == kConditionGreater ? value > threshold
                        : mode == kConditionLess
                        ? value < threshold
                        : false;
                }
                default: return false;
            }
        }

        bool EvaluateTransition(const TransitionConstant& transition, const TransitionTimeInfo& time,
            TransitionCheckResult& result, const ValueArrayConstant* parameters)
        {
            const uint32_t conditionCount = transition.m_ConditionConstantArray.count;
            // Without conditions the result depends on the exit time alone; with neither, the
            // transition does not fire by itself.
            result.passed = conditionCount != 0;
            result.overshoot = 0.0f;
            if (transition.m_HasExitTime)
            {
                // The exit time is tested first and the conditions must hold in that same update.
                // If they become true later, an exit time up to 1 gets another chance in the next
                // loop. A speed parameter of zero counts as forward.
                result.passed = TestExitTime(transition.m_ExitTime, time.previousTime, time.currentTime,
                    time.speedParam >= 0.0f, result.overshoot);
                if (!result.passed)
                    return false;
            }
            else if (conditionCount == 0)
                return false;
            // All conditions must hold, and the loop stops at the first that fails. A null
            // condition or absent values count as failure.
            for (uint32_t i = 0; i < conditionCount && result.passed; ++i)
            {
                const ConditionConstant* condition = transition.m_ConditionConstantArray[i].Get();
                result.passed = condition != nullptr && time.values != nullptr &&
                    EvaluateCondition(*condition, parameters, *time.values);
            }
            return result.passed;
        }

        // Marks the triggers a taken transition used, in the workspace and without writing to the
        // input values. The marks have the same index as the bool values, and an index beyond the
        // array is skipped. Only conditions that ask for a set value consume a trigger.
        void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions,
            const ValueArrayConstant* parameters, StateMachineWorkspace& workspace)
        {
            for (const OffsetPtr<ConditionConstant>& condition : conditions)
            {
                if (condition.IsNull() || condition->m_ConditionMode != kConditionIf)
                    continue;
                const ValueConstant* parameter = FindParameter(parameters, condition->m_EventID);
                if (parameter != nullptr && parameter->m_Type == kTriggerType &&
                    workspace.consumedTriggers != nullptr && parameter->m_Index < workspace.consumedTriggerCount)
                    workspace.consumedTriggers[parameter->m_Index] = 1;
            }
        }

        // Follows selectors until a real state is reached. Destinations from
        // kSelectorStateEncoding upward name a selector by the difference. Every failure, such as
        // an abort, an unknown selector or no passing transition, gives state 0.
        uint32_t ResolveSelectorState(const StateMachineConstant& stateMachine, uint32_t destination,
            const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace)
        {
            const BlobArray<OffsetPtr<SelectorStateConstant>>& selectors = stateMachine.m_SelectorStateConstantArray;
            // Each selector is passed at most once: more hops mean the selectors loop.
            for (uint32_t hops = 0; hops <= selectors.count; ++hops)
            {
                // The extra round lets the last selector's destination be returned: with two
                // selectors in a row, rounds 0 and 1 pass them and round 2 finds the state.
                if (IsStateMachineEvaluationAborted(input) || destination == kNoDestination)
                    return 0;
                if (destination < kSelectorStateEncoding)
                    return destination;
                const uint32_t index = destination - kSelectorStateEncoding;
                const SelectorStateConstant* selector = index < selectors.count ? selectors[index].Get() : nullptr;
                if (selector == nullptr)
                    return 0;
                // Added to the bits already there, so a route through several selectors keeps a
                // trace of both entries and exits.
                memory.m_TransitionEvents |= selector->m_IsEntry ? 2 : 4;
                if (input.owner != nullptr && input.owner->HasStateMachineBehaviours())
                {
                    input.owner->SendStateMachineMessage(selector->m_FullPathID, input.layerIndex,
                        selector->m_IsEntry ? kStateMachineMessageEnter : kStateMachineMessageExit);
                    // The message runs the owner's code, which may have aborted the evaluation, so
                    // this is asked again before going on.
                    if (IsStateMachineEvaluationAborted(input))
                        return 0;
                }
                bool found = false;
                for (const OffsetPtr<SelectorTransitionConstant>& transition : selector->m_TransitionConstantArray)
                {
                    if (transition.IsNull())
                        continue;
                    // Starts true, so a selector transition without conditions is taken at once.
                    // Placed last in the list it acts as the default route.
                    bool holds = true;
                    for (uint32_t k = 0; k < transition->m_ConditionConstantArray.count && holds; ++k)
                    {
                        const ConditionConstant* condition = transition->m_ConditionConstantArray[k].Get();
                        holds = condition != nullptr && input.values != nullptr &&
                            EvaluateCondition(*condition, workspace.parameters, *input.values);
                    }
                    if (!holds)
                        continue;
                    // Triggers are consumed at each selector passed, and stay consumed even if a
                    // later selector leads nowhere.
                    ConsumeTriggers(transition->m_ConditionConstantArray, workspace.parameters, workspace);
                    destination = transition->m_Destination;
                    found = true;
                    break;
                }
                if (!found)
                    return 0;
            }
            return 0;
        }

        int32_t InterruptionListPosition(int32_t interruptionSource, int32_t listKind)
        {
            // Rows are interruption sources and columns list kinds: 0 any-state, 1 current state,
            // 2 next state. An entry is the place of that list in the testing order, or -1 if it
            // is not tested. Row 4, {0, 2, 1}, means any-state, then next state, then current
            // state.
            static const int32_t kPositions[5][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}};
            if (interruptionSource < 0 || interruptionSource > 4 || listKind < 0 || listKind > 2)
                return -1;
            return kPositions[interruptionSource][listKind];
        }

        // Moves just the current state and sets the layer weights, without start requests,
        // transitions or message resets.
        void StateMachineEvaluateCurrentState(const StateMachineConstant& stateMachine, const StateMachineInput& input,
            StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
        {
            UpdateContext c{stateMachine, input, output, memory, workspace};
            if (stateMachine.m_StateConstantArray.count == 0 || c.SlotState(kCurrentSlot) == nullptr)
                return;
            AttachStateBlendTrees(c, kCurrentSlot);
            UpdateStateTime(c, kCurrentSlot, false);
            // Counted after UpdateStateTime, because evaluating the blend trees there renews the
            // input weights.
            for (uint32_t layer = 0; layer < c.Layers(); ++layer)
                memory.m_SynchronizedLayerAutoWeightArray[layer] = CountStateWeightedInputs(c, layer, kCurrentSlot) != 0
                    ? 1.0f
                    : 0.0f;
        }

        namespace
        {
            // A start request (Play, CrossFade) begins a transition to its state.
            bool ApplyStateStartRequest(UpdateContext& c)
            {
                StateMachineMemory& m = c.memory;
                // The pending flag alone is not enough: without a record there is no state to
                // start, and nothing is changed. The same holds for an identifier that no state
                // has.
                if (!m.m_NextStateStartPending || c.input.startRecord == nullptr)
                    return false;
                const StateStartRecord& record = *c.input.startRecord;
                const int32_t state = FindStateByID(c.stateMachine, record.stateID);
                if (state < 0)
                    return false;
                m.m_NextStateStartPending = 0;
                // Must be read before m_InTransition is set below, or every request would look
                // like an interruption.
                c.output.interrupted = uint8_t(m.m_InTransition != 0);
                m.m_InTransition = 1;
                // While this is set the transition lists are not tested, so a requested transition
                // can be replaced only by another request.
                m.m_TransitionFromRequest = 1;
                m.m_NextStateIndex = state;
                // With no index into a list, GetActiveTransition returns null and the duration and
                // its kind come from memory instead.
                m.m_TransitionIndex = m.m_TransitionSource = -1;
                m.m_TransitionDurationValue = record.transitionDuration;
                // UpdateStateTime reads m_NextStateTime as the starting point in the first update
                // of the request.
                m.m_TransitionOffsetValue = m.m_NextStateTime = record.normalizedStartTime;
                m.m_TransitionStartTime = m.m_CurrentStateTime;
                // Progress need not start at 0; the request can begin partway through the blend.
                m.m_TransitionProgress = record.transitionStartTime;
                m.m_TransitionFixedDuration = record.fixedTime;
                c.output.nextMessages = kStateMessagesEntering;
                return true;
            }

            // Tries the any-state, current-state and next-state transition lists in the order the active
            // transition's interruption source gives; true when one fired. Sets aborted when a message
            // sent on the way aborted the evaluation.
            bool TryTransitionLists(UpdateContext& c, const TransitionConstant* active, uint32_t listCount,
                bool wasInTransition, float timeBefore, float& overshoot, bool& aborted)
            {
                StateMachineMemory& m = c.memory;
                // These defaults limit nothing: 2 is the last position there is, and the count is
                // cut only when limitApplies is set.
                int32_t lastList = 2;
                uint32_t limitInLast = ~0u;
                bool limitApplies = false;
                // With ordered interruption, a running transition yields only to transitions of
                // higher priority: those in lists before its own and those before it in its own
                // list. If it is entry 3 of its list, entries 0 to 2 can replace it.
                if (wasInTransition && active != nullptr && active->m_OrderedInterruption)
                {
                    const int32_t kind = m.m_TransitionSource == -1 ? 0
                        : m.m_TransitionSource == m.m_CurrentStateIndex
                        ? 1
                        : 2;
                    lastList = InterruptionListPosition(active->m_InterruptionSource, kind);
                    limitInLast = uint32_t(m.m_TransitionIndex);
                    limitApplies = true;
                }
                bool fired = false;
                for (uint32_t i = 0; i < listCount && !fired && !m.m_TransitionFromRequest; ++i)
                {
                    if (int32_t(i) > lastList)
                        break;
                    // Which list stands at position i.
                    int32_t kind = 0;
                    // Position 0 is the any-state list. Without an active transition, position 1
                    // is the current state's list. Otherwise the table decides: for source 4,
                    // position 1 is the next state's list and position 2 the current state's.
                    if (i > 0)
                    {
                        if (active == nullptr)
                            kind = 1;
                        else
                            kind = InterruptionListPosition(active->m_InterruptionSource, 1) == int32_t(i) ? 1 : 2;
                    }
                    const bool nextList = kind == 2;
                    const int32_t source = kind == 0 ? -1 : nextList ? m.m_NextStateIndex : m.m_CurrentStateIndex;
                    const BlobArray<OffsetPtr<TransitionConstant>>* list = kind == 0
                        ? &c.stateMachine.m_AnyStateTransitionConstantArray
                        : StateTransitions(c.stateMachine, source);
                    if (list == nullptr)
                        continue;
                    uint32_t count = list->count;
                    if (limitApplies && int32_t(i) == lastList && !nextList)
                        count = std::min(count, limitInLast);
                    TransitionTimeInfo time;
                    time.values = c.input.values;
                    // The next state is not moved until AdvanceStateTransition, so its time is
                    // still the one from the last update and its earlier time is reckoned from
                    // this update's delta.
                    if (nextList)
                    {
                        time.currentTime = m.m_NextStateTime;
                        time.previousTime = m.m_NextStateTime -
                            c.input.deltaTime * c.input.speed / m.m_NextStateDuration;
                        time.speedParam = m.m_NextStateSpeedParam;
                    }
                    else
                    {
                        time.currentTime = m.m_CurrentStateTime;
                        // The current state has already moved in this update, so the time it had
                        // before must be handed in by the caller.
                        time.previousTime = timeBefore;
                        time.speedParam = m.m_CurrentStateSpeedParam;
                    }
                    fired = TryTransitions(c, *list, count, source, time, overshoot);
                    if (c.Aborted())
                    {
                        aborted = true;
                        return fired;
                    }
                    // A transition that fires while none was running is a normal start; only one
                    // that replaces another is an interruption.
                    c.output.interrupted = uint8_t(fired && wasInTransition);
                }
                return fired;
            }

            // An interrupted transition freezes the current pose, which the next transition blends from.
            void FreezeInterruptedState(UpdateContext& c)
            {
                StateMachinePlayables* playables = c.Playables();
                c.output.interruptedMessages = kStateMessagesExiting;
                if (playables != nullptr)
                {
                    const uint32_t layers = c.Layers();
                    // A pose that is already frozen is kept through repeated interruptions.
                    // Capturing it anew would replace it.
                    if (!c.memory.m_CurrentStateFrozen)
                        for (uint32_t layer = 0; layer < layers; ++layer)
                            playables->FreezeCurrentPose(layer, c.output.ikOnFeet != 0,
                                CountStateWeightedInputs(c, layer, kCurrentSlot) == 0);
                    for (uint32_t layer = 0; layer < layers; ++layer)
                        playables->MarkInterrupted(layer);
                }
                // Set last, because CountStateWeightedInputs answers 1 for a frozen state and the
                // count above needs the real inputs.
                c.memory.m_CurrentStateFrozen = 1;
            }

            // The mixer weights of the current and next state at transition progress r, and each layer's
            // automatic weight.
            void SetTransitionWeights(UpdateContext& c, float r)
            {
                StateMachineMemory& m = c.memory;
                StateMachinePlayables* playables = c.Playables();
                const uint32_t layers = c.Layers();
                for (uint32_t layer = 0; layer < layers; ++layer)
                {
                    bool currentHasMotion = CountStateWeightedInputs(c, layer, kCurrentSlot) != 0;
                    // The count is 1 for a frozen pose, so one captured without motion has to be
                    // corrected here.
                    if (m.m_CurrentStateFrozen && playables != nullptr && playables->IsFrozenWithoutMotion(layer))
                        currentHasMotion = false;
                    const bool nextHasMotion = CountStateWeightedInputs(c, layer, kNextSlot) != 0;
                    float& autoWeight = m.m_SynchronizedLayerAutoWeightArray[layer];
                    // With motion on both sides the mixer blends them, so r = 0.3 gives 0.7 and
                    // 0.3. The automatic weight then stays at the 1 that StateMachineUpdate stored
                    // before.
                    float w0 = 1.0f - r;
                    float w1 = r;
                    if (!currentHasMotion && nextHasMotion)
                    {
                        // Only one side has motion, so it gets the full mixer weight and the fade
                        // moves to the layer's weight. At r = 0.3 a next state with motion has
                        // mixer weight 1 and layer weight 0.3, so the layer fades in as a whole.
                        autoWeight = r;
                        w0 = 0.0f;
                        w1 = 1.0f;
                    }
                    else if (currentHasMotion && !nextHasMotion)
                    {
                        autoWeight = 1.0f - r;
                        w0 = 1.0f;
                        w1 = 0.0f;
                    }
                    else if (!currentHasMotion && !nextHasMotion)
                        autoWeight = 0.0f;
                    if (playables != nullptr)
                    {
                        playables->SetMixerInputWeight(layer, 0, w0);
                        playables->SetMixerInputWeight(layer, 1, w1);
                    }
                }
            }

            // The next state becomes the current one.
            void CompleteStateTransition(UpdateContext& c)
            {
                StateMachineMemory& m = c.memory;
                c.output.stateChanged = 1;
                // The leaving state's values are saved first, as the lines below overwrite them
                // with those of the next state.
                m.m_PreviousStateTime = m.m_CurrentStateTime;
                m.m_PreviousStateIndex = m.m_CurrentStateIndex;
                m.m_PreviousStateDuration = m.m_CurrentStateDuration;
                m.m_PreviousStateSpeedParam = m.m_CurrentStateSpeedParam;
                c.output.currentMessages = kStateMessagesExiting;
                m.m_InTransition = 0;
                m.m_TransitionFromRequest = 0;
                m.m_TransitionProgress = 0.0f;
                // Back to -1, so that GetActiveTransition finds nothing in the next update.
                m.m_TransitionIndex = m.m_TransitionSource = -1;
                m.m_TransitionOffsetValue = 0.0f;
                m.m_CurrentStateIndex = m.m_NextStateIndex;
                m.m_CurrentStateTime = m.m_NextStateTime;
                m.m_CurrentStateDuration = m.m_NextStateDuration;
                m.m_CurrentStateSpeedParam = m.m_NextStateSpeedParam;
                // The playables still have the old arrangement, with this state in the next slot.
                // The flag makes the next StateMachineUpdate reset them before it does anything
                // else with the state.
                m.m_StateChanged = 1;
            }

            // Moves the transition in progress on by this update's time, or by the overshoot of the one that
            // just fired, and completes it at the end.
            void AdvanceStateTransition(UpdateContext& c, bool fired, bool requestApplied, float overshoot)
            {
                StateMachineMemory& m = c.memory;
                // A state started by request plays its blend trees too.
                if (fired || requestApplied || m.m_ReattachBlendTrees)
                    AttachStateBlendTrees(c, kNextSlot);
                const TransitionConstant* active = GetActiveTransition(c.stateMachine, m);
                const bool fixed = active != nullptr ? active->m_HasFixedDuration : m.m_TransitionFixedDuration != 0;
                float base = 0.0f;
                // A transition that just fired moves by its overshoot only; adding the whole delta
                // would count time from before it began.
                if (!fired)
                {
                    base = c.input.deltaTime * c.input.speed;
                    // A fixed duration is in seconds. Otherwise it is a share of the current
                    // state's length, so the time is divided by that length, with 1 in place of a
                    // zero length.
                    if (!fixed)
                        base /= m.m_CurrentStateDuration == 0.0f ? 1.0f : m.m_CurrentStateDuration;
                }
                // A transition without duration completes in this same update, and the division
                // below is avoided.
                if (m.m_TransitionDurationValue == 0.0f)
                    m.m_TransitionProgress += 1.0f;
                else
                {
                    // The overshoot is a share of the current state, so a fixed duration needs it
                    // in seconds. With a 2 second state, an overshoot of 0.1 and a duration of
                    // 0.5, progress starts at 0.1 * 2 / 0.5 = 0.4. An infinite length counts as 1
                    // to keep the result finite.
                    const float u = fixed
                        ? (std::isinf(m.m_CurrentStateDuration) ? 1.0f : m.m_CurrentStateDuration)
                        : 1.0f;
                    m.m_TransitionProgress += (base + overshoot * u) / m.m_TransitionDurationValue;
                }
                UpdateStateTime(c, kNextSlot, m.m_TransitionFromRequest && (fired || requestApplied));
                if (const StateConstant* next = c.SlotState(kNextSlot))
                    c.output.ikOnFeet |= uint8_t(next->m_IKOnFeet);

                // Progress itself may pass 1, so it is clamped for the weights. They are set even
                // when the transition completes at once, which leaves the next state at full
                // weight for this update.
                SetTransitionWeights(c, std::clamp(m.m_TransitionProgress, 0.0f, 1.0f));
                if (m.m_TransitionProgress >= 1.0f)
                    CompleteStateTransition(c);
            }
        }

        void StateMachineUpdate(const StateMachineConstant& stateMachine, const StateMachineInput& input,
            StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
        {
            UpdateContext c{stateMachine, input, output, memory, workspace};
            StateMachineMemory& m = memory;
            StateMachinePlayables* playables = output.playables;
            // Cleared first because the steps below only set these for things that happen in this
            // update.
            output.interrupted = 0;
            output.stateChanged = 0;
            output.currentMessages = output.nextMessages = output.interruptedMessages = kStateMessageNone;

            const uint32_t layers = c.Layers();
            // A damaged current index is treated like a machine without states.
            if (stateMachine.m_StateConstantArray.count == 0 || c.SlotState(kCurrentSlot) == nullptr)
            {
                for (uint32_t layer = 0; layer < layers; ++layer)
                    m.m_SynchronizedLayerAutoWeightArray[layer] = 0.0f;
                return;
            }

            // A transition completed in the previous update leaves its tidying up to this one. It
            // has to come before the inputs are counted and attached below.
            if (m.m_StateChanged)
                ResetStatePlayables(c);
            // Without layers there is no playable to ask.
            const bool currentWithoutMotion = layers == 0 || CountStateWeightedInputs(c, 0, kCurrentSlot) == 0;
            // A frozen state is not attached again for a reattach request, since its captured pose
            // stands in for the trees.
            if (currentWithoutMotion || (m.m_ReattachBlendTrees && !m.m_CurrentStateFrozen))
                AttachStateBlendTrees(c, kCurrentSlot);

            if (playables != nullptr)
                for (uint32_t layer = 0; layer < layers; ++layer)
                {
                    // Shows the current state alone unless SetTransitionWeights replaces these
                    // weights later in this update.
                    playables->SetMixerInputWeight(layer, 0, 1.0f);
                    playables->SetMixerInputWeight(layer, 1, 0.0f);
                }
            // Taken before the state moves, since it is the start of the step in the exit time
            // tests. For a frozen state it equals the later time, so no exit time is crossed.
            const float timeBefore = m.m_CurrentStateTime;
            // Must be read before ApplyStateStartRequest and TryTransitions, which both set
            // m_InTransition.
            const bool wasInTransition = m.m_InTransition != 0;

            // A frozen state does not move and evaluates no trees; its speed parameter and
            // duration are still refreshed because transition progress uses them.
            if (m.m_CurrentStateFrozen)
            {
                const float speed = GetStateSpeed(c, *c.SlotState(kCurrentSlot), kCurrentSlot);
                m.m_CurrentStateDuration = speed == 0.0f ? kInfinity : m.m_NextStateRawDuration / std::fabs(speed);
                output.currentMessages = kStateMessagesUpdating;
            }
            else
                UpdateStateTime(c, kCurrentSlot, false);

            if (m.m_InTransition)
            {
                // Saved before a request or a new transition can overwrite them, so the target of
                // an interrupted transition remains known.
                m.m_SavedNextStateIndex = m.m_NextStateIndex;
                m.m_SavedNextStateTime = m.m_NextStateTime;
                m.m_SavedNextStateDuration = m.m_NextStateDuration;
                m.m_SavedNextStateSpeedParam = m.m_NextStateSpeedParam;
            }
            // A starting value for the case without a transition, and the one SetTransitionWeights
            // leaves in place when both states have motion.
            for (uint32_t layer = 0; layer < layers; ++layer)
                m.m_SynchronizedLayerAutoWeightArray[layer] = CountStateWeightedInputs(c, layer, kCurrentSlot) != 0
                    ? 1.0f
                    : 0.0f;

            const bool requestApplied = ApplyStateStartRequest(c);
            // Without an owner the update ends here, after the current state has moved and a
            // request has been taken, and before transitions are tested or advanced.
            if (input.owner == nullptr)
                return;

            const TransitionConstant* active = GetActiveTransition(stateMachine, m);
            // With no active transition from a list, two lists are tested: any-state, then the
            // current state's.
            uint32_t listCount = 2;
            if (active != nullptr)
            {
                const int32_t source = active->m_InterruptionSource;
                // The active transition's interruption source decides how many lists may replace
                // it: three for 3 and 4, two for 1 and 2, and none otherwise, so it then runs to
                // its end.
                listCount = (source == 3 || source == 4) ? 3 : (source == 1 || source == 2) ? 2 : 0;
            }
            bool fired = false;
            float overshoot = 0.0f;
            // A request in this update, or one still in progress, has priority over the
            // transitions of the lists.
            if (listCount != 0 && !m.m_TransitionFromRequest && !requestApplied)
            {
                bool aborted = false;
                fired = TryTransitionLists(c, active, listCount, wasInTransition, timeBefore, overshoot, aborted);
                // An abort leaves at once, so no pose is frozen and no transition advanced.
                if (aborted)
                    return;
            }

            // Must come before the transition is advanced, because the weights set there depend on
            // whether the current state is frozen. A request that cut off a running transition
            // leads here too.
            if (output.interrupted)
                FreezeInterruptedState(c);
            if (m.m_InTransition)
                AdvanceStateTransition(c, fired, requestApplied, overshoot);
        }
    }
}
