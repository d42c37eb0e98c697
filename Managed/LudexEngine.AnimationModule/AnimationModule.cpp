// The animator's scripting API and its declarations.
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"

using namespace ostrel;

namespace LudexEngine::AnimationModule
{
    namespace
    {
        OSTREL_ICALL(s_StringToHash, "LudexEngine.Animator::StringToHash(System.String)", int32_t(System::String*))
        OSTREL_ICALL(s_SetFloatID, "LudexEngine.Animator::SetFloatID(System.Int32,System.Single)",
            void(Animator*, int32_t, float))
        OSTREL_ICALL(s_GetFloatID, "LudexEngine.Animator::GetFloatID(System.Int32)", float(Animator*, int32_t))
        OSTREL_ICALL(s_SetIntegerID, "LudexEngine.Animator::SetIntegerID(System.Int32,System.Int32)",
            void(Animator*, int32_t, int32_t))
        OSTREL_ICALL(s_GetIntegerID, "LudexEngine.Animator::GetIntegerID(System.Int32)", int32_t(Animator*, int32_t))
        OSTREL_ICALL(s_SetBoolID, "LudexEngine.Animator::SetBoolID(System.Int32,System.Boolean)",
            void(Animator*, int32_t, bool))
        OSTREL_ICALL(s_SetBoolString, "LudexEngine.Animator::SetBoolString(System.String,System.Boolean)",
            void(Animator*, System::String*, bool))
        OSTREL_ICALL(s_GetBoolID, "LudexEngine.Animator::GetBoolID(System.Int32)", bool(Animator*, int32_t))
        OSTREL_ICALL(s_SetTriggerID, "LudexEngine.Animator::SetTriggerID(System.Int32)", void(Animator*, int32_t))
        OSTREL_ICALL(s_SetTriggerString, "LudexEngine.Animator::SetTriggerString(System.String)",
            void(Animator*, System::String*))
        OSTREL_ICALL(s_ResetTriggerString, "LudexEngine.Animator::ResetTriggerString(System.String)",
            void(Animator*, System::String*))
        OSTREL_ICALL(s_GetParameters, "LudexEngine.Animator::get_parameters()",
            Array<AnimatorControllerParameter*>*(Animator*))
        OSTREL_ICALL(s_IsInTransition, "LudexEngine.Animator::IsInTransition(System.Int32)", bool(Animator*, int32_t))
        OSTREL_ICALL(s_GetAnimatorStateInfo,
            "LudexEngine.Animator::GetAnimatorStateInfo(System.Int32,LudexEngine.StateInfoIndex,"
            "LudexEngine.AnimatorStateInfo&)",
            bool(Animator*, int32_t, int32_t, AnimatorStateInfo*))
        OSTREL_ICALL(s_GetAnimatorTransitionInfo,
            "LudexEngine.Animator::GetAnimatorTransitionInfo(System.Int32,LudexEngine.AnimatorTransitionInfo&)",
            bool(Animator*, int32_t, AnimatorTransitionInfo*))
        OSTREL_ICALL(s_Play, "LudexEngine.Animator::Play(System.Int32,System.Int32,System.Single)",
            void(Animator*, int32_t, int32_t, float))
        OSTREL_ICALL(s_HasBoundPlayables, "LudexEngine.Animator::get_hasBoundPlayables()", bool(Animator*))
        OSTREL_ICALL(s_Rebind, "LudexEngine.Animator::Rebind(System.Boolean)", void(Animator*, bool))
        OSTREL_ICALL(s_Update, "LudexEngine.Animator::Update(System.Single)", void(Animator*, float))

