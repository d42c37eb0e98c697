// The internal calls of the legacy animation component and its states.
#include "Modules/Animation/Animation.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationState.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"

namespace
{
    Animation& AnimationSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<Animation>(self).GetReference();
    }

    // A state wrapper keeps the state's address as its first field; deleting the state clears it.
    AnimationState& StateSelf(ScriptingObjectPtr self)
    {
        // The address is null once the state has been deleted, so a script that still holds the
        // wrapper gets a null reference exception at this point. The dereference at the end relies
        // on the raise not returning.
        auto* state = static_cast<AnimationState*>(ScriptingObjectGetNativePtr(self));
        if (state == nullptr)
            Scripting::RaiseNullReferenceException("GetRef");
        return *state;
    }

    // A null managed string becomes an empty core::string, so Animation cannot tell a null name
    // from an empty one. Converting it here spares IsPlaying and Play a null test of their own.
    core::string NameArgument(ScriptingStringPtr name)
    {
        StringArgumentMarshaller marshalled(name);
        return marshalled.IsNull() ? core::string() : marshalled.GetString();
    }

    void Animation_INTERNAL_CALL_Sample(ScriptingObjectPtr self)
    {
        AnimationSelf(self).Sample();
    }

    bool Animation_get_isPlaying(ScriptingObjectPtr self)
    {
        return AnimationSelf(self).IsPlaying();
    }

    bool Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        // Self is resolved in a statement of its own ahead of the name conversion, so a bad self
        // is dealt with before any string work.
        Animation& animation = AnimationSelf(self);
        return animation.IsPlaying(NameArgument(name));
    }

    // The play mode is handed on as the plain integer the script passed; its range is not checked
    // at this level.
    bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t playMode)
    {
        Animation& animation = AnimationSelf(self);
        return animation.Play(NameArgument(name), playMode);
    }

    bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t playMode)
    {
        return AnimationSelf(self).PlayDefaultAnimation(playMode);
    }

    ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
    {
        Animation& animation = AnimationSelf(self);
        // A negative index such as -1 gives null without reaching GetStateAt. A null that
        // GetStateAt itself returns ends in the same exception, so the script sees one error for
        // both cases.
        AnimationState* state = index >= 0 ? animation.GetStateAt(index) : nullptr;
        if (state == nullptr)
            Scripting::RaiseLudexException("Animation State out of bounds!");
        return state->GetManagedWrapper();
    }

    int32_t Animation_GetStateCount(ScriptingObjectPtr self)
    {
        return AnimationSelf(self).GetStateCount();
    }

    float AnimationState_get_time(ScriptingObjectPtr self)
    {
        // The explicit conversion makes the managed property a float, whatever precision the state
        // keeps its time in.
        return float(StateSelf(self).GetTime());
    }

    void AnimationState_set_time(ScriptingObjectPtr self, float time)
    {
        StateSelf(self).SetTime(time);
    }

    float AnimationState_get_speed(ScriptingObjectPtr self)
    {
        return StateSelf(self).GetSpeed();
    }

    void AnimationState_set_speed(ScriptingObjectPtr self, float speed)
    {
        StateSelf(self).SetSpeed(speed);
    }

    // The end of the clip's range, not its duration.
    float AnimationState_get_length(ScriptingObjectPtr self)
    {
        return StateSelf(self).GetClipStop();
    }

    ScriptingStringPtr AnimationState_get_name(ScriptingObjectPtr self)
    {
        const core::string& name = StateSelf(self).GetName();
        // The length goes along with the characters, so the end of the managed string does not
        // depend on a terminating zero.
        return ScriptingApi::NewStringWithLength(name.c_str(), int32_t(name.size()));
    }
}

// Each line ties a managed class and method name to the address of a function above. A new
// internal call needs both the function and its line here, and its parameters have to agree with
// the managed declaration.
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, INTERNAL_CALL_Sample, &Animation_INTERNAL_CALL_Sample)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, get_isPlaying, &Animation_get_isPlaying)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, IsPlaying, &Animation_IsPlaying)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, Play, &Animation_Play)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, PlayDefaultAnimation, &Animation_PlayDefaultAnimation)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, GetStateAtIndex, &Animation_GetStateAtIndex)
LUDEX_BINDING_REGISTRATION(LudexEngine_Animation, GetStateCount, &Animation_GetStateCount)
LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationState, get_time, &AnimationState_get_time)
LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationState, set_time, &AnimationState_set_time)
LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationState, get_speed, &AnimationState_get_speed)
LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationState, set_speed, &AnimationState_set_speed)
LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationState, get_length, &AnimationState_get_length)
LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationState, get_name, &AnimationState_get_name)
