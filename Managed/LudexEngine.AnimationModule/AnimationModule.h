// "LudexEngine.AnimationModule.dll": the animator as scripts see it (parameters, states, playing a
// state, rebinding and updating by hand) and the records its queries fill.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/CoreSmallClasses.h"
#include "Managed/LudexEngine.CoreModule/Playables.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace Animations
    {
        struct AnimatorControllerPlayable;
    }

    namespace AnimationModule
    {
        enum class StateInfoIndex : int32_t
        {
            CurrentState = 0,
            NextState = 1,
        };

        struct AnimatorStateInfo
        {
            int32_t m_Name;
            int32_t m_Path;
            int32_t m_FullPath;
            float m_NormalizedTime;
            float m_Length;
            float m_Speed;
            float m_SpeedMultiplier;
            int32_t m_Tag;
            int32_t m_Loop;

            int32_t get_fullPathHash() const { return m_FullPath; }
            float get_normalizedTime() const { return m_NormalizedTime; }
        };

        struct AnimatorTransitionInfo
        {
            int32_t m_FullPath;
            int32_t m_UserName;
            int32_t m_Name;
            bool m_HasFixedDuration;
            float m_Duration;
            float m_NormalizedTime;
            bool m_AnyState;
            int32_t m_TransitionType;

            int32_t get_fullPathHash() const { return m_FullPath; }
        };

        // Made by the engine for Animator.parameters.
        struct AnimatorControllerParameter : System::Object
        {
            ostrel::Ref<System::String> m_Name;
            int32_t m_Type;
            float m_DefaultFloat;
            int32_t m_DefaultInt;
            bool m_DefaultBool;

            void _ctor();
            System::String* get_name() { return m_Name.Get(); }
            int32_t get_type() const { return m_Type; }
            int32_t get_nameHash();
            bool EqualsImpl(System::Object* other);
            int32_t GetHashCodeImpl();
        };

        struct AnimatorClipInfo
        {
            int32_t m_ClipInstanceID;
            float m_Weight;
        };

        // Made and filled by the engine for an animation event handler that takes one.
        struct AnimationEvent : System::Object
        {
            float m_Time;
            ostrel::Ref<System::String> m_FunctionName;
            ostrel::Ref<System::String> m_StringParameter;
            ostrel::Ref<LudexEngine::Object> m_ObjectReferenceParameter;
            float m_FloatParameter;
            int32_t m_IntParameter;
            int32_t m_MessageOptions;
            // 1: fired by a legacy animation state, 2: by an animator's clip, 0: otherwise.
            int32_t m_Source;
            ostrel::Ref<System::Object> m_StateSender;
            AnimatorStateInfo m_AnimatorStateInfo;
            AnimatorClipInfo m_AnimatorClipInfo;

            void _ctor();
        };

        // The four IK goals of a humanoid.
        enum class AvatarIKGoal : int32_t
        {
            LeftFoot = 0,
            RightFoot = 1,
            LeftHand = 2,
            RightHand = 3,
        };

        // What a target match moves to the target: the root, the body, or a foot or hand of a humanoid.
        enum class AvatarTarget : int32_t
        {
            Root = 0,
            Body = 1,
            LeftFoot = 2,
            RightFoot = 3,
            LeftHand = 4,
            RightHand = 5,
        };

        // How much of a target match each position axis and the rotation take.
        struct MatchTargetWeightMask
        {
            Vector3 m_PositionXYZWeight;
            float m_RotationWeight;

            void _ctor(Vector3 positionXYZWeight, float rotationWeight)
            {
                m_PositionXYZWeight = positionXYZWeight;
                m_RotationWeight = rotationWeight;
            }
        };

        struct Animator : Behaviour
        {
            float GetFloat(int32_t id);
            void SetFloat(int32_t id, float value);
            bool GetBool(int32_t id);
            void SetBool(System::String* name, bool value);
            void SetBool(int32_t id, bool value);
            int32_t GetInteger(int32_t id);
            void SetInteger(int32_t id, int32_t value);
            void SetTrigger(System::String* name);
            void SetTrigger(int32_t id);
            void ResetTrigger(System::String* name);
            AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layer);
            AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layer);
            AnimatorTransitionInfo GetAnimatorTransitionInfo(int32_t layer);
            bool IsInTransition(int32_t layer);
            ostrel::Array<AnimatorControllerParameter*>* get_parameters();
            void Play(System::String* stateName, int32_t layer, float normalizedTime);
            void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
            static int32_t StringToHash(System::String* name);
            bool get_hasBoundPlayables();
            void Update(float deltaTime);
            // Writes the default values, then binds again.
            void Rebind();

            // A humanoid's IK goals and look-at, in world space: set from "OnAnimatorIK", cleared after each
            // pass. Generic rigs ignore them.
            void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition);
            Vector3 GetIKPosition(AvatarIKGoal goal);
            void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation);
            Quaternion GetIKRotation(AvatarIKGoal goal);
            void SetIKPositionWeight(AvatarIKGoal goal, float value);
            void SetIKRotationWeight(AvatarIKGoal goal, float value);
            void SetLookAtPosition(Vector3 lookAtPosition);
            // The overall weight scales the body's, head's and eyes' shares; the clamp weight narrows the
            // cone the head turns in (1: not at all).
            void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
            // Moves the root over the current state's normalized times [start, target] so that the target
            // reaches the pose at the target time; needs root motion applied.
            void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
                MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime);
            bool get_isMatchingTarget();
        };

        // How Animation.Play treats the other states: every value stops them (one layer), 1 queues.
        enum class PlayMode : int32_t
        {
            StopSameLayer = 0,
            StopAll = 4,
        };

        // One clip a legacy Animation plays; the engine keeps one wrapper per state, a tracked
        // reference that equals null once its state is gone.
        struct AnimationState : TrackedReference
        {
            float get_time();
            void set_time(float value);
            float get_speed();
            void set_speed(float value);
            float get_length();
            System::String* get_name();
        };

        // The legacy clip-list animation component.
        struct Animation : Behaviour
        {
            // Walks the states, reading the state count on every step.
            struct Enumerator : System::Object
            {
                ostrel::Ref<Animation> outer;
                int32_t currentIndex;

                void _ctor(Animation* animation)
                {
                    outer = animation;
                    currentIndex = -1;
                }
                bool MoveNext();
                System::Object* get_Current();
                void Reset() { currentIndex = -1; }
            };

            System::Collections::IEnumerator* GetEnumerator();
            bool get_isPlaying();
            bool IsPlaying(System::String* name);
            bool Play();
            bool Play(PlayMode mode);
            bool Play(System::String* name);
            bool Play(System::String* name, PlayMode mode);
            void Sample();
            int32_t GetStateCount();
            AnimationState* GetStateAtIndex(int32_t index);
            // The state of that name, or null.
            AnimationState* get_Item(System::String* name);
        };

        // Clips as scripts hand them to the engine; their curves stay native.
        struct Motion : LudexEngine::Object
        {
        };
        struct AnimationClip : Motion
        {
        };

        // A controller that replaces clips of another; the engine tells it when its clips changed.
        struct AnimatorOverrideController : LudexEngine::Object
        {
            struct OnOverrideControllerDirtyCallback : System::MulticastDelegate
            {
                void Invoke() { ostrel::InvokeDelegate<void>(this); }
                OSTREL_DELEGATE_ASYNC
            };

            ostrel::Ref<OnOverrideControllerDirtyCallback> OnOverrideControllerDirty;

            // Engine-called: runs the controller's dirty callback when it has one.
            static void OnInvalidateOverrideController(AnimatorOverrideController* controller);
        };

