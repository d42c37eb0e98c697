#include "Modules/Audio/AudioMixer.h"

#include <cmath>

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"

LUDEX_IMPLEMENT_MODULE_CLASS(AudioMixer, NamedObject, 240, "", "Audio")

bool AudioMixer::CanUse() const
{
    if (GetAudioModule().IsAudioDisabled())
        return false;
    return m_Ready;
}

float* AudioMixer::FindExposed(const char* name)
{
    auto found = m_ExposedValues.find(name != nullptr ? name : "");
    if (found == m_ExposedValues.end())
    {
        LUDEX_LOG_AT(kLogModeScriptingWarning, "Modules/Audio/Public/AudioMixer", __LINE__,
            "Exposed name does not exist: %s", name != nullptr ? name : "");
        return nullptr;
    }
    return &found->second;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!CanUse())
        return false;
    float* slot = FindExposed(name);
    if (slot == nullptr)
        return false;
    *slot = value;
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (!CanUse())
        return false;
    float* slot = FindExposed(name);
    if (slot == nullptr || (std::isinf(*slot) && *slot < 0.0f))
        return false;
    *value = *slot;
    return true;
}

void AudioMixer::AddExposedParameter(const char* name, float value)
{
    m_ExposedValues[name] = value;
}
