/*
 * Turns a ControllerSource into a tree of constant records whose memory comes from the caller's
 * allocator. BuildController first works out how many synchronized layers each state machine
 * serves, then has Builder make the machines, adds the layers and finishes with the parameter
 * values. Child records are made first, collected in a vector and then linked into their parent's
 * array in the same order. Names are stored as CRC32 ids from NameID, and CollectNames gives a map
 * back from ids to names. MeasureController runs the same build on a counting allocator, so its
 * size follows any change made to the build.
 */
#include "Tools/ControllerBuilder/ControllerBuilder.h"

#include <algorithm>
#include <new>

#include "Runtime/Utilities/CRC32.h"

namespace controller_builder
{
    using namespace kinetra;
    using namespace kinetra::controller;

    namespace
    {
        // Constructs a T in memory from the allocator. T() value-initializes, so a plain struct
        // starts zeroed and fields left unset by the builder have a known value. The fixed
        // alignment means T must not need more than 8 bytes. Nothing here runs a record's
        // destructor, so records must not own memory outside the allocator.
        template<class T>
        T* NewRecord(RuntimeBaseAllocator& allocator)
        {
            return new (allocator.Allocate(sizeof(T), 8)) T();
        }

        // Stores pointers to the records, not copies, in the order given; numbers that refer to a
        // record by position depend on that order.
        template<class T>
        void LinkRecords(BlobArray<OffsetPtr<T>>& array, const std::vector<T*>& records,
            RuntimeBaseAllocator& allocator)
        {
            array.count = uint32_t(records.size());
            array.data.Set(nullptr);
            // An empty list ends as count 0 with null data and takes no memory from the allocator.
            if (records.empty())
                return;
            auto* pointers = static_cast<OffsetPtr<T>*>(allocator.Allocate(sizeof(OffsetPtr<T>) * records.size(), 8));
            // The allocated memory holds no objects yet, so each OffsetPtr is constructed in its
            // final slot before Set is called on it.
            for (size_t i = 0; i < records.size(); ++i)
                (new (&pointers[i]) OffsetPtr<T>())->Set(records[i]);
            array.data.Set(pointers);
        }

        // Copies values into a new blob array, converting each to the array's element type, so the
        // source may keep its numbers in a different type from the record.
        template<class T, class U>
        void FillArray(BlobArray<T>& array, const std::vector<U>& values, RuntimeBaseAllocator& allocator)
        {
            CreateBlobArray(array, uint32_t(values.size()), allocator);
            for (size_t i = 0; i < values.size(); ++i)
                array[i] = T(values[i]);
        }

        // Carries the source and the allocator through the build. Both are held by reference and
        // must outlive the builder.
        struct Builder
        {
            const ControllerSource& source;
            RuntimeBaseAllocator& allocator;

            // Makes one record per condition and returns them unlinked, because transitions and
            // selector transitions each link them into an array of their own. The parameter is
            // stored as the same NameID hash that BuildValues gives the parameter itself, which is
            // what ties the two together.
            std::vector<ConditionConstant*> Conditions(const std::vector<Condition>& conditions)
            {
                std::vector<ConditionConstant*> records;
                for (const Condition& condition : conditions)
                {
                    ConditionConstant* record = NewRecord<ConditionConstant>(allocator);
                    record->m_ConditionMode = condition.mode;
                    record->m_EventID = NameID(condition.parameter);
                    record->m_EventThreshold = condition.threshold;
                    records.push_back(record);
                }
                return records;
            }

            // The path is that of the owner: "Base.Idle" for a transition of a state, or just
            // "Base" for one from any state. With the name "ToRun" the full path hashed is
            // "Base.Idle.ToRun" or "Base.ToRun", while the other two ids hash "ToRun" alone.
            TransitionConstant* BuildTransition(const Transition& transition, const std::string& path)
            {
                TransitionConstant* record = NewRecord<TransitionConstant>(allocator);
                LinkRecords(record->m_ConditionConstantArray, Conditions(transition.conditions), allocator);
                record->m_DestinationState = transition.destination;
                record->m_FullPathID = NameID(path + "." + transition.name);
                record->m_ID = NameID(transition.name);
                record->m_UserID = NameID(transition.name);
                record->m_TransitionDuration = transition.duration;
                record->m_TransitionOffset = transition.offset;
                record->m_ExitTime = transition.exitTime;
                record->m_HasExitTime = transition.hasExitTime;
                record->m_HasFixedDuration = transition.fixedDuration;
                record->m_InterruptionSource = transition.interruptionSource;
                record->m_OrderedInterruption = transition.orderedInterruption;
                record->m_CanTransitionToSelf = transition.canTransitionToSelf;
                return record;
            }

