// The OpenGL ES device of a test, on a context of its own, made the current device; where the machine
// has no EGL display or no device on it, none (with the reason, for the test to skip).
#pragma once

#include <cstdlib>
#include <string>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Testing/LogCapture.h"

// Opens the EGL display and makes a new OpenGL ES 3 device the current one; null, with the reason,
// where the machine has no display or no device on it. Shared with the benchmarks.
inline GfxDeviceGLES* CreateCurrentDeviceGLES(std::string& reason)
{
    core::string why;
    if (!InitializeDisplayEGL(&why))
    {
        reason = why.c_str();
        return nullptr;
    }
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    if (device == nullptr)
    {
        reason = "no OpenGL ES device on the EGL display";
        return nullptr;
    }
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    return device;
}

// Deletes a device CreateCurrentDeviceGLES made, no longer the current one.
inline void DestroyCurrentDeviceGLES(GfxDeviceGLES*& device)
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    LUDEX_DELETE(device, kMemGfxDevice);
    device = nullptr;
}

// `savedCaps` keeps the capabilities the device replaces, for StopTestDeviceGLES.
// The software rasterizer runs on two threads unless LP_NUM_THREADS says otherwise.
inline GfxDeviceGLES* StartTestDeviceGLES(GraphicsCaps& savedCaps, std::string& reason)
{
    setenv("LP_NUM_THREADS", "2", 0);
    savedCaps = GetGraphicsCaps();
    LogCapture quiet;
    return CreateCurrentDeviceGLES(reason);
}

// Deletes the device and puts back what StartTestDeviceGLES replaced. The grab textures, the pooled
// temporary render textures and the blit materials (on the shaders of the test) were made on the
// device: they go first, while it is current.
inline void StopTestDeviceGLES(GfxDeviceGLES*& device, const GraphicsCaps& savedCaps)
{
    ImageFilters::ClearBlitMaterials();
    ReleaseGrabTextures();
    DestroyRenderBufferManager();
    DestroyCurrentDeviceGLES(device);
    SetGlslGpuProgramCreateFunction(nullptr);
    GetGraphicsCaps() = savedCaps;
}
