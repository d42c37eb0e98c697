// Controller memory, workspace and requests; transition rules; the state machine update driven
// frame by frame on builder-made controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/BlobWrite.h"
#include "Modules/Animation/kinetra/ControllerMemory.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

using namespace kinetra;
using namespace kinetra::controller;
namespace cb = controller_builder;

namespace
{
    // Mixer weights and leaf weights as the animator's playables would hold them.
    class RecordingPlayables : public StateMachinePlayables
    {
    public:
        // Indexed by layer, then mixer input, and each call overwrites the last weight. The
        // cross-fade test reads inputs 0 and 1 of layer 0 from here.
        void SetMixerInputWeight(uint32_t layer, int input, float weight) override { mixer[layer][input] = weight; }
        void FreezeCurrentPose(uint32_t layer, bool, bool noMotion) override { frozenWithoutMotion[layer] = noMotion; }
        bool IsFrozenWithoutMotion(uint32_t layer) const override
        {
            // The method is const, so it looks the layer up with find. operator[] would insert an
            // entry. A layer that was never frozen reads as false.
            auto it = frozenWithoutMotion.find(layer);
            return it != frozenWithoutMotion.end() && it->second;
        }
        void ResetAfterTransition(uint32_t) override {}
        void MarkInterrupted(uint32_t) override { ++interruptions; }
        void AttachState(StateSlot, uint32_t, const StateConstant&, const BlendTreeConstant*,
            const clip::AnimationSetBindings*) override
        {
        }
        // Empties the list but keeps its map entry, so a test may hold a reference to the list
        // across updates. After this, CountWeightedInputs gives 0 until a blend tree is applied
        // again.
        void ClearStateInputWeights(StateSlot slot, uint32_t layer) override { leaves[Key(slot, layer)].clear(); }
        void ApplyStateBlendTree(StateSlot slot, uint32_t layer, const BlendTreeOutput& output, bool, float) override
        {
            // Leaves missing from this output keep the weight of an earlier call, because nothing
            // is reset here. Dropping old weights is the job of ClearStateInputWeights.
            std::vector<float>& weights = leaves[Key(slot, layer)];
            // The loop runs over the whole capacity, not over a count of leaves in use, so rows
            // without a clip have to be skipped by their kNoID.
            for (uint32_t r = 0; r < output.capacity; ++r)
                if (output.leaves[r].clipIndex != kNoID)
                {
                    // Leaves may arrive in any order, so the list only grows and gaps start at 0.
                    // If leaf 1 comes first with weight 0.25, the list becomes {0, 0.25}. Without
                    // the max, a later leaf 0 would cut it back to one element.
                    weights.resize(std::max<size_t>(weights.size(), output.leaves[r].leafNumber + 1), 0.0f);
                    weights[output.leaves[r].leafNumber] = output.leaves[r].weight;
                }
        }
        // No clip time is simulated. The answer is simply whether the slot has a leaf with a
        // weight above 0, taken from what ApplyStateBlendTree last stored.
        bool AdvanceState(StateSlot slot, uint32_t layer, float, float, bool, float, float, float) override
        {
            return CountWeightedInputs(slot, layer) != 0;
        }
        void SetHoldInput(StateSlot, uint32_t, bool) override {}
        uint32_t CountWeightedInputs(StateSlot slot, uint32_t layer) const override
        {
            auto it = leaves.find(Key(slot, layer));
            uint32_t count = 0;
            if (it != leaves.end())
                for (float w : it->second)
                    count += w > 0.0f ? 1 : 0;
            return count;
        }
        void ResetStatePlayables(uint32_t) override {}

        // Packs layer and slot into one map key: slots 0 and 1 of layer 1 become 2 and 3. Keys
        // stay distinct only while slot values are 0 and 1; a third slot would collide with the
        // next layer.
        static int Key(StateSlot slot, uint32_t layer) { return int(layer) * 2 + int(slot); }
        std::map<uint32_t, std::map<int, float>> mixer;
        std::map<int, std::vector<float>> leaves;
        std::map<uint32_t, bool> frozenWithoutMotion;
        int interruptions = 0;
    };

    // Reports itself valid and as having behaviours, and keeps the messages sent to it in order,
    // so a test can check both their number and their content.
    class Owner : public StateMachineOwner
    {
    public:
        bool IsValid() const override { return true; }
        bool HasStateMachineBehaviours() const override { return true; }
        // The middle argument is dropped; only the id and the message are kept for comparison.
        void SendStateMachineMessage(uint32_t id, int32_t, int32_t message) override
        {
            messages.push_back({id, message});
        }
        std::vector<std::pair<uint32_t, int32_t>> messages;
    };