            // Builds a flat tree: node records keep the order of the source, and children are
            // carried over as the numbers given there. Reordering or skipping nodes here would
            // make those numbers refer to other nodes.
            BlendTreeConstant* BuildTree(const std::vector<BlendNode>& nodes)
            {
                BlendTreeConstant* tree = NewRecord<BlendTreeConstant>(allocator);
                std::vector<BlendTreeNodeConstant*> records;
                for (const BlendNode& node : nodes)
                {
                    BlendTreeNodeConstant* record = NewRecord<BlendTreeNodeConstant>(allocator);
                    record->m_BlendType = node.blendType;
                    // An empty parameter is stored as kNoID, the mark also used for a node without
                    // a clip, and not as the 0 that NameID returns for an empty name.
                    record->m_BlendEventID = node.parameter.empty() ? kNoID : NameID(node.parameter);
                    record->m_BlendEventYID = node.parameterY.empty() ? kNoID : NameID(node.parameterY);
                    FillArray(record->m_ChildIndices, node.children, allocator);
                    // The 1D, 2D and direct records are made for every node whatever its blend
                    // type, with empty source lists where a kind does not apply, so all three
                    // pointers are set.
                    Blend1dDataConstant* blend1d = NewRecord<Blend1dDataConstant>(allocator);
                    FillArray(blend1d->m_ChildThresholdArray, node.thresholds, allocator);
                    record->m_Blend1dData.Set(blend1d);
                    Blend2dDataConstant* blend2d = NewRecord<Blend2dDataConstant>(allocator);
                    CreateBlobArray(blend2d->m_ChildPositionArray, uint32_t(node.positions.size()), allocator);
                    for (size_t i = 0; i < node.positions.size(); ++i)
                        blend2d->m_ChildPositionArray[i] = node.positions[i];
                    record->m_Blend2dData.Set(blend2d);
                    BlendDirectDataConstant* direct = NewRecord<BlendDirectDataConstant>(allocator);
                    // A nameless entry still adds an id, so the position of each id matches that
                    // of its name in the source list.
                    std::vector<uint32_t> ids;
                    for (const std::string& name : node.directParameters)
                        ids.push_back(name.empty() ? kNoID : NameID(name));
                    FillArray(direct->m_ChildBlendEventIDArray, ids, allocator);
                    direct->m_NormalizedBlendValues = node.normalizedBlendValues;
                    record->m_BlendDirectData.Set(direct);
                    record->m_ClipID = node.clipIndex;
                    // A duration given on a node without a clip is dropped and stored as 0.
                    record->m_Duration = node.clipIndex != kNoID ? node.duration : 0.0f;
                    record->m_CycleOffset = node.cycleOffset;
                    record->m_Mirror = node.mirror;
                    records.push_back(record);
                }
                LinkRecords(tree->m_NodeArray, records, allocator);
                return tree;
            }