        OSTREL_ICALL(s_SetIKPosition,
            "LudexEngine.Animator::SetIKPosition_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Vector3&)",
            void(Animator*, int32_t, Vector3*))
        OSTREL_ICALL(s_GetIKPosition,
            "LudexEngine.Animator::GetIKPosition_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Vector3&)",
            void(Animator*, int32_t, Vector3*))
        OSTREL_ICALL(s_SetIKRotation,
            "LudexEngine.Animator::SetIKRotation_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Quaternion&)",
            void(Animator*, int32_t, Quaternion*))
        OSTREL_ICALL(s_GetIKRotation,
            "LudexEngine.Animator::GetIKRotation_Injected(LudexEngine.AvatarIKGoal,LudexEngine.Quaternion&)",
            void(Animator*, int32_t, Quaternion*))
        OSTREL_ICALL(s_SetIKPositionWeight,
            "LudexEngine.Animator::SetIKPositionWeight(LudexEngine.AvatarIKGoal,System.Single)",
            void(Animator*, int32_t, float))
        OSTREL_ICALL(s_SetIKRotationWeight,
            "LudexEngine.Animator::SetIKRotationWeight(LudexEngine.AvatarIKGoal,System.Single)",
            void(Animator*, int32_t, float))
        OSTREL_ICALL(s_SetLookAtPosition, "LudexEngine.Animator::SetLookAtPosition_Injected(LudexEngine.Vector3&)",
            void(Animator*, Vector3*))
        OSTREL_ICALL(s_SetLookAtWeight,
            "LudexEngine.Animator::SetLookAtWeight(System.Single,System.Single,System.Single,System.Single,"
            "System.Single)",
            void(Animator*, float, float, float, float, float))
        OSTREL_ICALL(s_MatchTarget,
            "LudexEngine.Animator::MatchTarget_Injected(LudexEngine.Vector3&,LudexEngine.Quaternion&,"
            "LudexEngine.AvatarTarget,LudexEngine.MatchTargetWeightMask&,System.Single,System.Single)",
            void(Animator*, Vector3*, Quaternion*, int32_t, MatchTargetWeightMask*, float, float))
        OSTREL_ICALL(s_IsMatchingTarget, "LudexEngine.Animator::get_isMatchingTarget()", bool(Animator*))

        static_assert(sizeof(AnimatorStateInfo) == 36, "nine 32-bit words");
        static_assert(sizeof(MatchTargetWeightMask) == 16, "the position weights, then the rotation weight");

        OSTREL_ICALL(s_AnimationSample, "LudexEngine.Animation::INTERNAL_CALL_Sample(LudexEngine.Animation)",
            void(Animation*))
        OSTREL_ICALL(s_AnimationIsPlayingAny, "LudexEngine.Animation::get_isPlaying()", bool(Animation*))
        OSTREL_ICALL(s_AnimationIsPlaying, "LudexEngine.Animation::IsPlaying(System.String)",
            bool(Animation*, System::String*))
        OSTREL_ICALL(s_AnimationPlay, "LudexEngine.Animation::Play(System.String,LudexEngine.PlayMode)",
            bool(Animation*, System::String*, int32_t))
        OSTREL_ICALL(s_AnimationPlayDefault, "LudexEngine.Animation::PlayDefaultAnimation(LudexEngine.PlayMode)",
            bool(Animation*, int32_t))
        OSTREL_ICALL(s_AnimationStateAt, "LudexEngine.Animation::GetStateAtIndex(System.Int32)",
            AnimationState*(Animation*, int32_t))
        OSTREL_ICALL(s_AnimationStateCount, "LudexEngine.Animation::GetStateCount()", int32_t(Animation*))
        OSTREL_ICALL(s_StateGetTime, "LudexEngine.AnimationState::get_time()", float(AnimationState*))
        OSTREL_ICALL(s_StateSetTime, "LudexEngine.AnimationState::set_time(System.Single)",
            void(AnimationState*, float))
        OSTREL_ICALL(s_StateGetSpeed, "LudexEngine.AnimationState::get_speed()", float(AnimationState*))
        OSTREL_ICALL(s_StateSetSpeed, "LudexEngine.AnimationState::set_speed(System.Single)",
            void(AnimationState*, float))
        OSTREL_ICALL(s_StateGetLength, "LudexEngine.AnimationState::get_length()", float(AnimationState*))
        OSTREL_ICALL(s_StateGetName, "LudexEngine.AnimationState::get_name()", System::String*(AnimationState*))
    }

    float AnimationState::get_time()
    {
        return s_StateGetTime(this);
    }
    void AnimationState::set_time(float value)
    {
        s_StateSetTime(this, value);
    }
    float AnimationState::get_speed()
    {
        return s_StateGetSpeed(this);
    }
    void AnimationState::set_speed(float value)
    {
        s_StateSetSpeed(this, value);
    }
    float AnimationState::get_length()
    {
        return s_StateGetLength(this);
    }
    System::String* AnimationState::get_name()
    {
        return s_StateGetName(this);
    }

