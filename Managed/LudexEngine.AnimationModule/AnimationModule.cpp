// The animator's scripting API and its declarations.
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine::AnimationModule
{
    namespace
    {
        // Each stub gives a local name to one engine call, listed with its class and method name.
        // The member functions below do the small conversions around these calls: enums become
        // int32_t, and structs go by address. The engine-side name need not match the wrapper's:
        // the IK calls end in _Injected, and get_parameters keeps its accessor prefix.
        LUDEX_ICALL_STUB(s_StringToHash, LudexEngine_Animator, StringToHash)
        LUDEX_ICALL_STUB(s_SetFloatID, LudexEngine_Animator, SetFloatID)
        LUDEX_ICALL_STUB(s_GetFloatID, LudexEngine_Animator, GetFloatID)
        LUDEX_ICALL_STUB(s_SetIntegerID, LudexEngine_Animator, SetIntegerID)
        LUDEX_ICALL_STUB(s_GetIntegerID, LudexEngine_Animator, GetIntegerID)
        LUDEX_ICALL_STUB(s_SetBoolID, LudexEngine_Animator, SetBoolID)
        LUDEX_ICALL_STUB(s_SetBoolString, LudexEngine_Animator, SetBoolString)
        LUDEX_ICALL_STUB(s_GetBoolID, LudexEngine_Animator, GetBoolID)
        LUDEX_ICALL_STUB(s_SetTriggerID, LudexEngine_Animator, SetTriggerID)
        LUDEX_ICALL_STUB(s_SetTriggerString, LudexEngine_Animator, SetTriggerString)
        LUDEX_ICALL_STUB(s_ResetTriggerString, LudexEngine_Animator, ResetTriggerString)
        LUDEX_ICALL_STUB(s_GetParameters, LudexEngine_Animator, get_parameters)
        LUDEX_ICALL_STUB(s_IsInTransition, LudexEngine_Animator, IsInTransition)
        LUDEX_ICALL_STUB(s_GetAnimatorStateInfo, LudexEngine_Animator, GetAnimatorStateInfo)
        LUDEX_ICALL_STUB(s_GetAnimatorTransitionInfo, LudexEngine_Animator, GetAnimatorTransitionInfo)
        LUDEX_ICALL_STUB(s_Play, LudexEngine_Animator, Play)
        LUDEX_ICALL_STUB(s_HasBoundPlayables, LudexEngine_Animator, get_hasBoundPlayables)
        LUDEX_ICALL_STUB(s_Rebind, LudexEngine_Animator, Rebind)
        LUDEX_ICALL_STUB(s_Update, LudexEngine_Animator, Update)

        LUDEX_ICALL_STUB(s_SetIKPosition, LudexEngine_Animator, SetIKPosition_Injected)
        LUDEX_ICALL_STUB(s_GetIKPosition, LudexEngine_Animator, GetIKPosition_Injected)
        LUDEX_ICALL_STUB(s_SetIKRotation, LudexEngine_Animator, SetIKRotation_Injected)
        LUDEX_ICALL_STUB(s_GetIKRotation, LudexEngine_Animator, GetIKRotation_Injected)
        LUDEX_ICALL_STUB(s_SetIKPositionWeight, LudexEngine_Animator, SetIKPositionWeight)
        LUDEX_ICALL_STUB(s_SetIKRotationWeight, LudexEngine_Animator, SetIKRotationWeight)
        LUDEX_ICALL_STUB(s_SetLookAtPosition, LudexEngine_Animator, SetLookAtPosition_Injected)
        LUDEX_ICALL_STUB(s_SetLookAtWeight, LudexEngine_Animator, SetLookAtWeight)
        LUDEX_ICALL_STUB(s_MatchTarget, LudexEngine_Animator, MatchTarget_Injected)
        LUDEX_ICALL_STUB(s_IsMatchingTarget, LudexEngine_Animator, get_isMatchingTarget)

        static_assert(sizeof(AnimatorStateInfo) == 36, "nine 32-bit words");
        // Both structs cross into the engine by address, so their size has to stay as asserted.
        // AnimatorStateInfo registers nine fields, 9 x 4 = 36 bytes; the mask is three floats of
        // position weight plus one of rotation weight, 12 + 4 = 16. Adding or widening a field
        // stops the build here instead of letting the engine read or write the wrong bytes.
        static_assert(sizeof(MatchTargetWeightMask) == 16, "the position weights, then the rotation weight");

        // Two pairs are easy to mix up. s_AnimationIsPlayingAny takes no clip name while
        // s_AnimationIsPlaying does, and s_AnimationPlayDefault serves the Play overloads without
        // a name while s_AnimationPlay serves those with one.
        LUDEX_ICALL_STUB(s_AnimationSample, LudexEngine_Animation, INTERNAL_CALL_Sample)
        LUDEX_ICALL_STUB(s_AnimationIsPlayingAny, LudexEngine_Animation, get_isPlaying)
        LUDEX_ICALL_STUB(s_AnimationIsPlaying, LudexEngine_Animation, IsPlaying)
        LUDEX_ICALL_STUB(s_AnimationPlay, LudexEngine_Animation, Play)
        LUDEX_ICALL_STUB(s_AnimationPlayDefault, LudexEngine_Animation, PlayDefaultAnimation)
        LUDEX_ICALL_STUB(s_AnimationStateAt, LudexEngine_Animation, GetStateAtIndex)
        LUDEX_ICALL_STUB(s_AnimationStateCount, LudexEngine_Animation, GetStateCount)
        LUDEX_ICALL_STUB(s_StateGetTime, LudexEngine_AnimationState, get_time)
        LUDEX_ICALL_STUB(s_StateSetTime, LudexEngine_AnimationState, set_time)
        LUDEX_ICALL_STUB(s_StateGetSpeed, LudexEngine_AnimationState, get_speed)
        LUDEX_ICALL_STUB(s_StateSetSpeed, LudexEngine_AnimationState, set_speed)
        LUDEX_ICALL_STUB(s_StateGetLength, LudexEngine_AnimationState, get_length)
        LUDEX_ICALL_STUB(s_StateGetName, LudexEngine_AnimationState, get_name)
    }

    // The AnimationState accessors keep no copy of any value. Every get or set is a call into the
    // engine, so code that needs the same value several times does better to hold it in a local.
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
    // Runs through Play(PlayMode) with StopSameLayer, so a change to that overload reaches this
    // one too.
    bool Animation::Play()
    {
        return Play(PlayMode::StopSameLayer);
    }
    // Without a clip name the request goes to the default-animation call. The mode crosses as its
    // integer value, so renumbering PlayMode would change what the engine is asked to do.
    bool Animation::Play(PlayMode mode)
    {
        return s_AnimationPlayDefault(this, int32_t(mode));
    }
    bool Animation::Play(System::String* name)
    {
        return Play(name, PlayMode::StopSameLayer);
    }
    // The name is handed on as it is, with no check here that such a state exists; the bool comes
    // straight from the engine.
    bool Animation::Play(System::String* name, PlayMode mode)
    {
        return s_AnimationPlay(this, name, int32_t(mode));
    }
    void Animation::Sample()
    {
        s_AnimationSample(this);
    }
    // Every call allocates a new enumerator bound to this component, so separate walks don't
    // disturb each other's position.
    System::Collections::IEnumerator* Animation::GetEnumerator()
    {
        auto* enumerator = ostrel::New<Enumerator>(this);
        // The cast changes only the static type, not the address. That Enumerator can be used as
        // an IEnumerator is declared by OSTREL_IMPLEMENTS in its registration below.
        return reinterpret_cast<System::Collections::IEnumerator*>(enumerator);
    }
    // Advances first and compares afterwards. With three states and currentIndex at 1, the call
    // moves to 2 and returns true; the next moves to 3 and returns false.
    bool Animation::Enumerator::MoveNext()
    {
        // The count is read again on every step, so the end of the walk follows states added or
        // removed while it runs.
        const int32_t count = outer->GetStateCount();
        return ++currentIndex < count;
    }
    // Looks the state up afresh on each read. It is meaningful only after MoveNext has returned
    // true, because currentIndex is passed on without a range check here.
    System::Object* Animation::Enumerator::get_Current()
    {
        return outer->GetStateAtIndex(currentIndex);
    }

    // Receives the controller as an argument and tells whoever registered on it that its overrides
    // have changed.
    void AnimatorOverrideController::OnInvalidateOverrideController(AnimatorOverrideController* controller)
    {
        // A null controller raises the managed null reference exception, which scripts can catch,
        // before the field is read.
        if (controller == nullptr)
            ostrel_aot_throw_null_reference();
        // The delegate is read once into a local, so the test and the call use the same object.
        // Having no handler is a normal case and does nothing.
        if (OnOverrideControllerDirtyCallback* dirty = controller->OnOverrideControllerDirty)
            dirty->Invoke();
    }

// Gives both overloads of a state callback an empty body, so a derived behaviour overrides only
// what it needs. The overload with the playable does not forward to the shorter one: overriding
// one leaves the other doing nothing.
#define LUDEX_DEFINE_STATE_CALLBACK(Name) \
    void StateMachineBehaviour::Name##Impl(Animator*, AnimatorStateInfo, int32_t) {} \
    void StateMachineBehaviour::Name##Impl(Animator*, AnimatorStateInfo, int32_t, \
        Animations::AnimatorControllerPlayable) \
    { \
    }