            // The count of synchronized layers fixes the length of every state's index array, so
            // it must cover all layers that use this machine before the call is made.
            StateMachineConstant* BuildStateMachine(const StateMachine& machine, uint32_t synchronizedLayers)
            {
                StateMachineConstant* record = NewRecord<StateMachineConstant>(allocator);
                std::vector<StateConstant*> states;
                for (const State& state : machine.states)
                {
                    const std::string path = machine.name + "." + state.name;
                    StateConstant* s = NewRecord<StateConstant>(allocator);
                    std::vector<TransitionConstant*> transitions;
                    for (const Transition& transition : state.transitions)
                        transitions.push_back(BuildTransition(transition, path));
                    LinkRecords(s->m_TransitionConstantArray, transitions, allocator);
                    // Maps each synchronized layer to a tree, with -1 for none. With three layers
                    // and motions {A, empty, B}, the indices become {0, -1, 1} and just two trees
                    // are stored.
                    std::vector<int32_t> indices(synchronizedLayers, -1);
                    std::vector<BlendTreeConstant*> trees;
                    // Both bounds matter: a state may list fewer motions than there are layers,
                    // leaving -1 for the rest, and motions past the layer count have no slot in
                    // indices and are left out.
                    for (size_t layer = 0; layer < state.motions.size() && layer < synchronizedLayers; ++layer)
                    {
                        if (state.motions[layer].empty())
                            continue;
                        // Taken before the push, so the size is the position the new tree is about
                        // to get.
                        indices[layer] = int32_t(trees.size());
                        trees.push_back(BuildTree(state.motions[layer]));
                    }
                    FillArray(s->m_BlendTreeConstantIndexArray, indices, allocator);
                    LinkRecords(s->m_BlendTreeConstantArray, trees, allocator);
                    s->m_NameID = NameID(state.name);
                    s->m_PathID = NameID(path);
                    s->m_FullPathID = NameID(path);
                    // The tag and the speed and time parameters are optional: an empty one gives
                    // id 0.
                    s->m_TagID = NameID(state.tag);
                    s->m_SpeedParamID = NameID(state.speedParameter);
                    s->m_TimeParamID = NameID(state.timeParameter);
                    s->m_Speed = state.speed;
                    s->m_WriteDefaultValues = state.writeDefaultValues;
                    s->m_Loop = state.loop;
                    s->m_IKOnFeet = state.ikOnFeet;
                    states.push_back(s);
                }
                LinkRecords(record->m_StateConstantArray, states, allocator);
                // These transitions belong to no single state, so the machine's name alone serves
                // as their path.
                std::vector<TransitionConstant*> any;
                for (const Transition& transition : machine.anyStateTransitions)
                    any.push_back(BuildTransition(transition, machine.name));
                LinkRecords(record->m_AnyStateTransitionConstantArray, any, allocator);
                std::vector<SelectorStateConstant*> selectors;
                // Selector transitions carry a destination and conditions but no name, timing or
                // ids, so they are built here and not through BuildTransition.
                for (const Selector& selector : machine.selectors)
                {
                    SelectorStateConstant* s = NewRecord<SelectorStateConstant>(allocator);
                    std::vector<SelectorTransitionConstant*> transitions;
                    for (const SelectorTransition& transition : selector.transitions)
                    {
                        SelectorTransitionConstant* t = NewRecord<SelectorTransitionConstant>(allocator);
                        t->m_Destination = transition.destination;
                        LinkRecords(t->m_ConditionConstantArray, Conditions(transition.conditions), allocator);
                        transitions.push_back(t);
                    }
                    LinkRecords(s->m_TransitionConstantArray, transitions, allocator);
                    // Hashed as given, without the machine name that is put in front of a state's
                    // name.
                    s->m_FullPathID = NameID(selector.name);
                    s->m_IsEntry = selector.isEntry;
                    selectors.push_back(s);
                }
                LinkRecords(record->m_SelectorStateConstantArray, selectors, allocator);
                record->m_DefaultState = machine.defaultState;
                record->m_SynchronizedLayerCount = synchronizedLayers;
                return record;
            }

            // Splits the parameters by type into float, int and bool defaults. Each parameter's
            // m_Index is its position within its own type, not in the whole list: float Speed,
            // bool Jump, float Turn get 0, 0 and 1, with the defaults of Speed and Turn side by
            // side in the float array.
            void BuildValues(ControllerConstant& constant)
            {
                ValueArrayConstant* values = NewRecord<ValueArrayConstant>(allocator);
                CreateBlobArray(values->m_ValueArray, uint32_t(source.parameters.size()), allocator);
                std::vector<float> floats;
                std::vector<int32_t> ints;
                std::vector<bool> bools;
                for (size_t i = 0; i < source.parameters.size(); ++i)
                {
                    const Parameter& parameter = source.parameters[i];
                    ValueConstant& value = values->m_ValueArray[i];
                    value.m_ID = NameID(parameter.name);
                    value.m_Type = parameter.type;
                    switch (parameter.type)
                    {
                        case kFloatType:
                            // Read before the push below, in each case, so it is the slot this
                            // default will take.
                            value.m_Index = uint32_t(floats.size());
                            floats.push_back(parameter.defaultFloat);
                            break;
                        case kIntType:
                            value.m_Index = uint32_t(ints.size());
                            ints.push_back(parameter.defaultInt);
                            break;
                        // Every type other than float and int keeps its default as a bool and
                        // shares that array's numbering.
                        default:
                            value.m_Index = uint32_t(bools.size());
                            bools.push_back(parameter.defaultBool);
                            break;
                    }
                }
                ValueArray* defaults = NewRecord<ValueArray>(allocator);
                FillArray(defaults->m_FloatValues, floats, allocator);
                FillArray(defaults->m_IntValues, ints, allocator);
                CreateBlobArray(defaults->m_BoolValues, uint32_t(bools.size()), allocator);
                for (size_t i = 0; i < bools.size(); ++i)
                    defaults->m_BoolValues[i] = bools[i];
                constant.m_Values.Set(values);
                constant.m_DefaultValues.Set(defaults);
            }
        };
    }

    // Hashes the bytes of the name without a terminator. Conditions, blend nodes and parameters
    // refer to each other through this value alone, so a change here must reach all of them,
    // CollectNames included.
    uint32_t NameID(const std::string& name)
    {
        if (name.empty())
            return 0;
        return CRC32End(CRC32Update(CRC32Begin(), name.data(), name.size()));
    }

