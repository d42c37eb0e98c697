// An audio mixer asset as far as scripts reach it: its exposed parameters, set and read by name.
#pragma once

#include <map>
#include <string>

#include "Runtime/BaseClasses/NamedObject.h"

class AudioMixer : public NamedObject
{
    LUDEX_DECLARE_OBJECT(AudioMixer, NamedObject)
public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // False while audio is disabled, when the mixer cannot be made ready or for an unknown name
    // (which logs a warning).
    bool SetFloat(const char* name, float value);
    // As SetFloat, and false for a value of minus infinity; writes the value only on success.
    bool GetFloat(const char* name, float* value);

    // The mixer's exposed parameters and their current values.
    void AddExposedParameter(const char* name, float value);
    // A mixer is ready once its runtime data has been built.
    void SetReady(bool ready) { m_Ready = ready; }

private:
    bool CanUse() const;
    float* FindExposed(const char* name);

    std::map<std::string, float> m_ExposedValues;
    bool m_Ready = true;
};