    // A node with a clip and no children, which ends a path through a blend tree. Its position in
    // the motion's node list is what a parent's children refer to.
    cb::BlendNode Leaf(uint32_t clip)
    {
        cb::BlendNode node;
        node.clipIndex = clip;
        return node;
    }

    // The threshold matters to the comparing modes only. The kConditionIf tests leave it at 0.
    cb::Condition When(uint32_t mode, const char* parameter, float threshold = 0.0f)
    {
        cb::Condition condition;
        condition.mode = mode;
        condition.parameter = parameter;
        condition.threshold = threshold;
        return condition;
    }

    // The destination is either a state index or kSelectorStateEncoding plus a selector index.
    // With the default duration of 0 the change completes in the same update that fires it. No
    // exit time is set here, so a caller that wants one adds it afterwards.
    cb::Transition To(uint32_t destination, std::vector<cb::Condition> conditions, float duration = 0.0f)
    {
        cb::Transition transition;
        transition.destination = destination;
        transition.conditions = std::move(conditions);
        transition.duration = duration;
        return transition;
    }

    // A running controller over the heap: memory, workspace, requests and the recording playables.
    struct ControllerRun
    {
        // The constant has to be built first, since memory, workspace and requests are all created
        // from it. The playables pointers reach into this object's own array, so a run has to stay
        // where it was constructed.
        explicit ControllerRun(const cb::ControllerSource& source)
        {
            // The constant is allocated from blocks, not from heap, so it needs no call in the
            // destructor and goes away with the allocator member.
            constant = cb::BuildController(source, blocks);
            memory = CreateControllerMemory(*constant, heap);
            workspace = CreateControllerWorkspace(*constant, heap);
            requests = CreateControllerStateRequests(*constant, heap);
            // One entry per state machine, in state machine order. The array behind it has four
            // elements, so a source may have at most four state machines.
            for (uint32_t i = 0; i < constant->m_StateMachineArray.count; ++i)
                playablePointers.push_back(&playables[i]);
        }
        ~ControllerRun()
        {
            // The destructor body runs before any member is destroyed, so heap is still alive for
            // these three calls.
            DestroyControllerStateRequests(requests, heap);
            DestroyControllerWorkspace(workspace, heap);
            DestroyControllerMemory(memory, heap);
        }
        // Runs one update. Parameters written before the call are seen by that same update, which
        // is why the tests set values first and then step.
        void Step(float dt)
        {
            ControllerUpdateInput input;
            input.deltaTime = dt;
            input.owner = &owner;
            input.playables = playablePointers.data();
            UpdateControllerStateMachines(*constant, input, *memory, *workspace, *requests);
        }
        StateMachineMemory& Machine(uint32_t i = 0) { return *memory->m_StateMachineMemory[i]; }
        StateMachineOutput& Output(uint32_t i = 0) { return *workspace->stateMachineOutputs[i]; }
        // These indices count within one value type, not within the parameter list. Triggers share
        // the bool array: in Locomotion, Jump is Bool(0) and Grounded is Bool(1), while Speed and
        // Count are Float(0) and Int(0).
        float& Float(uint32_t index) { return memory->m_Values->m_FloatValues[index]; }
        bool& Bool(uint32_t index) { return memory->m_Values->m_BoolValues[index]; }
        int32_t& Int(uint32_t index) { return memory->m_Values->m_IntValues[index]; }

        memory::ChainedAllocator blocks{4096, kMemAnimation};
        kinetra_test::RecordingAllocator heap;
        ControllerConstant* constant = nullptr;
        ControllerMemory* memory = nullptr;
        ControllerWorkspace* workspace = nullptr;
        ControllerStateRequests* requests = nullptr;
        RecordingPlayables playables[4];
        std::vector<StateMachinePlayables*> playablePointers;
        Owner owner;
    };

