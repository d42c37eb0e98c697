// The internal calls of LudexEngine.AnimationCurve: the managed object holds the address of a native
// curve allocated here and freed from its finaliser.
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace AnimationCurve_Bindings
{
    static_assert(sizeof(Keyframe) == 28, "scripts see the key as seven 4-byte fields");

    AnimationCurve& Self(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<AnimationCurve*>(self);
    }

    // Keys with a non-finite time or value are dropped, the rest sorted by time.
    void* Internal_Create(ScriptingArrayPtr keys)
    {
        BlittableArrayMarshaller<Keyframe> view(keys);
        AnimationCurve* curve = LUDEX_NEW(AnimationCurve, kMemDefault)(kMemAnimation);
        curve->SetKeys(view.data(), int(view.size()));
        curve->RemoveInvalidKeys();
        return curve;
    }
    void Internal_Destroy(void* curve)
    {
        if (curve != nullptr)
            LUDEX_DELETE(static_cast<AnimationCurve*>(curve), kMemDefault);
    }
    bool Internal_Equals(void* self, void* other)
    {
        AnimationCurve& curve = Self(self);
        if (self == other)
            return true;
        return other != nullptr && curve == *static_cast<const AnimationCurve*>(other);
    }
    float Evaluate(void* self, float time)
    {
        return Self(self).Evaluate(time);
    }
    int32_t get_length(void* self)
    {
        return Self(self).GetKeyCount();
    }
    // Out of range: a zero key with default weights is written, then IndexOutOfRangeException "GetKey".
    void GetKey_Injected(void* self, int32_t index, Keyframe* key)
    {
        bool outOfRange = false;
        *key = Self(self).GetKey(index, &outOfRange);
        if (outOfRange)
            ScriptingApi::RaiseException(Scripting::CreateIndexOutOfRangeException("GetKey"));
    }
}

#define LUDEX_CURVE_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_AnimationCurve, member, &AnimationCurve_Bindings::member)

LUDEX_CURVE_BINDING(Internal_Create)
LUDEX_CURVE_BINDING(Internal_Destroy)
LUDEX_CURVE_BINDING(Internal_Equals)
LUDEX_CURVE_BINDING(Evaluate)
LUDEX_CURVE_BINDING(get_length)
LUDEX_CURVE_BINDING(GetKey_Injected)

#undef LUDEX_CURVE_BINDING
