// A recording test device of a chosen renderer that logs the profiler events it is given, as
// "begin NAME" and "end NAME".
#pragma once

#include <string>
#include <vector>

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