    // Idle (a 1D blend of two clips on "Speed"), Walk, Jump. Parameters: Speed (float 0), Jump
    // (trigger 0), Grounded (bool 1), Count (int 0).
    cb::ControllerSource Locomotion()
    {
        cb::ControllerSource source;
        source.parameters = {{"Speed", kFloatType}, {"Jump", kTriggerType}, {"Grounded", kBoolType},
            {"Count", kIntType}};
        // This is the position in the parameter list, where Grounded is third. Its index among the
        // bool values is 1.
        source.parameters[2].defaultBool = true;
        cb::StateMachine machine;
        cb::State idle;
        idle.name = "Idle";
        cb::BlendNode root;
        root.parameter = "Speed";
        // Children are positions in the node list assigned below: 1 is Leaf(0) and 2 is Leaf(1).
        // Reordering that list means changing these numbers too.
        root.children = {1, 2};
        // One threshold per child. A Speed of 0.25 lies a quarter of the way from the first to the
        // second, giving weights 0.75 and 0.25.
        root.thresholds = {0.0f, 1.0f};
        idle.motions = {{root, Leaf(0), Leaf(1)}};
        // At the tests' step of 0.125 s the fade takes two further steps after the one that fires
        // it: progress 0, 0.5, then done.
        cb::Transition toWalk = To(1, {When(kConditionGreater, "Speed", 0.5f)}, 0.25f);
        idle.transitions = {toWalk};
        cb::State walk;
        walk.name = "Walk";
        walk.motions = {{Leaf(1)}};
        // The way back needs Speed below 0.1, while the way in needs it above 0.5. Between the two
        // the current state holds, so a value near one limit does not flip the states back and
        // forth.
        walk.transitions = {To(0, {When(kConditionLess, "Speed", 0.1f)})};
        cb::State jump;
        jump.name = "Jump";
        jump.motions = {{Leaf(0)}};
        // There are no conditions, so the exit time alone fires this one: halfway through Jump.
        cb::Transition land = To(0, {});
        land.hasExitTime = true;
        land.exitTime = 0.5f;
        jump.transitions = {land};
        machine.states = {idle, walk, jump};
        // Both conditions have to hold. If Jump is set while Grounded is false, nothing fires and
        // the trigger stays set for a later update.
        machine.anyStateTransitions = {To(2, {When(kConditionIf, "Jump"), When(kConditionIf, "Grounded")})};
        source.stateMachines = {machine};
        source.layers = {cb::Layer{}};
        return source;
    }
}

TEST(ControllerMemory, FreshMemoryTakesTheDefaultsAndPacksToTheSameBytesTwice)
{
    cb::ControllerSource source = Locomotion();
    source.stateMachines.push_back(source.stateMachines[0]);
    // Machine 1 starts in Jump while machine 0 keeps its default, so the checks can tell the two
    // memories apart.
    source.stateMachines[1].defaultState = 2;
    source.layers.resize(3);
    source.layers[1].stateMachine = 1;
    source.layers[1].defaultWeight = 0.25f;
    source.layers[2].stateMachine = 1;
    // Layer 2 follows the same machine as layer 1 under synchronized index 1. Machine 1 therefore
    // carries two weights and machine 0 only one, which is what the array counts below verify.
    source.layers[2].synchronizedLayerIndex = 1;
    source.layers[2].syncedLayerAffectsTiming = true;
    source.layers[2].defaultWeight = 0.5f;
    ControllerRun run(source);
    ControllerMemory& memory = *run.memory;
    ASSERT_EQ(2u, memory.m_StateMachineMemory.count);
    ASSERT_EQ(3u, memory.m_LayerWeights.count);
    EXPECT_EQ(0.25f, memory.m_LayerWeights[1]);
    EXPECT_EQ(0.5f, memory.m_LayerWeights[2]);
    EXPECT_TRUE(run.Bool(1)) << "Grounded defaults to true";
    EXPECT_EQ(2, run.Machine(1).m_CurrentStateIndex);
    // -1 stands for no active transition; 0 would name the first one in a list.
    EXPECT_EQ(-1, run.Machine(1).m_TransitionIndex);
    EXPECT_EQ(-1, run.Machine(1).m_TransitionSource);
    EXPECT_EQ(1, run.Machine(1).m_TransitionEvents);
    EXPECT_EQ(1u, run.Machine(0).m_SynchronizedLayerAutoWeightArray.count);
    EXPECT_EQ(2u, run.Machine(1).m_SynchronizedLayerAutoWeightArray.count);
    EXPECT_EQ(2u, run.workspace->consumedTriggerCount);
    EXPECT_EQ(2u, run.workspace->synchronizedLayerCapacity);
    EXPECT_EQ(3u, run.requests->recordCount);
    EXPECT_EQ(1.0f, run.requests->speed);

    // The first entry is the machine's own layer and is 1 even though layer 1 has a default weight
    // of 0.25. Only the synced entry takes its layer's weight.
    float weights[2];
    FillSynchronizedLayerWeights(*run.constant, memory, 1, weights, 2);
    EXPECT_EQ(1.0f, weights[0]);
    EXPECT_EQ(0.5f, weights[1]) << "a synced layer that affects timing counts with its weight";

    memory::HeapAllocator heap(kMemAnimation);
    size_t size = 0;
    ControllerMemory* packed = CopyControllerMemory(memory, heap, &size);
    ASSERT_NE(nullptr, packed);
    ASSERT_TRUE(ValidateBlob<ControllerMemory>(packed, size));
    size_t again = 0;
    // The second copy is made from the first, so the comparison shows that packing a packed block
    // changes nothing. memcmp also covers padding bytes, so those must come out the same every
    // time.
    ControllerMemory* repacked = CopyControllerMemory(*packed, heap, &again);
    ASSERT_EQ(size, again);
    EXPECT_EQ(0, std::memcmp(packed, repacked, size));
    // Each state machine's block is followed directly by its weight array.
    for (uint32_t i = 0; i < 2; ++i)
    {
        const StateMachineMemory* machine = packed->m_StateMachineMemory[i].Get();
        // 120 is the distance in bytes from the start of the block to its weights. A field that
        // changes the size of StateMachineMemory moves the array and has to be matched here.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(machine) + 120,
            reinterpret_cast<const uint8_t*>(machine->m_SynchronizedLayerAutoWeightArray.begin()));
    }
    EXPECT_EQ(2, packed->m_StateMachineMemory[1]->m_CurrentStateIndex);
    EXPECT_TRUE(packed->m_Values->m_BoolValues[1]);

    // A restore into a block too small fails; one of the packed length fits.
    std::vector<uint8_t> small(size / 2 + 16);
    // The buffer has size / 2 + 16 bytes and the allocator is given 16 fewer, so it can hand out
    // only half of the packed length. The copy must then report failure by returning null, and a
    // null size pointer is accepted.
    memory::InPlaceAllocator tooSmall(small.data(), small.size() - 16);
    EXPECT_EQ(nullptr, CopyControllerMemory(memory, tooSmall, nullptr));
    heap.Deallocate(packed);
    heap.Deallocate(repacked);
}

