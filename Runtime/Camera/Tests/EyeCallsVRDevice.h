// A VR device for camera tests that writes down each eye's begin and end ("eye N", "end N").
#pragma once

#include <string>
#include <vector>

#include "Runtime/VR/VRDevice.h"

class EyeCallsVRDevice : public IVRDevice
{
public:
    double SetupStereoEye(Camera*, int32_t eye, int32_t) override
    {
        calls.push_back("eye " + std::to_string(eye));
        return 0.0;
    }
    VRDeviceResultPair EndStereoEye(Camera*, int32_t eye) override
    {
        calls.push_back("end " + std::to_string(eye));
        return VRDeviceResultPair();
    }

    std::vector<std::string> calls;
};