    bool Animation::get_isPlaying()
    {
        return s_AnimationIsPlayingAny(this);
    }
    bool Animation::IsPlaying(System::String* name)
    {
        return s_AnimationIsPlaying(this, name);
    }
    bool Animation::Play()
    {
        return Play(PlayMode::StopSameLayer);
    }
    bool Animation::Play(PlayMode mode)
    {
        return s_AnimationPlayDefault(this, int32_t(mode));
    }
    bool Animation::Play(System::String* name)
    {
        return Play(name, PlayMode::StopSameLayer);
    }
    bool Animation::Play(System::String* name, PlayMode mode)
    {
        return s_AnimationPlay(this, name, int32_t(mode));
    }
    void Animation::Sample()
    {
        s_AnimationSample(this);
    }
    int32_t Animation::GetStateCount()
    {
        return s_AnimationStateCount(this);
    }
    AnimationState* Animation::GetStateAtIndex(int32_t index)
    {
        return s_AnimationStateAt(this, index);
    }
    AnimationState* Animation::get_Item(System::String* name)
    {
        const int32_t count = GetStateCount();
        for (int32_t i = 0; i < count; ++i)
        {
            AnimationState* state = GetStateAtIndex(i);
            if (System::String::op_Equality(state->get_name(), name))
                return state;
        }
        return nullptr;
    }

    void AnimatorControllerParameter::_ctor()
    {
        m_Name = NewString("");
    }
    int32_t AnimatorControllerParameter::get_nameHash()
    {
        return Animator::StringToHash(m_Name.Get());
    }
    bool AnimatorControllerParameter::EqualsImpl(System::Object* other)
    {
        if (other == nullptr || other->klass != ostrel::ClassOf<AnimatorControllerParameter>())
            return false;
        auto* parameter = static_cast<AnimatorControllerParameter*>(other);
        return System::String::op_Equality(m_Name.Get(), parameter->m_Name.Get()) && m_Type == parameter->m_Type &&
            m_DefaultFloat == parameter->m_DefaultFloat && m_DefaultInt == parameter->m_DefaultInt &&
            m_DefaultBool == parameter->m_DefaultBool;
    }
    int32_t AnimatorControllerParameter::GetHashCodeImpl()
    {
        return m_Name->GetHashCodeImpl();
    }

    void AnimationEvent::_ctor()
    {
        m_Time = 0.0f;
        m_FunctionName = NewString("");
        m_StringParameter = NewString("");
        m_ObjectReferenceParameter = nullptr;
        m_FloatParameter = 0.0f;
        m_IntParameter = 0;
        m_MessageOptions = 0;
    }