TEST(ControllerMemory, DestroyingFreesEveryBlock)
{
    kinetra_test::RecordingAllocator heap;
    memory::ChainedAllocator blocks(4096, kMemAnimation);
    ControllerConstant* constant = cb::BuildController(Locomotion(), blocks);
    // Each object is destroyed as soon as it is created. The constant lives in blocks, so whatever
    // is left in heap.live at the end can only come from these three pairs.
    DestroyControllerStateRequests(CreateControllerStateRequests(*constant, heap), heap);
    DestroyControllerWorkspace(CreateControllerWorkspace(*constant, heap), heap);
    DestroyControllerMemory(CreateControllerMemory(*constant, heap), heap);
    // Destroying null has to be a no-op for all three functions.
    DestroyControllerMemory(nullptr, heap);
    DestroyControllerWorkspace(nullptr, heap);
    DestroyControllerStateRequests(nullptr, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST(StateMachineRules, ConditionsExitTimesAndInterruptionLists)
{
    memory::ChainedAllocator blocks(4096, kMemAnimation);
    ControllerConstant* constant = cb::BuildController(Locomotion(), blocks);
    kinetra_test::RecordingAllocator heap;
    ControllerMemory* memory = CreateControllerMemory(*constant, heap);
    ValueArray& values = *memory->m_Values;
    // Count is 3, Speed is 0.5 and Jump is set. Grounded is left at its default of true. The
    // expected results in the table below rest on these four values.
    values.m_IntValues[0] = 3;
    values.m_FloatValues[0] = 0.5f;
    values.m_BoolValues[0] = true;  // trigger Jump
    const ValueArrayConstant* parameters = constant->m_Values.Get();
    struct ConditionCase
    {
        uint32_t mode;
        const char* parameter;
        float threshold;
        bool expected;
    };
    // Comparisons are strict, so 3 is not greater than 3. An int is compared with the unrounded
    // threshold: 3 is less than 3.5, while cutting 3.5 to 3 would make that false. A float
    // parameter supports neither Equals nor If, so both give false even at 0.5 against 0.5. An
    // unknown mode or parameter name gives false too.
    const ConditionCase conditions[] = {
        {kConditionEquals, "Count", 3.0f, true},
        {kConditionGreater, "Count", 3.0f, false},
        {kConditionLess, "Count", 3.5f, true},
        {kConditionNotEqual, "Count", 3.0f, false},
        {kConditionIf, "Jump", 0.0f, true},
        {kConditionIfNot, "Jump", 0.0f, false},
        {kConditionIf, "Grounded", 0.0f, true},
        {kConditionIfNot, "Grounded", 0.0f, false},
        {kConditionGreater, "Speed", 0.25f, true},
        {kConditionIf, "Speed", 0.0f, false},
        {kConditionEquals, "Speed", 0.5f, false},
        {5, "Count", 3.0f, false},
        {kConditionIf, "Missing", 0.0f, false},
    };
    for (const ConditionCase& c : conditions)
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = cb::NameID(c.parameter);
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(c.expected, EvaluateCondition(condition, parameters, values)) << c.parameter << " mode " << c.mode;
    }

    struct ExitCase
    {
        float exitTime, previous, current, speed;
        bool passes;
        float overshoot;
    };
    // An exit time below 1 recurs in each loop: going from 1.7 to 2.1 crosses 1.75 and overshoots
    // by 0.35, while 1.8 to 2.5 stops short of 2.75. An exit time above 1 counts once, so 2.5 is
    // not met again at 3.5. At negative speed time has to fall through the mark: 0.75 to 0.25
    // crosses 0.5 and overshoots by -0.25.
    const ExitCase exits[] = {
        {0.75f, 1.7f, 2.1f, 1.0f, true, 0.35f},
        {0.75f, 1.8f, 2.5f, 1.0f, false, 0.0f},
        {0.75f, 1.8f, 2.9f, 1.0f, true, 0.15f},
        {2.5f, 2.25f, 2.75f, 1.0f, true, 0.25f},
        {2.5f, 3.25f, 3.75f, 1.0f, false, 0.0f},
        {0.5f, 0.75f, 0.25f, -1.0f, true, -0.25f},
        {0.5f, 0.25f, 0.75f, -1.0f, false, 0.0f},
    };
    for (const ExitCase& e : exits)
    {
        // No conditions are added, so the result depends on the exit time alone.
        TransitionConstant transition;
        transition.m_HasExitTime = true;
        transition.m_ExitTime = e.exitTime;
        TransitionTimeInfo time;
        time.values = &values;
        time.previousTime = e.previous;
        time.currentTime = e.current;
        time.speedParam = e.speed;
        TransitionCheckResult result;
        EXPECT_EQ(e.passes, EvaluateTransition(transition, time, result, parameters)) << e.previous << " " << e.current;
        // The overshoot is compared only when the transition passes; the 0 in the failing rows is
        // a filler.
        if (e.passes)
        {
            EXPECT_NEAR(e.overshoot, result.overshoot, 1e-5f);
        }
    }
    TransitionConstant never;
    TransitionTimeInfo time;
    time.values = &values;
    TransitionCheckResult result;
    EXPECT_FALSE(EvaluateTransition(never, time, result, parameters)) << "no exit time and no conditions";

    // Rows are interruption sources, columns are list kinds, and -1 means the list is not
    // searched. Kind 0 comes first in every row; sources 3 and 4 search the other two in opposite
    // order. Source 0 also gets position 0 for kind 0, yet the interruption test expects such a
    // transition to be left alone, so the position by itself does not permit an interruption.
    const int32_t expected[5][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}};
    for (int32_t source = 0; source < 5; ++source)
        for (int32_t kind = 0; kind < 3; ++kind)
            EXPECT_EQ(expected[source][kind], InterruptionListPosition(source, kind));
    DestroyControllerMemory(memory, heap);
}