// Same pattern for the state machine callbacks, which receive an int32_t where the state callbacks
// receive an AnimatorStateInfo and an int32_t.
#define LUDEX_DEFINE_MACHINE_CALLBACK(Name) \
    void StateMachineBehaviour::Name##Impl(Animator*, int32_t) {} \
    void StateMachineBehaviour::Name##Impl(Animator*, int32_t, Animations::AnimatorControllerPlayable) {}
    // The two lists expand here into the empty bodies and again in the class registration below. A
    // name added to a list therefore gets its definitions and its dispatch entries together; a
    // callback written by hand in one place would lack the other half.
    LUDEX_STATE_MACHINE_BEHAVIOUR_STATE_CALLBACKS(LUDEX_DEFINE_STATE_CALLBACK)
    LUDEX_STATE_MACHINE_BEHAVIOUR_MACHINE_CALLBACKS(LUDEX_DEFINE_MACHINE_CALLBACK)
#undef LUDEX_DEFINE_STATE_CALLBACK
#undef LUDEX_DEFINE_MACHINE_CALLBACK

    int32_t Animation::GetStateCount()
    {
        return s_AnimationStateCount(this);
    }
    // The index goes to the engine unchecked. The loop in get_Item keeps it between 0 and count -
    // 1.
    AnimationState* Animation::GetStateAtIndex(int32_t index)
    {
        return s_AnimationStateAt(this, index);
    }
    // Linear search by name that costs two engine calls per state visited, one for the state and
    // one for its name. If two states share a name the lower index wins, and null is returned when
    // nothing matches, so callers have to test the result.
    AnimationState* Animation::get_Item(System::String* name)
    {
        // Read once for the whole search, unlike in Enumerator::MoveNext, since no script code
        // runs between the steps.
        const int32_t count = GetStateCount();
        for (int32_t i = 0; i < count; ++i)
        {
            AnimationState* state = GetStateAtIndex(i);
            // Compares the text and not the pointers, so a string built at run time still finds
            // its state.
            if (System::String::op_Equality(state->get_name(), name))
                return state;
        }
        return nullptr;
    }

    // The name starts as a real string object and not as null, which GetHashCodeImpl relies on
    // because it calls straight through m_Name.
    void AnimatorControllerParameter::_ctor()
    {
        m_Name = NewString("");
    }
    // Computed on every call and not stored. It uses the same hash as Animator's ids, so the
    // result can be passed to SetFloat, GetBool and the other methods that take an id.
    int32_t AnimatorControllerParameter::get_nameHash()
    {
        return Animator::StringToHash(m_Name.Get());
    }
    // Two parameters are equal only when the name, the type and all three default values match. A
    // difference in a default that the parameter's type doesn't use still makes them unequal.
    bool AnimatorControllerParameter::EqualsImpl(System::Object* other)
    {
        // The class must be exactly this one. The check has to come before the static_cast, which
        // does no checking of its own.
        if (other == nullptr || other->klass != ostrel::ClassOf<AnimatorControllerParameter>())
            return false;
        auto* parameter = static_cast<AnimatorControllerParameter*>(other);
        // The default float is compared exactly, without a tolerance.
        return System::String::op_Equality(m_Name.Get(), parameter->m_Name.Get()) && m_Type == parameter->m_Type &&
            m_DefaultFloat == parameter->m_DefaultFloat && m_DefaultInt == parameter->m_DefaultInt &&
            m_DefaultBool == parameter->m_DefaultBool;
    }
    // Hashes the name alone. Equal parameters have equal names, so they get equal hashes as Equals
    // requires; parameters that differ only in type or defaults share a hash, which costs a
    // collision but stays correct.
    int32_t AnimatorControllerParameter::GetHashCodeImpl()
    {
        return m_Name->GetHashCodeImpl();
    }

    // Sets seven of the eleven registered fields. The source, the state sender and the two info
    // structs are not assigned here.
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

    // The methods taking an id expect the integer from StringToHash. Hashing a name once and
    // keeping the id avoids repeating that work on frequent calls.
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
    // Passes the string to a separate engine call and doesn't hash it here, unlike
    // Play(stateName).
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
    // The engine fills the local through its address. The same call serves the current and the
    // next state, selected by StateInfoIndex, and the local starts value-initialised so that it
    // never holds leftover stack contents.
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
    // Works like the state getters but has no selector, as a layer is the only thing to choose.
    // The engine writes into the struct by address, so its field order and types must match what
    // the engine writes.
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
    // Hashes the name and then makes the same engine call as the overload below, so both forms
    // behave alike for the same state.
    void Animator::Play(System::String* stateName, int32_t layer, float normalizedTime)
    {
        s_Play(this, StringToHash(stateName), layer, normalizedTime);
    }
    void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
    {
        s_Play(this, stateNameHash, layer, normalizedTime);
    }
    // Needs no Animator, which is why AnimatorControllerParameter can call it too.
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
    // The flag is fixed to true, so callers have no choice over it.
    void Animator::Rebind()
    {
        s_Rebind(this, true);
    }
    // goalPosition is this function's own copy, and its address is valid only until the call
    // returns.
    void Animator::SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition)
    {
        s_SetIKPosition(this, int32_t(goal), &goalPosition);
    }
    // The result comes back through a pointer to a local instead of as a return value, the
    // counterpart of the way SetIKPosition sends its argument.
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
    // The weight is forwarded as given; no clamping happens on this side.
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
    // Five floats in a row, so the compiler cannot catch two that are swapped. Their order must
    // stay the same in the signature and in the call.
    void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight,
        float clampWeight)
    {
        s_SetLookAtWeight(this, weight, bodyWeight, headWeight, eyesWeight, clampWeight);
    }
    // The three structs go by address, the body part as an integer and the two times by value.
    // Whether a match is still under way can be asked afterwards through get_isMatchingTarget.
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

