// The native halves of LudexEngine.LineRenderer's and LudexEngine.TrailRenderer's internal calls.
// Each checks its receiver first: a null or destroyed renderer raises a NullReferenceException.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"

namespace
{
    // Both colour setters write a single end of the line each, so setting one leaves the call for
    // the other to the script. The colour comes by address, as a struct argument.
    void LineRenderer_set_startColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        ManagedSelf<LineRenderer>(self).GetReference().SetStartColorKey(*value);
    }
    void LineRenderer_set_endColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        ManagedSelf<LineRenderer>(self).GetReference().SetEndColorKey(*value);
    }

    // What scripts call time is the native time to live; getter and setter must keep using the
    // same value.
    float TrailRenderer_get_time(ScriptingObjectPtr self)
    {
        return ManagedSelf<TrailRenderer>(self).GetReference().GetTimeToLive();
    }
    // The value is handed on as given, with no range check at this level.
    void TrailRenderer_set_time(ScriptingObjectPtr self, float value)
    {
        ManagedSelf<TrailRenderer>(self).GetReference().SetTimeToLive(value);
    }
    float TrailRenderer_get_startWidth(ScriptingObjectPtr self)
    {
        return ManagedSelf<TrailRenderer>(self).GetReference().GetStartWidth();
    }
    void TrailRenderer_set_startWidth(ScriptingObjectPtr self, float value)
    {
        ManagedSelf<TrailRenderer>(self).GetReference().SetStartWidth(value);
    }
    float TrailRenderer_get_endWidth(ScriptingObjectPtr self)
    {
        return ManagedSelf<TrailRenderer>(self).GetReference().GetEndWidth();
    }
    // The native setters are not named alike: the end width goes through SetEndWidthKey, the start
    // width through SetStartWidth. Mind this when copying one pair to make another.
    void TrailRenderer_set_endWidth(ScriptingObjectPtr self, float value)
    {
        ManagedSelf<TrailRenderer>(self).GetReference().SetEndWidthKey(value);
    }
}

// Two macros because the function prefix differs: set_time becomes TrailRenderer_set_time and
// set_endColor_Injected becomes LineRenderer_set_endColor_Injected.
#define LUDEX_LINE_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_LineRenderer, member, &LineRenderer_##member)
#define LUDEX_TRAIL_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_TrailRenderer, member, &TrailRenderer_##member)

// A name listed without a matching prefixed function fails to compile, while a function left off
// the list compiles but is not registered.
LUDEX_LINE_BINDING(set_startColor_Injected)
LUDEX_LINE_BINDING(set_endColor_Injected)
LUDEX_TRAIL_BINDING(get_time)
LUDEX_TRAIL_BINDING(set_time)
LUDEX_TRAIL_BINDING(get_startWidth)
LUDEX_TRAIL_BINDING(set_startWidth)
LUDEX_TRAIL_BINDING(get_endWidth)
LUDEX_TRAIL_BINDING(set_endWidth)