// Frame by frame at 1/8 s: every state lasts one second (its clips have no length).
TEST(StateMachineUpdate, ParameterSequenceDrivesTransitionsFrameByFrame)
{
    ControllerRun run(Locomotion());
    struct Frame
    {
        // Runs before the step of its frame, so the expected values in the same row already
        // include its effect.
        std::function<void(ControllerRun&)> set;
        int32_t current;
        bool inTransition;
        int32_t next;
    };
    auto none = [](ControllerRun&) {};
    const std::vector<Frame> frames = {
        {none, 0, false, 0},
        {[](ControllerRun& r) { r.Float(0) = 1.0f; }, 0, true, 1},  // Speed > 0.5: Idle -> Walk fires
        {none, 0, true, 1},                                         // progress 0.5
        {none, 1, false, 1},                                        // progress 1: Walk
        {[](ControllerRun& r) {
             // Grounded is cleared along with setting the trigger, so only one of the two
             // any-state conditions holds. The next row restores Grounded and leaves the trigger
             // alone; the jump can then fire only if the trigger survived this frame.
             r.Bool(1) = false;
             r.Bool(0) = true;
         },
            1, false, 1},                                            // Jump, not grounded
        {[](ControllerRun& r) { r.Bool(1) = true; }, 2, false, 2},   // any state -> Jump, duration 0
        {[](ControllerRun& r) { r.Float(0) = 0.0f; }, 2, false, 2},  // Jump time 0.125
        {none, 2, false, 2},                                         // 0.25
        {none, 2, false, 2},                                         // 0.375
        {none, 0, false, 0},                                         // 0.5: exit time, back to Idle
        {none, 0, false, 0},
    };
    for (size_t f = 0; f < frames.size(); ++f)
    {
        frames[f].set(run);
        run.Step(0.125f);
        const StateMachineMemory& m = run.Machine();
        EXPECT_EQ(frames[f].current, m.m_CurrentStateIndex) << "frame " << f;
        EXPECT_EQ(frames[f].inTransition, m.m_InTransition != 0) << "frame " << f;
        if (frames[f].inTransition)
        {
            // The next index is compared only during a transition; in the other rows the table's
            // value is not checked.
            EXPECT_EQ(frames[f].next, m.m_NextStateIndex) << "frame " << f;
        }
        if (f == 4)
        {
            EXPECT_TRUE(run.Bool(0)) << "a trigger no transition consumed stays set";
        }
        if (f == 5)
        {
            EXPECT_FALSE(run.Bool(0)) << "the fired transition consumed the trigger";
            EXPECT_EQ(1, run.Output().stateChanged);
            // A transition of duration 0 starts and ends within one update, but it still reports
            // both sides: Walk exits and Jump enters, although the current index is already Jump.
            EXPECT_EQ(kStateMessagesExiting, run.Output().currentMessages);
            EXPECT_EQ(kStateMessagesEntering, run.Output().nextMessages);
        }
    }
    EXPECT_EQ(2, run.Machine().m_PreviousStateIndex);
}

