// One layer's state machine: its per-instance memory, workspace and output, the transition rules
// (conditions, exit times, self transitions, triggers, selectors) and the update that advances
// states, runs transitions and hands the weights of the current and next states to the playables.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/BlendTree.h"

namespace kinetra
{
    namespace controller
    {
        // Message sets of the state behaviours.
        enum StateMessages : int32_t
        {
            // Each message is one bit, so several can be joined into a mask. kStateMessageNone has
            // a bit of its own (128) rather than being zero, so a test for no message has to
            // compare with it and not with 0.
            kStateMessageEnter = 1,
            kStateMessageExit = 2,
            kStateMessageUpdate = 4,
            kStateMessageMove = 8,
            kStateMessageIK = 16,
            kStateMachineMessageEnter = 32,
            kStateMachineMessageExit = 64,
            kStateMessageNone = 128,
            // Enter, Move and IK together: 1 + 8 + 16 = 25. The two sets below replace only the
            // first bit, giving 2 + 8 + 16 = 26 for Exit and 4 + 8 + 16 = 28 for Update. The sums
            // are written out as numbers, so renumbering a single message means redoing them by
            // hand.
            kStateMessagesEntering = 25,
            kStateMessagesExiting = 26,
            kStateMessagesUpdating = 28,
        };

        // Holds plain indices, times and flags behind one blob array, with no pointer to the
        // constant, the playables or an allocator. That is why the functions below take those
        // separately, and why Transfer can handle the whole struct field by field.
        struct StateMachineMemory
        {
            BlobArray<float> m_SynchronizedLayerAutoWeightArray;
            // Index, time, duration and speed parameter exist once each for the current, next,
            // previous and saved next state. Moving a state from one role to another means moving
            // all four together; only the next state also has a raw duration.
            int32_t m_CurrentStateIndex = 0;
            int32_t m_NextStateIndex = 0;
            int32_t m_PreviousStateIndex = 0;
            int32_t m_SavedNextStateIndex = 0;
            int32_t m_TransitionIndex = -1;
            int32_t m_TransitionSource = -1;
            int32_t m_TransitionEvents = 1;
            float m_CurrentStateTime = 0.0f;
            float m_NextStateTime = 0.0f;
            float m_SavedNextStateTime = 0.0f;
            float m_PreviousStateTime = 0.0f;
            float m_CurrentStateDuration = 0.0f;
            float m_NextStateDuration = 0.0f;
            float m_NextStateRawDuration = 0.0f;
            float m_PreviousStateDuration = 0.0f;
            float m_SavedNextStateDuration = 0.0f;
            float m_CurrentStateSpeedParam = 0.0f;
            float m_NextStateSpeedParam = 0.0f;
            float m_PreviousStateSpeedParam = 0.0f;
            float m_SavedNextStateSpeedParam = 0.0f;
            float m_TransitionStartTime = 0.0f;
            float m_TransitionProgress = 0.0f;
            float m_TransitionDurationValue = 0.0f;
            float m_TransitionOffsetValue = 0.0f;
            // The seven flags take bytes 112 to 118. Byte 119 is padding that brings the size up
            // to the 8-byte alignment.
            uint8_t m_CurrentStateFrozen = 0;
            uint8_t m_InTransition = 0;
            uint8_t m_TransitionFromRequest = 0;
            uint8_t m_NextStateStartPending = 0;
            uint8_t m_TransitionFixedDuration = 0;
            uint8_t m_StateChanged = 0;
            uint8_t m_ReattachBlendTrees = 0;

            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                // The fields are visited in declaration order, each under its own name. A new
                // field needs a line here as well, otherwise a transfer passes over it and reading
                // leaves its old value in place.
                transfer.Transfer(m_SynchronizedLayerAutoWeightArray, "m_SynchronizedLayerAutoWeightArray");
                transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
                transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
                transfer.Transfer(m_PreviousStateIndex, "m_PreviousStateIndex");
                transfer.Transfer(m_SavedNextStateIndex, "m_SavedNextStateIndex");
                transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
                transfer.Transfer(m_TransitionSource, "m_TransitionSource");
                transfer.Transfer(m_TransitionEvents, "m_TransitionEvents");
                transfer.Transfer(m_CurrentStateTime, "m_CurrentStateTime");
                transfer.Transfer(m_NextStateTime, "m_NextStateTime");
                transfer.Transfer(m_SavedNextStateTime, "m_SavedNextStateTime");
                transfer.Transfer(m_PreviousStateTime, "m_PreviousStateTime");
                transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
                transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
                transfer.Transfer(m_NextStateRawDuration, "m_NextStateRawDuration");
                transfer.Transfer(m_PreviousStateDuration, "m_PreviousStateDuration");
                transfer.Transfer(m_SavedNextStateDuration, "m_SavedNextStateDuration");
                transfer.Transfer(m_CurrentStateSpeedParam, "m_CurrentStateSpeedParam");
                transfer.Transfer(m_NextStateSpeedParam, "m_NextStateSpeedParam");
                transfer.Transfer(m_PreviousStateSpeedParam, "m_PreviousStateSpeedParam");
                transfer.Transfer(m_SavedNextStateSpeedParam, "m_SavedNextStateSpeedParam");
                transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
                transfer.Transfer(m_TransitionProgress, "m_TransitionProgress");
                transfer.Transfer(m_TransitionDurationValue, "m_TransitionDurationValue");
                transfer.Transfer(m_TransitionOffsetValue, "m_TransitionOffsetValue");
                transfer.Transfer(m_CurrentStateFrozen, "m_CurrentStateFrozen");
                transfer.Transfer(m_InTransition, "m_InTransition");
                transfer.Transfer(m_TransitionFromRequest, "m_TransitionFromRequest");
                transfer.Transfer(m_NextStateStartPending, "m_NextStateStartPending");
                transfer.Transfer(m_TransitionFixedDuration, "m_TransitionFixedDuration");
                transfer.Transfer(m_StateChanged, "m_StateChanged");
                transfer.Transfer(m_ReattachBlendTrees, "m_ReattachBlendTrees");
            }
        };
        // The blob array takes 16 bytes, the 7 integers and 17 floats take 96 and the flags 7,
        // which makes 119, rounded up to 120. One more flag would fill the padding byte without
        // tripping this check, while one more word before the flags trips both checks.
        static_assert(sizeof(StateMachineMemory) == 120 && alignof(StateMachineMemory) == 8, "state machine memory");
        static_assert(offsetof(StateMachineMemory, m_CurrentStateFrozen) == 112, "the flags follow 24 words");