    float Animator::GetFloat(int32_t id)
    {
        return s_GetFloatID(this, id);
    }
    void Animator::SetFloat(int32_t id, float value)
    {
        s_SetFloatID(this, id, value);
    }
    bool Animator::GetBool(int32_t id)
    {
        return s_GetBoolID(this, id);
    }
    void Animator::SetBool(System::String* name, bool value)
    {
        s_SetBoolString(this, name, value);
    }
    void Animator::SetBool(int32_t id, bool value)
    {
        s_SetBoolID(this, id, value);
    }
    int32_t Animator::GetInteger(int32_t id)
    {
        return s_GetIntegerID(this, id);
    }
    void Animator::SetInteger(int32_t id, int32_t value)
    {
        s_SetIntegerID(this, id, value);
    }
    void Animator::SetTrigger(System::String* name)
    {
        s_SetTriggerString(this, name);
    }
    void Animator::SetTrigger(int32_t id)
    {
        s_SetTriggerID(this, id);
    }
    void Animator::ResetTrigger(System::String* name)
    {
        s_ResetTriggerString(this, name);
    }
    AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layer)
    {
        AnimatorStateInfo info{};
        s_GetAnimatorStateInfo(this, layer, int32_t(StateInfoIndex::CurrentState), &info);
        return info;
    }
    AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int32_t layer)
    {
        AnimatorStateInfo info{};
        s_GetAnimatorStateInfo(this, layer, int32_t(StateInfoIndex::NextState), &info);
        return info;
    }
    AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int32_t layer)
    {
        AnimatorTransitionInfo info{};
        s_GetAnimatorTransitionInfo(this, layer, &info);
        return info;
    }
    bool Animator::IsInTransition(int32_t layer)
    {
        return s_IsInTransition(this, layer);
    }
    Array<AnimatorControllerParameter*>* Animator::get_parameters()
    {
        return s_GetParameters(this);
    }
    void Animator::Play(System::String* stateName, int32_t layer, float normalizedTime)
    {
        s_Play(this, StringToHash(stateName), layer, normalizedTime);
    }
    void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
    {
        s_Play(this, stateNameHash, layer, normalizedTime);
    }
    int32_t Animator::StringToHash(System::String* name)
    {
        return s_StringToHash(name);
    }
    bool Animator::get_hasBoundPlayables()
    {
        return s_HasBoundPlayables(this);
    }
    void Animator::Update(float deltaTime)
    {
        s_Update(this, deltaTime);
    }
    void Animator::Rebind()
    {
        s_Rebind(this, true);
    }
    void Animator::SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition)
    {
        s_SetIKPosition(this, int32_t(goal), &goalPosition);
    }
    Vector3 Animator::GetIKPosition(AvatarIKGoal goal)
    {
        Vector3 position{};
        s_GetIKPosition(this, int32_t(goal), &position);
        return position;
    }
    void Animator::SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation)
    {
        s_SetIKRotation(this, int32_t(goal), &goalRotation);
    }
    Quaternion Animator::GetIKRotation(AvatarIKGoal goal)
    {
        Quaternion rotation{};
        s_GetIKRotation(this, int32_t(goal), &rotation);
        return rotation;
    }
    void Animator::SetIKPositionWeight(AvatarIKGoal goal, float value)
    {
        s_SetIKPositionWeight(this, int32_t(goal), value);
    }
    void Animator::SetIKRotationWeight(AvatarIKGoal goal, float value)
    {
        s_SetIKRotationWeight(this, int32_t(goal), value);
    }
    void Animator::SetLookAtPosition(Vector3 lookAtPosition)
    {
        s_SetLookAtPosition(this, &lookAtPosition);
    }
    void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight,
        float clampWeight)
    {
        s_SetLookAtWeight(this, weight, bodyWeight, headWeight, eyesWeight, clampWeight);
    }
    void Animator::MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
        MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime)
    {
        s_MatchTarget(this, &matchPosition, &matchRotation, int32_t(targetBodyPart), &weightMask, startNormalizedTime,
            targetNormalizedTime);
    }
    bool Animator::get_isMatchingTarget()
    {
        return s_IsMatchingTarget(this);
    }
}

OSTREL_NAMESPACE(LudexEngine::AnimationModule, "LudexEngine.AnimationModule.dll", "LudexEngine")

// clang-format off
OSTREL_ENUM(LudexEngine::AnimationModule::StateInfoIndex)
{
    OSTREL_ENUM_VALUES(CurrentState, NextState)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::AnimatorStateInfo)
{
    OSTREL_FIELDS(m_Name, m_Path, m_FullPath, m_NormalizedTime, m_Length, m_Speed, m_SpeedMultiplier, m_Tag, m_Loop)
    OSTREL_METHODS(get_fullPathHash, get_normalizedTime)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::AnimatorTransitionInfo)
{
    OSTREL_FIELDS(m_FullPath, m_UserName, m_Name, m_HasFixedDuration, m_Duration, m_NormalizedTime, m_AnyState,
        m_TransitionType)
    OSTREL_METHODS(get_fullPathHash)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::AnimatorClipInfo)
{
    OSTREL_FIELDS(m_ClipInstanceID, m_Weight)
}

