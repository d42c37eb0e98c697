// A recording test device of a chosen renderer that logs the profiler events it is given, as
// "begin NAME" and "end NAME".
#pragma once

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

class ProfileEventTestDevice : public ShaderTestDevice
{
public:
    void SetRenderer(GfxDeviceRenderer renderer) { m_RendererType = renderer; }
    void BeginProfileEvent(const ProfilerMarker* marker) override
    {
        events.push_back(std::string("begin ") + marker->GetName());
    }
    void EndProfileEvent(const ProfilerMarker* marker) override
    {
        events.push_back(std::string("end ") + marker->GetName());
    }

    std::vector<std::string> events;
};

// Installs a ProfileEventTestDevice as both device globals for a scope, over the devices installed
// before, which come back at its end.
class ScopedProfileEventTestDevice
{
public:
    ScopedProfileEventTestDevice()
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    ~ScopedProfileEventTestDevice()
    {
        SetGfxDevice(&m_Saved);
        SetRealGfxDevice(&m_SavedReal);
    }
    ScopedProfileEventTestDevice(const ScopedProfileEventTestDevice&) = delete;
    ScopedProfileEventTestDevice& operator=(const ScopedProfileEventTestDevice&) = delete;

private:
    GfxDevice& m_Saved = GetGfxDevice();
    GfxDevice& m_SavedReal = GetRealGfxDevice();

public:
    ProfileEventTestDevice device;
};
