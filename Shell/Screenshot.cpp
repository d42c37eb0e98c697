#include "Shell/Screenshot.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "Platform/EGL/ShellSurfaceEGL.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImageReference.h"

namespace
{
    struct ScreenshotCapture
    {
        core::string pattern;
        int64_t every = 1;
        int64_t frame = 0;
        int64_t written = 0;
    };
    ScreenshotCapture s_Screenshots;

    bool ScreenshotWantsFrame(void*)
    {
        ++s_Screenshots.frame;
        return s_Screenshots.frame % s_Screenshots.every == 0;
    }

    void ScreenshotCaptureFrame(int width, int height, void*)
    {
        dynamic_array<uint8_t> pixels(kMemTempAlloc);
        if (!ReadFramePixels(width, height, pixels))
            return;
        char path[1200];
        // The pattern was checked to hold at most one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(path, sizeof(path), s_Screenshots.pattern.c_str(), int(s_Screenshots.frame));
#pragma GCC diagnostic pop
        if (WriteScreenshotPNG(path, width, height, pixels.data()))
            ++s_Screenshots.written;
    }
}

bool WriteScreenshotPNG(const char* path, int width, int height, const uint8_t* pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path, 0, pixels, width * 4, nullptr) == 0)
    {
        plat::Log("ludex-player: cannot write the screenshot %s: %s", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool ReadFramePixels(int width, int height, dynamic_array<uint8_t>& pixels)
{
    // Off the device's thread (or without a device) only the bound framebuffer can be read; so is a
    // multisampled back buffer, whose frame the shell has resolved into it.
    if (IsNullGfxDevice() || !IsGfxMainThread())
        return ReadFramebufferPixels(width, height, pixels);
    if (width <= 0 || height <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface().object;
    if (backBuffer != nullptr && backBuffer->samples > 1)
        return ReadFramebufferPixels(width, height, pixels);
    // The frame is the back buffer's contents.
    if (!device.IsActiveRenderTargetBackBuffer())
    {
        GfxRenderTargetSetup setup{};
        setup.colors[0] = device.GetBackBufferColorSurface().object;
        setup.depthSurface = device.GetBackBufferDepthSurface().object;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        device.SetRenderTargets(setup);
    }
    const size_t row = size_t(width) * 4;
    dynamic_array<uint8_t> bottomUp(kMemTempAlloc);
    bottomUp.resize_uninitialized(row * size_t(height));
    ImageReference image(width, height, int32_t(row), kTexFormatRGBA32, bottomUp.data());
    if (!device.ReadbackImage(image, 0, 0, width, height, 0, 0))
        return false;
    pixels.resize_uninitialized(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return true;
}

bool ReadFramebufferPixels(int width, int height, dynamic_array<uint8_t>& pixels)
{
    const ShellFunctionsEGL* gl = GetShellFunctionsEGL();
    if (gl == nullptr || width <= 0 || height <= 0)
        return false;
    const size_t row = size_t(width) * 4;
    dynamic_array<uint8_t> bottomUp(kMemTempAlloc);
    bottomUp.resize_uninitialized(row * size_t(height));
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    pixels.resize_uninitialized(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return true;
}

void InstallScreenshotCapture(const char* pattern, int64_t every)
{
    s_Screenshots = ScreenshotCapture();
    s_Screenshots.pattern = pattern;
    s_Screenshots.every = every > 0 ? every : 1;
    const FrameCaptureHook hook = {&ScreenshotWantsFrame, &ScreenshotCaptureFrame, nullptr};
    SetFrameCaptureHook(&hook);
}

void UninstallScreenshotCapture()
{
    SetFrameCaptureHook(nullptr);
    s_Screenshots = ScreenshotCapture();
}

int64_t GetScreenshotsWritten()
{
    return s_Screenshots.written;
}