        // Three pointer arrays share one count. Index i stands for the same layer in each of them,
        // so they are always sized and indexed together.
        struct SynchronizedLayerBlendTrees
        {
            BlendTreeInput** inputs = nullptr;
            BlendTreeOutput** outputs = nullptr;
            BlendTreeWorkspace** workspaces = nullptr;
            uint32_t count = 0;
        };

        // Unlike StateMachineMemory this has no Transfer, so a value that must survive a transfer
        // of the state belongs in the memory and not here.
        struct StateMachineWorkspace
        {
            SynchronizedLayerBlendTrees* blendTrees = nullptr;
            // Set by the controller before updates.
            const ValueArrayConstant* parameters = nullptr;
            // An array of consumedTriggerCount bytes. ConsumeTriggers receives this workspace but
            // no ValueArray, so it can record a trigger as used here while the trigger's stored
            // value stays as it is during that call.
            uint8_t* consumedTriggers = nullptr;
            uint32_t consumedTriggerCount = 0;
            uint32_t leafCapacity = 0;
        };

        // Slot 0 is the current state, slot 1 the next state.
        enum StateSlot
        {
            // The numbers match the mixer inputs described below, so a slot converts directly to
            // the input argument of SetMixerInputWeight. Renumbering one side means renumbering
            // the other.
            kCurrentSlot = 0,
            kNextSlot = 1,
        };