// The overridable empty callbacks of a state machine behaviour, each with and without the
// controller playable: a state's (animator, state, layer) and a state machine's (animator, path hash).
#define LUDEX_STATE_MACHINE_BEHAVIOUR_STATE_CALLBACKS(X) \
    X(OnStateEnter) X(OnStateUpdate) X(OnStateExit) X(OnStateMove) X(OnStateIK)
#define LUDEX_STATE_MACHINE_BEHAVIOUR_MACHINE_CALLBACKS(X) X(OnStateMachineEnter) X(OnStateMachineExit)

#define LUDEX_DECLARE_STATE_CALLBACK(Name) \
    void Name##Impl(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex); \
    void Name##Impl(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex, \
        Animations::AnimatorControllerPlayable controller); \
    void OstrelDispatches_##Name() {} \
    void OstrelDispatches_##Name##Playable() {}
#define LUDEX_DECLARE_MACHINE_CALLBACK(Name) \
    void Name##Impl(Animator* animator, int32_t stateMachinePathHash); \
    void Name##Impl(Animator* animator, int32_t stateMachinePathHash, \
        Animations::AnimatorControllerPlayable controller); \
    void OstrelDispatches_##Name() {} \
    void OstrelDispatches_##Name##Playable() {}

        // A script attached to states and state machines of a controller. Subclasses override the
        // callbacks they want; the animator calls only those (the empty ones here never run).
        struct StateMachineBehaviour : ScriptableObject
        {
            LUDEX_STATE_MACHINE_BEHAVIOUR_STATE_CALLBACKS(LUDEX_DECLARE_STATE_CALLBACK)
            LUDEX_STATE_MACHINE_BEHAVIOUR_MACHINE_CALLBACKS(LUDEX_DECLARE_MACHINE_CALLBACK)
        };
