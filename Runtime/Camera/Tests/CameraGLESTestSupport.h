// What the camera tests on the OpenGL ES device share: an offscreen back buffer, the read-back of a
// camera texture while the render still holds it, and pictures compared with a stored golden
// (LUDEX_UPDATE_GOLDEN=1 rewrites the golden instead).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Testing/GoldenImage.h"
#include "Testing/InstalledGlobals.h"

// A screen of a fixed size in place of the engine's while it lives.
class ScopedScreenGLES : public ScreenManager
{
public:
    ScopedScreenGLES(int width, int height) : m_Width(width), m_Height(height), m_Previous(InstalledScreenManager())
    {
        SetScreenManager(this);
    }
    ~ScopedScreenGLES() override { SetScreenManager(m_Previous); }
    ScopedScreenGLES(const ScopedScreenGLES&) = delete;
    ScopedScreenGLES& operator=(const ScopedScreenGLES&) = delete;

    int32_t GetWidth() override { return m_Width; }
    int32_t GetHeight() override { return m_Height; }

private:
    int32_t m_Width;
    int32_t m_Height;
    ScreenManager* m_Previous;
};

// A new manager in the context slot when `current` (the slot's manager) is null: the one made, or null.
template<typename Manager>
Manager* AddManagerIfMissingGLES(Manager* current, int index)
{
    if (current != nullptr)
        return nullptr;
    Manager* made = ObjectModelTests::NewTestObject<Manager>();
    SetManagerInContext(index, made);
    return made;
}

// Takes out and destroys what AddManagerIfMissingGLES made; null does nothing.
// GPU instancing on, as on OpenGL ES 3 with 128 instances a draw, for a scope.
class ScopedInstancingGLES
{
public:
    ScopedInstancingGLES() : m_SavedGlobals(GetInstancingGlobals()), m_SavedFeatures(GetGraphicsFeatureFlags())
    {
        InitBuiltinInstancedProperties();
        SetGraphicsFeatureFlags(m_SavedFeatures | kGraphicsFeatureInstancing);
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 128));
    }
    ~ScopedInstancingGLES()
    {
        SetInstancingGlobals(m_SavedGlobals);
        SetGraphicsFeatureFlags(m_SavedFeatures);
    }
    ScopedInstancingGLES(const ScopedInstancingGLES&) = delete;
    ScopedInstancingGLES& operator=(const ScopedInstancingGLES&) = delete;

private:
    InstancingGlobals m_SavedGlobals;
    uint32_t m_SavedFeatures;
};

inline void RemoveManagerGLES(Object* made, int index)
{
    if (made == nullptr)
        return;
    SetManagerInContext(index, nullptr);
    Object::DestroyObject(made);
}

// A 2x2 sky face of the colour whose top row is lighter, so a face shows which way is up.
inline Texture2D* MakeSkyFaceTextureGLES(uint8_t r, uint8_t g, uint8_t b)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
    SharedTextureData* data = texture->AcquireSharedTextureData();
    for (uint64_t i = 0; i < data->m_ImageSize; i += 4)
    {
        const bool top = i >= data->m_ImageSize / 2;
        data->m_Data[i] = top ? uint8_t(r / 2 + 128) : r;
        data->m_Data[i + 1] = top ? uint8_t(g / 2 + 128) : g;
        data->m_Data[i + 2] = top ? uint8_t(b / 2 + 128) : b;
        data->m_Data[i + 3] = 255;
    }
    data->Release();
    texture->SetFilterMode(kTexFilterNearest);
    texture->UploadTexture();
    return texture;
}

// Colour and depth surfaces of the size as the device's back buffer, made active, and the device
// inside a frame (so the render's frame start does not drop what a test draws first). The surfaces
// join `surfaces`, which the fixture frees. False when the back buffer cannot be made active. The colour
// is of the graphics format (RGBA8 by default; 4 is its sRGB form).
inline bool UseBackBufferGLES(GfxDeviceGLES& device, std::vector<RenderSurfaceHandle>& surfaces, int width, int height,
    int format = 8)
{
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), width, height, 1, 1, -1, 2,
        uint32_t(format), 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, width, height, 1, 1, 2, 2, 0);
    surfaces.push_back(color);
    surfaces.push_back(depth);
    device.SetBackBufferColorDepthSurface(color.object, depth.object);
    if (!RenderTexture::SetActive(nullptr))
        return false;
    if (!device.IsInsideFrame())
        device.BeginFrame();
    return true;
}