        // The animator's playables of one state machine: per synchronized layer a mixer whose input 0
        // plays the current state and input 1 the next state.
        class StateMachinePlayables
        {
        public:
            virtual ~StateMachinePlayables() {}
            virtual void SetMixerInputWeight(uint32_t layer, int input, float weight) = 0;
            // An implementation has to keep currentHadNoMotion for each layer, because
            // IsFrozenWithoutMotion hands it back later.
            virtual void FreezeCurrentPose(uint32_t layer, bool ikOnFeet, bool currentHadNoMotion) = 0;
            // The flag given to the last FreezeCurrentPose of the layer.
            virtual bool IsFrozenWithoutMotion(uint32_t layer) const = 0;
            virtual void ResetAfterTransition(uint32_t layer) = 0;
            virtual void MarkInterrupted(uint32_t layer) = 0;
            virtual void AttachState(StateSlot slot, uint32_t layer, const StateConstant& state,
                const BlendTreeConstant* tree, const clip::AnimationSetBindings* animationSet) = 0;
            virtual void ClearStateInputWeights(StateSlot slot, uint32_t layer) = 0;
            // The tree was evaluated into output: the leaves' weights, mirror and cycle offsets.
            virtual void ApplyStateBlendTree(StateSlot slot, uint32_t layer, const BlendTreeOutput& output, bool mirror,
                float cycleOffset) = 0;
            // Returns whether any motion of the slot has weight.
            virtual bool AdvanceState(StateSlot slot, uint32_t layer, float duration, float speedParam,
                bool timeIsParameter, float time, float stateTime, float previousTime) = 0;
            virtual void SetHoldInput(StateSlot slot, uint32_t layer, bool enable) = 0;
            virtual uint32_t CountWeightedInputs(StateSlot slot, uint32_t layer) const = 0;
            virtual void ResetStatePlayables(uint32_t layer) = 0;
        };