    ControllerConstant* BuildController(const ControllerSource& source, RuntimeBaseAllocator& allocator)
    {
        Builder builder{source, allocator};
        ControllerConstant* constant = NewRecord<ControllerConstant>(allocator);
        // Each machine serves at least one layer, even when no layer names it. Layers on the same
        // machine with synchronized indices 0 and 2 raise its count to 3, the highest index plus
        // one, so index 1 has a slot as well.
        std::vector<uint32_t> synchronized(source.stateMachines.size(), 1);
        // This pass has to finish before the machines are built, because a state's index array is
        // sized once. A layer whose machine number is past the list is passed over here but still
        // gets its record below.
        for (const Layer& layer : source.layers)
            if (layer.stateMachine < synchronized.size())
                synchronized[layer.stateMachine] = std::max(synchronized[layer.stateMachine],
                    layer.synchronizedLayerIndex + 1);
        std::vector<StateMachineConstant*> machines;
        for (size_t i = 0; i < source.stateMachines.size(); ++i)
            machines.push_back(builder.BuildStateMachine(source.stateMachines[i], synchronized[i]));
        LinkRecords(constant->m_StateMachineArray, machines, allocator);
        std::vector<LayerConstant*> layers;
        for (const Layer& layer : source.layers)
        {
            LayerConstant* record = NewRecord<LayerConstant>(allocator);
            record->m_StateMachineIndex = layer.stateMachine;
            record->m_StateMachineSynchronizedLayerIndex = layer.synchronizedLayerIndex;
            // The mask is left as its constructor makes it; the source sets nothing in it, but the
            // pointer is filled for each layer.
            record->m_SkeletonMask.Set(NewRecord<skeleton::SkeletonMask>(allocator));
            record->m_LayerBlendingMode = layer.blendingMode;
            record->m_DefaultWeight = layer.defaultWeight;
            record->m_SyncedLayerAffectsTiming = layer.syncedLayerAffectsTiming;
            layers.push_back(record);
        }
        LinkRecords(constant->m_LayerArray, layers, allocator);
        builder.BuildValues(*constant);
        return constant;
    }

    // Does a full build into temporary memory and returns the bytes it took, with each block
    // rounded up to 16. An allocator that adds headers or wider padding needs more than this
    // figure.
    uint32_t MeasureController(const ControllerSource& source)
    {
        struct CountingAllocator : RuntimeBaseAllocator
        {
            // Frees everything at once. The heap is a member, so it is still alive while this body
            // runs.
            ~CountingAllocator() override
            {
                for (void* block : blocks)
                    heap.Deallocate(block);
            }
            void* Allocate(size_t size, size_t alignment) override
            {
                // Rounds up to a multiple of 16: 20 bytes count as 32, and 16 stay 16.
                total += (size + 15) & ~size_t(15);
                // Hands out real memory and does not merely count, since the build writes to its
                // records and reads array slots back through them.
                blocks.push_back(heap.Allocate(size, alignment));
                return blocks.back();
            }
            // Does nothing, because the destructor frees every block in the list; freeing one here
            // as well would release it twice.
            void Deallocate(void*) override {}
            size_t total = 0;
            std::vector<void*> blocks;
            kinetra::memory::HeapAllocator heap{kMemTempAlloc};
        };
        CountingAllocator counter;
        // The returned controller is ignored: it lives in the counter's blocks and goes away with
        // them on return.
        BuildController(source, counter);
        return uint32_t(counter.total);
    }

    // Gives the names behind ids, for parameters, machines, states, state paths, tags and
    // transitions. Full transition paths and selector names are not entered, so a lookup has to
    // allow for an id that is absent.
    std::map<uint32_t, std::string> CollectNames(const ControllerSource& source)
    {
        std::map<uint32_t, std::string> names;
        auto add = [&names](const std::string& name) {
            // Empty names are left out, so id 0 is not entered for them. When two names share an
            // id, emplace keeps the first one added, and parameters come before the rest.
            if (!name.empty())
                names.emplace(NameID(name), name);
        };
        for (const Parameter& parameter : source.parameters)
            add(parameter.name);
        for (const StateMachine& machine : source.stateMachines)
        {
            add(machine.name);
            for (const State& state : machine.states)
            {
                add(state.name);
                // Must join the names exactly as BuildStateMachine does, or the path ids stored in
                // the states would not be found.
                add(machine.name + "." + state.name);
                add(state.tag);
                for (const Transition& transition : state.transitions)
                    add(transition.name);
            }
            for (const Transition& transition : machine.anyStateTransitions)
                add(transition.name);
        }
        return names;
    }
}