TEST(StateMachineUpdate, BlendWeightsCrossFadeAndFirstUpdateMessages)
{
    ControllerRun run(Locomotion());
    run.Float(0) = 0.25f;
    run.Step(0.125f);
    EXPECT_EQ(kStateMessagesEntering, run.Output().currentMessages) << "the first update enters the state";
    // References to std::map elements stay valid while other entries are added, so this one can be
    // kept. Layer 0 is the only layer of this controller.
    const std::vector<float>& idle = run.playables[0].leaves[RecordingPlayables::Key(kCurrentSlot, 0)];
    ASSERT_EQ(2u, idle.size());
    EXPECT_FLOAT_EQ(0.75f, idle[0]);
    EXPECT_FLOAT_EQ(0.25f, idle[1]);
    EXPECT_EQ(1.0f, run.Machine().m_SynchronizedLayerAutoWeightArray[0]);
    EXPECT_EQ(1.0f, GetLayerMixerWeight(*run.constant, *run.memory, 0));

    // The entering message must appear once only; with no transition, the second update reports
    // plain updating.
    run.Step(0.125f);
    EXPECT_EQ(kStateMessagesUpdating, run.Output().currentMessages);
    run.Float(0) = 1.0f;
    run.Step(0.125f);  // fires, progress 0
    run.Step(0.125f);  // progress 0.5
    // The firing step leaves progress at 0, and one more step adds 0.125 / 0.25 = 0.5. The two
    // mixer inputs then share the weight equally.
    EXPECT_FLOAT_EQ(0.5f, run.Machine().m_TransitionProgress);
    EXPECT_FLOAT_EQ(0.5f, run.playables[0].mixer[0][0]);
    EXPECT_FLOAT_EQ(0.5f, run.playables[0].mixer[0][1]);
}