// Ties the C++ namespace to its assembly and managed namespace. The managed name is plain
// LudexEngine, without the AnimationModule part used in C++.
OSTREL_NAMESPACE(LudexEngine::AnimationModule, "LudexEngine.AnimationModule.dll", "LudexEngine")

// clang-format off
OSTREL_ENUM(LudexEngine::AnimationModule::StateInfoIndex)
{
    // The values are passed to the engine as integers by the two state info getters, so their
    // numbering is part of that call's contract.
    OSTREL_ENUM_VALUES(CurrentState, NextState)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::AnimatorStateInfo)
{
    OSTREL_FIELDS(m_Name, m_Path, m_FullPath, m_NormalizedTime, m_Length, m_Speed, m_SpeedMultiplier, m_Tag, m_Loop)
    OSTREL_METHODS(get_fullPathHash, get_normalizedTime)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::AnimatorTransitionInfo)
{
    // m_FullPath comes first here but third in AnimatorStateInfo, so the two structs can't stand
    // in for each other even though some field names agree.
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
    // GetHashCode and Equals are registered as overrides, which makes managed collections use the
    // Impl methods above. Change them together, or equal parameters may land in different hash
    // buckets.
    OSTREL_FIELDS(m_Name, m_Type, m_DefaultFloat, m_DefaultInt, m_DefaultBool)
    OSTREL_CTOR()
    OSTREL_METHODS(get_name, get_type, get_nameHash)
    OSTREL_OVERRIDES(GetHashCode, Equals)
}

