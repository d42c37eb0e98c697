// The OpenGL ES device of a test, on a context of its own, made the current device; where the machine
// has no EGL display or no device on it, none (with the reason, for the test to skip).
#pragma once

#include <cstdlib>
#include <string>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Testing/LogCapture.h"

// `savedCaps` keeps the capabilities the device replaces, for StopTestDeviceGLES.
inline GfxDeviceGLES* StartTestDeviceGLES(GraphicsCaps& savedCaps, std::string& reason)
{
    setenv("LP_NUM_THREADS", "2", 0);
    core::string why;
    if (!InitializeDisplayEGL(&why))
    {
        reason = why.c_str();
        return nullptr;
    }
    savedCaps = GetGraphicsCaps();
    GfxDeviceGLES* device = nullptr;
    {
        LogCapture quiet;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    }
    if (device == nullptr)
    {
        reason = "no OpenGL ES device on the EGL display";
        return nullptr;
    }
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    return device;
}

// Deletes the device and puts back what StartTestDeviceGLES replaced.
inline void StopTestDeviceGLES(GfxDeviceGLES*& device, const GraphicsCaps& savedCaps)
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    LUDEX_DELETE(device, kMemGfxDevice);
    device = nullptr;
    SetGlslGpuProgramCreateFunction(nullptr);
    GetGraphicsCaps() = savedCaps;
}