TEST(StateMachineUpdate, InterruptionFollowsSourceAndOrder)
{
    // Idle: [0] -> Run when "Run", [1] -> Walk when Speed > 0.5 (long, interruptible by its source).
    cb::ControllerSource source = Locomotion();
    // Added last, so it takes the next free bool value, index 2, after Jump and Grounded. Run
    // names only this parameter; the transition it controls leads to state 2, which is Jump.
    source.parameters.push_back({"Run", kBoolType});
    cb::State& idle = source.stateMachines[0].states[0];
    // Four seconds are long enough to still be running at the second step, when progress is only
    // 0.125 / 4, about 0.03. With a short fade there would be nothing left to interrupt.
    cb::Transition toWalk = To(1, {When(kConditionGreater, "Speed", 0.5f)}, 4.0f);
    toWalk.interruptionSource = 1;
    // Order matters: the transition to Walk is at index 1, so the one on Run stands before it and
    // may interrupt it under ordered interruption.
    idle.transitions = {To(2, {When(kConditionIf, "Run")}, 4.0f), toWalk};

    struct Case
    {
        int32_t interruptionSource;
        bool ordered;
        bool anyState;
        bool interrupted;
    };
    const Case cases[] = {
        {1, true, false, true},   // transition 0 stands before the active one
        {0, true, false, false},  // not interruptible
        {0, true, true, false},   // not even by any state
        {1, true, true, true},    // the any-state list comes first
    };
    for (const Case& c : cases)
    {
        // Each case edits its own copy, so settings do not carry over from one case to the next.
        cb::ControllerSource variant = source;
        variant.stateMachines[0].states[0].transitions[1].interruptionSource = c.interruptionSource;
        variant.stateMachines[0].states[0].transitions[1].orderedInterruption = c.ordered;
        ControllerRun run(variant);
        run.Float(0) = 1.0f;
        run.Step(0.125f);
        ASSERT_EQ(1, run.Machine().m_NextStateIndex);
        // Confirms that the transition to Walk is the active one before the interrupting parameter
        // is set. Otherwise the second step would test an ordinary start.
        ASSERT_EQ(1, run.Machine().m_TransitionIndex);
        if (c.anyState)
            run.Bool(0) = true;  // Jump with Grounded: the any-state transition
        else
            run.Bool(2) = true;  // Run
        run.Step(0.125f);
        EXPECT_EQ(c.interrupted, run.Output().interrupted != 0) << c.interruptionSource << " " << c.anyState;
        // Both interrupting transitions lead to state 2, so 2 means interrupted and 1 means the
        // fade to Walk goes on.
        EXPECT_EQ(c.interrupted ? 2 : 1, run.Machine().m_NextStateIndex);
        if (c.interrupted)
        {
            EXPECT_EQ(kStateMessagesExiting, run.Output().interruptedMessages);
            // The source side is marked frozen in both interrupted cases, including the one whose
            // new transition finishes within the same step.
            EXPECT_EQ(1, run.Machine().m_CurrentStateFrozen);
            // The any-state transition has no duration and completes at once.
            EXPECT_EQ(c.anyState ? 2 : 0, run.Machine().m_CurrentStateIndex);
        }
    }
}

TEST(StateMachineUpdate, RequestsSelectorsAndZeroSpeed)
{
    cb::ControllerSource source = Locomotion();
    cb::StateMachine& machine = source.stateMachines[0];
    // Walk -> entry selector -> Jump when grounded, else Idle.
    cb::Selector entry;
    entry.name = "Sub";
    // Entries are tried in order, and one without conditions is taken as the fallback. This
    // differs from a state's transition, which never passes with neither conditions nor exit time.
    // Grounded is true by default, so the first entry wins here.
    entry.transitions = {{2, {When(kConditionIf, "Grounded")}}, {0, {}}};
    machine.selectors = {entry};
    machine.states[1].transitions = {To(kSelectorStateEncoding, {When(kConditionIf, "Jump")})};
    machine.states[1].speed = 0.0f;
    // The any-state transition reacts to the same trigger and also ends in Jump. Left in place, it
    // could reach state 2 without passing the selector.
    machine.anyStateTransitions.clear();
    ControllerRun run(source);

    // The state is named by its id, and the request is only recorded here; the next step carries
    // it out.
    RequestStateStart(*run.constant, *run.memory, *run.requests, 0, cb::NameID("Walk"), 0.0f);
    run.Step(0.125f);
    EXPECT_EQ(1, run.Machine().m_CurrentStateIndex) << "a request of duration 0 completes at once";
    run.Step(0.125f);
    EXPECT_TRUE(std::isinf(run.Machine().m_CurrentStateDuration)) << "speed 0";
    // A full step has passed in Walk, yet its time has not moved, because a speed of 0 makes the
    // state last forever.
    EXPECT_EQ(0.0f, run.Machine().m_CurrentStateTime);

    run.Bool(0) = true;
    run.Step(0.125f);
    EXPECT_EQ(2, run.Machine().m_CurrentStateIndex) << "through the selector to Jump";
    EXPECT_EQ(1 | 2, run.Machine().m_TransitionEvents);
    // Exactly one message is expected for passing through the selector: its enter message under
    // the selector's own id.
    ASSERT_EQ(1u, run.owner.messages.size());
    EXPECT_EQ(cb::NameID("Sub"), run.owner.messages[0].first);
    EXPECT_EQ(int32_t(kStateMachineMessageEnter), run.owner.messages[0].second);

    // A request naming no state is ignored and stays pending.
    RequestStateStart(*run.constant, *run.memory, *run.requests, 0, cb::NameID("Nowhere"), 0.0f);
    run.Step(0.125f);
    EXPECT_EQ(1, run.Machine().m_NextStateStartPending);
}