#undef LUDEX_DECLARE_STATE_CALLBACK
#undef LUDEX_DECLARE_MACHINE_CALLBACK

        // A behaviour class with it is used by every animator as it is instead of a copy per animator.
        struct SharedBetweenAnimatorsAttribute : System::Attribute
        {
        };
    }

// One script-side kind of animation playable: a handle of its own kind, a null value made from the
// null handle at class initialisation, equality by handle.
// A type name cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LUDEX_ANIMATION_PLAYABLE_KIND(Kind) \
    struct Kind \
    { \
        Playables::PlayableHandle m_Handle; \
\
        static Kind m_NullPlayable; \
        static void _cctor() { m_NullPlayable = Kind{Playables::PlayableHandle::get_Null()}; } \
        static Kind get_Null() \
        { \
            ostrel::ClassInit<Kind>(); \
            return m_NullPlayable; \
        } \
        void _ctor(Playables::PlayableHandle handle) { m_Handle = HandleOfKind<Kind>(handle); } \
        Playables::PlayableHandle GetHandle() const { return m_Handle; } \
        bool Equals(Kind other) const { return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle); } \
    };
    // NOLINTEND(bugprone-macro-parentheses)

    namespace Animations
    {
        // The handle when it is null or names a playable of the kind; InvalidCastException otherwise.
        template<typename Kind>
        Playables::PlayableHandle HandleOfKind(Playables::PlayableHandle handle)
        {
            if (handle.IsValid() && handle.GetPlayableType() != ostrel::TypeObjectOf<Kind>())
                ostrel::ThrowNew("System", "InvalidCastException", "The playable is not of this kind.");
            return handle;
        }

        // The script-side kinds of the animation playables: each wraps a handle of its own kind (a null
        // value from the null handle) and is equal to another when their handles are. The controller
        // playable, which a state machine behaviour's message comes from, takes its handle once.
        struct AnimatorControllerPlayable
        {
            Playables::PlayableHandle m_Handle;

            static AnimatorControllerPlayable m_NullPlayable;
            static void _cctor();
            static AnimatorControllerPlayable get_Null()
            {
                ostrel::ClassInit<AnimatorControllerPlayable>();
                return m_NullPlayable;
            }
            void _ctor(Playables::PlayableHandle handle)
            {
                m_Handle = Playables::PlayableHandle::get_Null();
                SetHandle(handle);
            }
            // InvalidOperationException when a valid handle is already held.
            void SetHandle(Playables::PlayableHandle handle);
            Playables::PlayableHandle GetHandle() const { return m_Handle; }
            bool Equals(AnimatorControllerPlayable other) const
            {
                return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle);
            }
        };

        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationClipPlayable)
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationMixerPlayable)
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationLayerMixerPlayable)
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationPosePlayable)
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationMotionXToDeltaPlayable)
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationOffsetPlayable)
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationRemoveScalePlayable)

        struct AnimationPlayableOutput
        {
            Playables::PlayableOutputHandle m_Handle;

            Playables::PlayableOutputHandle GetHandle() const { return m_Handle; }
        };
    }

    namespace Experimental::Animations
    {
        using LudexEngine::Animations::HandleOfKind;

        // A playable whose animation job a script supplies.
        LUDEX_ANIMATION_PLAYABLE_KIND(AnimationScriptPlayable)
    }
    using AnimationModule::Animation;
    using AnimationModule::AnimationEvent;
    using AnimationModule::AnimationState;
    using AnimationModule::Animator;
    using AnimationModule::AnimatorClipInfo;
    using AnimationModule::AnimatorControllerParameter;
    using AnimationModule::AnimatorStateInfo;
    using AnimationModule::AnimatorTransitionInfo;
    using AnimationModule::AvatarIKGoal;
    using AnimationModule::AvatarTarget;
    using AnimationModule::MatchTargetWeightMask;
    using AnimationModule::PlayMode;
    using AnimationModule::SharedBetweenAnimatorsAttribute;
    using AnimationModule::StateInfoIndex;
    using AnimationModule::StateMachineBehaviour;
}