// Renders every camera; the camera's texture of the kind is read (with `read`, on the active target)
// after drawing, while the render still holds it. Empty when the camera has none.
inline std::vector<uint8_t> RenderCamerasReadingTexture(Camera& camera, int kind,
    const std::function<std::vector<uint8_t>(int width, int height)>& read)
{
    struct Capture
    {
        Camera* camera;
        int kind;
        const std::function<std::vector<uint8_t>(int, int)>* read;
        std::vector<uint8_t> pixels;
    } capture{&camera, kind, &read, {}};
    GetRenderManager().RenderCameras(
        0,
        [](void* data) {
            Capture& c = *static_cast<Capture*>(data);
            RenderTexture* texture = c.camera->GetCameraTexture(c.kind);
            if (texture == nullptr || !RenderTexture::SetActive(texture))
                return;
            c.pixels = (*c.read)(texture->GetWidth(), texture->GetHeight());
            RenderTexture::SetActive(nullptr);
        },
        &capture);
    return capture.pixels;
}

// Rows bottom first (as read back) into `out` in a file's top-first order, from row `atRow` on.
inline void FlipRowsIntoGLES(const std::vector<uint8_t>& rows, int width, int height, std::vector<uint8_t>& out,
    int atRow)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[size_t(atRow + y) * size_t(width) * 4], &rows[size_t(height - 1 - y) * size_t(width) * 4],
            size_t(width) * 4);
}

// The RGBA picture (rows top first) against the golden PNG, every channel within `tolerance`.
inline void ExpectMatchesGoldenGLES(const std::string& golden, int width, int height,
    const std::vector<uint8_t>& picture, int tolerance = 3)
{
    if (GoldenUpdateRequested())
    {
        ASSERT_TRUE(WritePngRGBA(golden, width, height, picture)) << golden;
        return;
    }
    int goldenWidth = 0, goldenHeight = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ReadPngRGBA(golden, goldenWidth, goldenHeight, expected)) << golden;
    ASSERT_EQ(width, goldenWidth);
    ASSERT_EQ(height, goldenHeight);
    int worst = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        worst = std::max(worst, std::abs(int(picture[i]) - int(expected[i])));
    EXPECT_LE(worst, tolerance);
}

// With the camera's stencil clear after lighting off and then on, `render` (one deferred render of
// the camera, on a device whose glClear is spied on) issues no stencil-only clear, then one: the
// other clears of the deferred paths take colour, depth and stencil together.
inline void ExpectStencilClearAfterLighting(Camera& camera, const std::function<void()>& render)
{
    for (bool clear : {false, true})
    {
        SCOPED_TRACE(clear);
        camera.SetClearStencilAfterLightingPass(clear);
        GLCallLog::Get().Clear();
        render();
        EXPECT_EQ(clear ? 1u : 0u, GLCallLog::Get().Count(GLCall("glClear", GL_STENCIL_BUFFER_BIT)));
    }
    camera.SetClearStencilAfterLightingPass(false);
}

// Counts the begins of the static marker of that name while it lives.
struct MarkerBeginCount
{
    explicit MarkerBeginCount(const char* name)
    {
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            if (std::string(m->GetName()) == name)
                marker = m;
        node.function = [](const ProfilerMarker*, uint16_t eventType, uint16_t, const void*, void* userData) {
            if (eventType == kProfilerMarkerEventBegin)
                ++*static_cast<int*>(userData);
        };
        node.userData = &begins;
        node.next = nullptr;
        if (marker != nullptr)
            manager.AddMarkerCallback(&node, marker->GetCallbackListHead());
    }
    ~MarkerBeginCount()
    {
        if (marker != nullptr)
            manager.RemoveMarkerCallback(&node, marker->GetCallbackListHead());
    }
    ProfilerManager manager{kMemProfiler};
    ProfilerMarker* marker = nullptr;
    ProfilerMarkerCallbackNode node{};
    int begins = 0;
};