TEST(StateMachineUpdate, SelectorsThatLoopResolveToTheFirstState)
{
    cb::ControllerSource source = Locomotion();
    cb::StateMachine& machine = source.stateMachines[0];
    cb::Selector a, b;
    // The first selector leads to the second and the second back to the first, both without
    // conditions, so following them never reaches a state.
    a.transitions = {{kSelectorStateEncoding + 1, {}}};
    b.transitions = {{kSelectorStateEncoding, {}}};
    machine.selectors = {a, b};
    machine.states[0].transitions = {To(kSelectorStateEncoding, {When(kConditionGreater, "Speed", 0.5f)})};
    ControllerRun run(source);
    // Validation accepts such a loop, so the update itself has to stop following it and settle on
    // state 0.
    EXPECT_TRUE(IsControllerConstantValid(*run.constant));
    run.Float(0) = 1.0f;
    run.Step(0.125f);
    EXPECT_EQ(0, run.Machine().m_NextStateIndex);
}

TEST(ControllerValidation, RefusesTreesWithIndicesOutsideTheirArrays)
{
    struct Damage
    {
        const char* what;
        std::function<void(ControllerConstant&)> apply;
    };
    const Damage damages[] = {
        {"transition to a missing state",
            [](ControllerConstant& c) {
                // The machine has three states, so valid plain destinations are 0 to 2.
                c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 7;
            }},
        {"any-state transition to a missing selector",
            [](ControllerConstant& c) {
                // This encodes selector 0, which is already out of range because Locomotion has no
                // selectors.
                c.m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_DestinationState =
                    kSelectorStateEncoding;
            }},
        {"parameter index past its values", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 9; }},
        {"parameter of no known type", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Type = 12; }},
        {"default state past the states", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_DefaultState = 3; }},
        {"layer on a missing state machine", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineIndex = 1; }},
        {"synchronized layer past the count",
            [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineSynchronizedLayerIndex = 1; }},
        {"blend tree index past the trees",
            [](ControllerConstant& c) {
                // Walk has a single tree, so index 1 is the first value past the end.
                c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[0] = 1;
            }},
        {"missing default values", [](ControllerConstant& c) { c.m_DefaultValues.Set(nullptr); }},
    };
    for (const Damage& damage : damages)
    {
        memory::ChainedAllocator blocks(4096, kMemAnimation);
        ControllerConstant* constant = cb::BuildController(Locomotion(), blocks);
        // The check before the damage shows that the refusal afterwards comes from that one
        // change. Building anew for each entry keeps the damages from adding up.
        ASSERT_TRUE(IsControllerConstantValid(*constant));
        damage.apply(*constant);
        EXPECT_FALSE(IsControllerConstantValid(*constant)) << damage.what;
    }

    // Each node naming the next one twice doubles the paths to the leaf: 2^13 leaves would size
    // every animator's workspace.
    cb::ControllerSource source = Locomotion();
    std::vector<cb::BlendNode> chain(14);
    // The last node is left out because it has no successor and becomes the leaf. The other 13
    // each double the paths, giving 2^13 = 8192 from only 14 nodes, so counting nodes would not
    // reveal the growth.
    for (uint32_t i = 0; i + 1 < chain.size(); ++i)
        chain[i].children = {i + 1, i + 1};
    chain.back().clipIndex = 0;
    source.stateMachines[0].states[1].motions = {chain};
    memory::ChainedAllocator blocks(4096, kMemAnimation);
    EXPECT_FALSE(IsControllerConstantValid(*cb::BuildController(source, blocks)));
    chain.resize(10);
    // After the cut to ten nodes the last one still names node 10, which no longer exists.
    // Clearing its children makes it a leaf and leaves nine doubling nodes, 2^9 = 512 paths. The
    // limit therefore lies at 512 or above, and below 8192.
    chain.back().children.clear();
    chain.back().clipIndex = 0;
    source.stateMachines[0].states[1].motions = {chain};
    EXPECT_TRUE(IsControllerConstantValid(*cb::BuildController(source, blocks))) << "512 paths are fine";
}