OSTREL_CLASS(LudexEngine::AnimationModule::AnimationEvent, System::Object, Sealed)
{
    OSTREL_FIELDS(m_Time, m_FunctionName, m_StringParameter, m_ObjectReferenceParameter, m_FloatParameter,
        m_IntParameter, m_MessageOptions, m_Source, m_StateSender, m_AnimatorStateInfo, m_AnimatorClipInfo)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::AnimationModule::AnimatorControllerParameter, System::Object, Sealed)
{
    OSTREL_FIELDS(m_Name, m_Type, m_DefaultFloat, m_DefaultInt, m_DefaultBool)
    OSTREL_CTOR()
    OSTREL_METHODS(get_name, get_type, get_nameHash)
    OSTREL_OVERRIDES(GetHashCode, Equals)
}

OSTREL_ENUM(LudexEngine::AnimationModule::AvatarIKGoal)
{
    OSTREL_ENUM_VALUES(LeftFoot, RightFoot, LeftHand, RightHand)
}

OSTREL_ENUM(LudexEngine::AnimationModule::AvatarTarget)
{
    OSTREL_ENUM_VALUES(Root, Body, LeftFoot, RightFoot, LeftHand, RightHand)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::MatchTargetWeightMask)
{
    OSTREL_FIELD(m_PositionXYZWeight, Private)
    OSTREL_FIELD(m_RotationWeight, Private)
    OSTREL_CTOR(void(LudexEngine::Vector3, float))
}

OSTREL_CLASS(LudexEngine::AnimationModule::Animator, LudexEngine::Behaviour, Sealed)
{
    OSTREL_METHODS(GetFloat, SetFloat, GetBool, GetInteger, SetInteger, ResetTrigger, GetCurrentAnimatorStateInfo,
        GetNextAnimatorStateInfo, GetAnimatorTransitionInfo, IsInTransition, get_parameters, StringToHash,
        get_hasBoundPlayables, Update, Rebind, SetIKPosition, GetIKPosition, SetIKRotation, GetIKRotation,
        SetIKPositionWeight, SetIKRotationWeight, SetLookAtPosition, SetLookAtWeight, MatchTarget,
        get_isMatchingTarget)
    OSTREL_OVERLOAD(SetBool, void(System::String*, bool))
    OSTREL_OVERLOAD(SetBool, void(int32_t, bool))
    OSTREL_OVERLOAD(SetTrigger, void(System::String*))
    OSTREL_OVERLOAD(SetTrigger, void(int32_t))
    OSTREL_OVERLOAD(Play, void(System::String*, int32_t, float))
    OSTREL_OVERLOAD(Play, void(int32_t, int32_t, float))
}

OSTREL_ENUM(LudexEngine::AnimationModule::PlayMode)
{
    OSTREL_ENUM_VALUES(StopSameLayer, StopAll)
}

OSTREL_CLASS(LudexEngine::AnimationModule::AnimationState, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_METHODS(get_time, set_time, get_speed, set_speed, get_length, get_name)
}

OSTREL_CLASS(LudexEngine::AnimationModule::Animation, LudexEngine::Behaviour, Sealed)
{
    OSTREL_METHODS(get_isPlaying, IsPlaying, Sample, GetStateCount, GetStateAtIndex, get_Item)
    OSTREL_OVERLOAD(Play, bool())
    OSTREL_OVERLOAD(Play, bool(LudexEngine::AnimationModule::PlayMode))
    OSTREL_OVERLOAD(Play, bool(System::String*))
    OSTREL_OVERLOAD(Play, bool(System::String*, LudexEngine::AnimationModule::PlayMode))
}

OSTREL_CLASS(LudexEngine::AnimationModule::Motion, LudexEngine::Object) {}

OSTREL_CLASS(LudexEngine::AnimationModule::AnimationClip, LudexEngine::AnimationModule::Motion, Sealed) {}

OSTREL_CLASS(LudexEngine::AnimationModule::StateMachineBehaviour, LudexEngine::ScriptableObject, Abstract) {}

OSTREL_CLASS(LudexEngine::AnimationModule::SharedBetweenAnimatorsAttribute, System::Attribute, Sealed) {}
// clang-format on

OSTREL_NAMESPACE(LudexEngine::Animations, "LudexEngine.AnimationModule.dll", "LudexEngine.Animations")

// clang-format off
OSTREL_STRUCT(LudexEngine::Animations::AnimatorControllerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationClipPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationMixerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationLayerMixerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationPosePlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationPlayableOutput)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}
// clang-format on
