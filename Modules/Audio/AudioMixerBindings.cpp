/*
 * Passes the script calls for setting and getting a float on to the native AudioMixer: the managed
 * object is resolved to a mixer, the managed name to a C string, and the mixer's bool goes
 * straight back.
 */
#include "Modules/Audio/AudioMixer.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    bool AudioMixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
    {
        ManagedSelf<AudioMixer> mixer(self);
        // Must outlive the call below, as the C string comes from it.
        StringArgumentMarshaller nameArgument(name);
        AudioMixer& native = mixer.GetReference();
        return native.SetFloat(nameArgument.GetCStringOrEmpty(), value);
    }

    bool AudioMixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
    {
        ManagedSelf<AudioMixer> mixer(self);
        StringArgumentMarshaller nameArgument(name);
        AudioMixer& native = mixer.GetReference();
        return native.GetFloat(nameArgument.GetCStringOrEmpty(), value);
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Audio_AudioMixer, SetFloat, &AudioMixer_SetFloat)
LUDEX_BINDING_REGISTRATION(LudexEngine_Audio_AudioMixer, GetFloat, &AudioMixer_GetFloat)
