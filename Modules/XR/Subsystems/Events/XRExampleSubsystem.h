// The example kind: a demonstration provider interface that prints the subsystem's four example
// values, with two older versions of its table.
#pragma once

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRExampleSubsystem : public XRSubsystem
{
public:
    XRExampleSubsystem();
    const char* GetInstanceClassName() const override { return "XRExampleSubsystem"; }

    // Entries 1 to 3 of the example table.
    static int32_t RegisterExampleProvider(LudexSubsystemHandle handle, const LudexXRExampleProvider* provider);
    static int32_t PrintValues(LudexSubsystemHandle handle, const char* text);
    static int32_t PrintBool(LudexSubsystemHandle handle, const bool* value);

    const LudexXRExampleProvider& GetProvider() const { return m_Provider; }

private:
    LudexXRExampleProvider m_Provider;
    // Nothing changes them.
    bool m_Bool;
    float m_Float;
    core::string m_String;
    double m_Double;
};

// Registers the two older example tables (`current` holds entry 3).
void RegisterOlderXRExampleInterfaces(void* const* current);