        // The controller playable: whether evaluation may go on, and the state machine behaviours.
        class StateMachineOwner
        {
        public:
            virtual ~StateMachineOwner() {}
            virtual bool IsValid() const = 0;
            virtual bool HasStateMachineBehaviours() const = 0;
            virtual void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t message) = 0;
        };

        // Carries results out of an update and also the way to the playables. The three message
        // fields start at kStateMessageNone, which is 128, and playables starts as null, so code
        // working through this struct has to test the pointer before calling it.
        struct StateMachineOutput
        {
            int32_t currentMessages = kStateMessageNone;
            int32_t nextMessages = kStateMessageNone;
            int32_t interruptedMessages = kStateMessageNone;
            // Set by the controller; without playables no state has weighted inputs.
            StateMachinePlayables* playables = nullptr;
            uint8_t ikOnFeet = 0;
            uint8_t hold = 0;
            uint8_t interrupted = 0;
            uint8_t stateChanged = 0;
        };

        // The pending start of a state on one layer (24 bytes).
        struct StateStartRecord
        {
            uint32_t stateID = 0;
            float normalizedStartTime = 0.0f;
            float fixedStartTime = 0.0f;
            float transitionDuration = 0.0f;
            float transitionStartTime = 0.0f;
            uint8_t fixedTime = 0;
            // Spelled out so that the bytes after fixedTime are zeroed instead of undefined: five
            // 4-byte fields, one flag and these three make 24.
            uint8_t padding[3] = {};
        };
        static_assert(sizeof(StateStartRecord) == 24, "start record");

        // The update takes this by const reference, but that protects only the pointers and not
        // what they point to. Through values and startRecord it can still change the animator's
        // values and the pending start.
        struct StateMachineInput
        {
            float deltaTime = 0.0f;
            const clip::AnimationSetBindings* animationSet = nullptr;
            float speed = 1.0f;
            ValueArray* values = nullptr;
            // One per synchronized layer.
            const float* synchronizedLayerTimingWeights = nullptr;
            StateStartRecord* startRecord = nullptr;
            int32_t updateStage = 0;
            StateMachineOwner* owner = nullptr;
            int32_t layerIndex = 0;
        };

        // values points to const data here, unlike in StateMachineInput, so testing a transition
        // through this struct cannot write a value. Using up triggers is a separate step,
        // ConsumeTriggers.
        struct TransitionTimeInfo
        {
            const ValueArray* values = nullptr;
            float currentTime = 0.0f;
            float previousTime = 0.0f;
            float speedParam = 1.0f;
        };

        struct TransitionCheckResult
        {
            bool passed = false;
            float overshoot = 0.0f;
        };

        // Each Create function pairs with the Destroy function of the same type. None of these
        // objects stores its allocator, so the caller has to pass the one that created the object.
        StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine,
            RuntimeBaseAllocator& allocator);
        void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator);

        // The buffers of a layer serve whichever state plays there, so the capacities have to
        // cover the largest tree of all states. The two capacity functions below give these
        // maxima.
        SynchronizedLayerBlendTrees* CreateSynchronizedLayerBlendTrees(uint32_t count, uint32_t nodeCapacity,
            uint32_t leafCapacity, RuntimeBaseAllocator& allocator);
        void DestroySynchronizedLayerBlendTrees(SynchronizedLayerBlendTrees* trees, RuntimeBaseAllocator& allocator);
        StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine,
            uint32_t leafCapacity, RuntimeBaseAllocator& allocator);
        void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator);
        StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator);
        void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator);

        // For constants built at run time: the arrays, then the record; the elements first by the caller.
        void DestroyStateConstant(StateConstant* state, RuntimeBaseAllocator& allocator);
        void DestroyStateMachineConstant(StateMachineConstant* stateMachine, RuntimeBaseAllocator& allocator);

        // The largest node count, and leaf count, of the trees the states play on any layer.
        uint32_t GetStateMachineNodeCapacity(const StateMachineConstant& stateMachine);
        uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& stateMachine);

        int32_t FindStateByID(const StateMachineConstant& stateMachine, uint32_t id);
        const TransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine,
            const StateMachineMemory& memory);
        // -1 is also the value in fresh memory, so the answer means something only while a
        // transition is active. It does not tell whether there is one.
        inline bool IsActiveTransitionFromAnyState(const StateMachineMemory& memory)
        {
            return memory.m_TransitionSource == -1;
        }
        const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t layer);

        bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
            const ValueArray& values);
        // There is no separate ValueArray argument: the values for the conditions come through
        // time.values. That pointer is null by default, while EvaluateCondition takes a reference,
        // so it has to be set before conditions are tested.
        bool EvaluateTransition(const TransitionConstant& transition, const TransitionTimeInfo& time,
            TransitionCheckResult& result, const ValueArrayConstant* parameters);
        void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions,
            const ValueArrayConstant* parameters, StateMachineWorkspace& workspace);
        // Follows selector codes to a state index; 0 when a selector has no passing transition, the
        // destination is -1, or the selectors loop.
        uint32_t ResolveSelectorState(const StateMachineConstant& stateMachine, uint32_t destination,
            const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace);
        // 0 any-state list, 1 the current state's list, 2 the next state's list; -1: not tested.
        int32_t InterruptionListPosition(int32_t interruptionSource, int32_t listKind);

        // The constant and the input struct are const, so what changes from one update to the next
        // lives in output, memory and workspace. These three have to belong to the same instance
        // and be passed together on each call.
        void StateMachineUpdate(const StateMachineConstant& stateMachine, const StateMachineInput& input,
            StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
        void StateMachineEvaluateCurrentState(const StateMachineConstant& stateMachine, const StateMachineInput& input,
            StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
        // Without an owner nothing can abort the evaluation, so the result is false. The owner is
        // asked anew on each call; an answer from before a behaviour message may no longer hold
        // after it, so the test has to be repeated there.
        inline bool IsStateMachineEvaluationAborted(const StateMachineInput& input)
        {
            return input.owner != nullptr && !input.owner->IsValid();
        }
    }
}