OSTREL_ENUM(LudexEngine::AnimationModule::AvatarIKGoal)
{
    OSTREL_ENUM_VALUES(LeftFoot, RightFoot, LeftHand, RightHand)
}

// Not interchangeable with AvatarIKGoal. LeftFoot is listed first there and third here, after Root
// and Body, so casting one enum to the other would name a different body part.
OSTREL_ENUM(LudexEngine::AnimationModule::AvatarTarget)
{
    OSTREL_ENUM_VALUES(Root, Body, LeftFoot, RightFoot, LeftHand, RightHand)
}

OSTREL_STRUCT(LudexEngine::AnimationModule::MatchTargetWeightMask)
{
    // Both weights are private, and the registered constructor sets them together.
    OSTREL_FIELD(m_PositionXYZWeight, Private)
    OSTREL_FIELD(m_RotationWeight, Private)
    OSTREL_CTOR(void(LudexEngine::Vector3, float))
}

OSTREL_CLASS(LudexEngine::AnimationModule::Animator, LudexEngine::Behaviour, Sealed)
{
    // Methods with a single signature can be listed by name. SetBool, SetTrigger and Play have two
    // each, so a bare name would be ambiguous and they are registered below with their full
    // signatures.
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

OSTREL_CLASS(LudexEngine::AnimationModule::AnimationState, LudexEngine::TrackedReference, Sealed)
{
    OSTREL_METHODS(get_time, set_time, get_speed, set_speed, get_length, get_name)
}

OSTREL_CLASS(LudexEngine::AnimationModule::Animation::Enumerator, System::Object, Sealed)
{
    // Declares the interface that GetEnumerator's cast depends on; outer is the Animation being
    // walked.
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_FIELDS(outer, currentIndex)
    OSTREL_CTOR(void(LudexEngine::AnimationModule::Animation*))
    OSTREL_METHODS(MoveNext, get_Current, Reset)
}

OSTREL_CLASS(LudexEngine::AnimationModule::Animation, LudexEngine::Behaviour, Sealed)
{
    // GetStateCount and GetStateAtIndex are the base that both get_Item and the enumerator are
    // built on.
    OSTREL_METHODS(get_isPlaying, IsPlaying, Sample, GetStateCount, GetStateAtIndex, get_Item, GetEnumerator)
    OSTREL_OVERLOAD(Play, bool())
    OSTREL_OVERLOAD(Play, bool(LudexEngine::AnimationModule::PlayMode))
    OSTREL_OVERLOAD(Play, bool(System::String*))
    OSTREL_OVERLOAD(Play, bool(System::String*, LudexEngine::AnimationModule::PlayMode))
}

// As a multicast delegate it can hold several handlers, and a single Invoke runs them in the order
// they were added.
OSTREL_CLASS(LudexEngine::AnimationModule::AnimatorOverrideController::OnOverrideControllerDirtyCallback,
    System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AnimationModule::AnimatorOverrideController, LudexEngine::Object)
{
    OSTREL_FIELD(OnOverrideControllerDirty, Internal)
    OSTREL_METHOD(OnInvalidateOverrideController, Private)
}

// No members are registered; the type serves as the base of AnimationClip.
OSTREL_CLASS(LudexEngine::AnimationModule::Motion, LudexEngine::Object) {}

OSTREL_CLASS(LudexEngine::AnimationModule::AnimationClip, LudexEngine::AnimationModule::Motion, Sealed) {}

// Each callback name has two overloads, so each has its own dispatch key.
#define LUDEX_REGISTER_STATE_CALLBACK(Name) \
    ostrel_b.template Virtual<&Self::OstrelDispatches_##Name, \
        static_cast<void (Self::*)(Animator*, AnimatorStateInfo, int32_t)>(&Self::Name##Impl)>(#Name); \
    ostrel_b.template Virtual<&Self::OstrelDispatches_##Name##Playable, \
        static_cast<void (Self::*)(Animator*, AnimatorStateInfo, int32_t, AnimatorControllerPlayable)>( \
            &Self::Name##Impl)>(#Name);
// The static_cast picks one of the two Impl overloads, since the bare name would be ambiguous.
// Both are registered under the same managed name and differ by signature, while the second gets
// its own key with the suffix Playable.
#define LUDEX_REGISTER_MACHINE_CALLBACK(Name) \
    ostrel_b.template Virtual<&Self::OstrelDispatches_##Name, \
        static_cast<void (Self::*)(Animator*, int32_t)>(&Self::Name##Impl)>(#Name); \
    ostrel_b.template Virtual<&Self::OstrelDispatches_##Name##Playable, \
        static_cast<void (Self::*)(Animator*, int32_t, AnimatorControllerPlayable)>(&Self::Name##Impl)>(#Name);
// The using declarations are needed because the registration macros write these type names
// unqualified and expand in this body, outside the namespaces that define them.
OSTREL_CLASS(LudexEngine::AnimationModule::StateMachineBehaviour, LudexEngine::ScriptableObject, Abstract)
{
    using LudexEngine::AnimationModule::Animator;
    using LudexEngine::AnimationModule::AnimatorStateInfo;
    using LudexEngine::Animations::AnimatorControllerPlayable;
    LUDEX_STATE_MACHINE_BEHAVIOUR_STATE_CALLBACKS(LUDEX_REGISTER_STATE_CALLBACK)
    LUDEX_STATE_MACHINE_BEHAVIOUR_MACHINE_CALLBACKS(LUDEX_REGISTER_MACHINE_CALLBACK)
}
#undef LUDEX_REGISTER_STATE_CALLBACK
#undef LUDEX_REGISTER_MACHINE_CALLBACK

OSTREL_CLASS(LudexEngine::AnimationModule::SharedBetweenAnimatorsAttribute, System::Attribute, Sealed) {}
// clang-format on

namespace LudexEngine::Animations
{
    // Storage for the shared null playables, one per struct. AnimatorControllerPlayable's holds
    // only its default value until _cctor below has run.
    AnimatorControllerPlayable AnimatorControllerPlayable::m_NullPlayable;
    AnimationClipPlayable AnimationClipPlayable::m_NullPlayable;
    AnimationMixerPlayable AnimationMixerPlayable::m_NullPlayable;
    AnimationLayerMixerPlayable AnimationLayerMixerPlayable::m_NullPlayable;
    AnimationPosePlayable AnimationPosePlayable::m_NullPlayable;
    AnimationMotionXToDeltaPlayable AnimationMotionXToDeltaPlayable::m_NullPlayable;
    AnimationOffsetPlayable AnimationOffsetPlayable::m_NullPlayable;
    AnimationRemoveScalePlayable AnimationRemoveScalePlayable::m_NullPlayable;

    // Static constructor, registered through OSTREL_CCTOR. It builds the shared null instance from
    // the null handle at run time, so this value doesn't depend on the order in which C++
    // initialises statics.
    void AnimatorControllerPlayable::_cctor()
    {
        m_NullPlayable = AnimatorControllerPlayable{Playables::PlayableHandle::get_Null()};
    }
    // A handle can be attached only while the present one is invalid. A playable still holding the
    // null handle accepts one; once it holds a valid handle, a further call throws
    // InvalidOperationException.
    void AnimatorControllerPlayable::SetHandle(Playables::PlayableHandle handle)
    {
        if (m_Handle.IsValid())
            ostrel::ThrowNew("System", "InvalidOperationException",
                "Cannot call SetHandle on an AnimatorControllerPlayable that is already used.");
        // Reached only after the check, so a refused call leaves the old handle in place. The new
        // one passes through HandleOfKind for this playable type before it is stored.
        m_Handle = HandleOfKind<AnimatorControllerPlayable>(handle);
    }
}

OSTREL_NAMESPACE(LudexEngine::Animations, "LudexEngine.AnimationModule.dll", "LudexEngine.Animations")

// clang-format off
OSTREL_STRUCT(LudexEngine::Animations::AnimatorControllerPlayable)
{
    // The handle is the only instance field; m_NullPlayable is static. It is marked ReadOnly yet
    // assigned in _cctor, which .NET permits for a static field inside its own type's static
    // constructor.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(SetHandle, GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationClipPlayable)
{
    // Same shape as AnimatorControllerPlayable but without SetHandle, so the registered way to
    // supply a handle is the constructor. The playables that follow repeat this pattern.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationMixerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationLayerMixerPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationPosePlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationMotionXToDeltaPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationOffsetPlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationRemoveScalePlayable)
{
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}

OSTREL_STRUCT(LudexEngine::Animations::AnimationPlayableOutput)
{
    // An output and not a playable: it registers only its handle and the getter, with no null
    // instance or static constructor.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_METHODS(GetHandle)
}
// clang-format on

namespace LudexEngine::Experimental::Animations
{
    // Defined apart from the other null playables because its struct belongs to the Experimental
    // namespace.
    AnimationScriptPlayable AnimationScriptPlayable::m_NullPlayable;
}

// Same assembly as the two registrations above, but a different managed namespace, so type lookups
// must use the Experimental name.
OSTREL_NAMESPACE(LudexEngine::Experimental::Animations, "LudexEngine.AnimationModule.dll",
    "LudexEngine.Experimental.Animations")

// clang-format off
OSTREL_STRUCT(LudexEngine::Experimental::Animations::AnimationScriptPlayable)
{
    // Follows the pattern of the non-experimental playables, again with no SetHandle.
    OSTREL_FIELD(m_Handle, Private)
    OSTREL_FIELD(m_NullPlayable, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(LudexEngine::Playables::PlayableHandle))
    OSTREL_METHODS(GetHandle, get_Null, Equals)
}
// clang-format on
